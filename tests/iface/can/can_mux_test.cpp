// The whole receive and send path: CanIface objects on the user-space bus,
// their reader threads in the multiplexer, a filter and a consumer thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "iface/can/can_iface.h"
#include "iface/client_thread.h"
#include "iface/data_filter.h"
#include "iface/iface_mux.h"
#include "platform/clock.h"
#include "platform/ntcan.h"
#include "tests/iface/can/can_test_util.h"
#include "tests/support/recording_consumer.h"

using namespace vemo::platform;

namespace {

using Seen = vemotest::RecordingConsumer::Packet;

class Collector : public vemotest::RecordingConsumer {
 public:
  explicit Collector(IfaceMux* mux) : RecordingConsumer(mux, CLIENT_RX | CLIENT_LOOP, 8192, "collector") {}
  // Waits for `n` packets (at most `maxMs`) and returns what came.
  std::vector<Seen> WaitForPackets(size_t n, int maxMs = 30000) {
    WaitFor(n, maxMs);
    return Packets();
  }
};

TEST(CanThroughTheMultiplexer, FramesReachTheConsumerAndSentPacketsLoopBack) {
  const std::string bus = cantest::FreshBus();
  CanIface a, b;
  a.name = "A";
  b.name = "B";
  a.SetConfig(wxString::Format("Device 0, Baudrate 500, ID len 1, Bus %s, 0x100 -> 0x1ff", bus));
  b.SetConfig(wxString::Format("Device 0, Baudrate 500, ID len 0, Bus %s, 0x100 -> 0x1ff", bus));
  IfaceMux mux;
  std::vector<wxString> errors;
  mux.SetErrorReporter([&](const wxString& e) { errors.push_back(e); });
  ASSERT_EQ(0, mux.AddRemoveIface(&a, true));
  ASSERT_EQ(0, mux.AddRemoveIface(&b, true));
  EXPECT_EQ(16, mux.GetMaxPacketSize());

  Collector consumer(&mux);
  // The variable of identifier 0x123: header bytes 0..1 hold it.
  Filter byId;
  Sieve* s = byId.AddSieve();
  s->pos = 0;
  s->len = 2;
  s->mask = 0xFFFF;
  s->val = 0x123;
  byId.sieveCount = 1;
  byId.tag_onpass = true;
  byId.tag_onpass_v = 42;
  byId.dest = consumer.Client();
  mux.AddFilter(&byId);
  std::unique_ptr<IfaceClient> sender(mux.NewClient(CLIENT_SEND, "sender"));
  ASSERT_EQ(0, mux.Subscribe(sender.get()));
  ASSERT_EQ(0, consumer.Start());
  ASSERT_TRUE(a.IsOpen() && b.IsOpen());

  // Another node sends on the bus: both interfaces receive.
  CanHandle node = 0;
  ASSERT_EQ(CAN_OK, canOpen(0, 0, 100, 100, 100, 100, &node, bus));
  ASSERT_EQ(CAN_OK, canSetBaudrate(node, 2));
  constexpr int kFrames = 300;
  std::vector<CanTxRecord> frames;
  for (int i = 0; i < kFrames; ++i) frames.push_back({i % 2 == 0 ? 0x123 : 0x124, 2, {}, {static_cast<uint8_t>(i), 0xEE}});
  const uint64_t t0 = PerfMicroseconds();
  int32_t n = kFrames;
  ASSERT_EQ(CAN_OK, canWrite(node, frames.data(), &n, nullptr));
  auto seen = consumer.WaitForPackets(kFrames);  // 150 frames of 0x123, through each of the two interfaces
  ASSERT_EQ(static_cast<size_t>(kFrames), seen.size());
  int perIface[2] = {0, 0};
  uint8_t next[2] = {0, 0};
  for (const Seen& p : seen) {
    ASSERT_EQ(6u, p.bytes.size());
    EXPECT_EQ(0x23, p.bytes[0]);
    EXPECT_EQ(0x01, p.bytes[1]);
    EXPECT_EQ(0, p.direction);
    EXPECT_EQ(42, p.tag);
    EXPECT_GE(p.timestamp, t0);
    ASSERT_TRUE(p.ifaceIndex == 0 || p.ifaceIndex == 1);
    EXPECT_EQ(next[p.ifaceIndex], p.bytes[4]);  // in order, none lost
    next[p.ifaceIndex] = static_cast<uint8_t>(next[p.ifaceIndex] + 2);
    ++perIface[p.ifaceIndex];
  }
  EXPECT_EQ(kFrames / 2, perIface[0]);
  EXPECT_EQ(kFrames / 2, perIface[1]);
  EXPECT_GT(mux.GetRxOk(), 0u);

  // A command sent through A: looped back to the consumer, and B hears it.
  const uint8_t cmd[] = {0x23, 0x01, 0, 0, 0x77};
  const uint64_t beforeSend = a.GetTimestamp();
  ASSERT_EQ(0, sender->Send(cmd, sizeof cmd, "A"));
  seen = consumer.WaitForPackets(kFrames + 2);
  ASSERT_EQ(static_cast<size_t>(kFrames + 2), seen.size());
  const Seen* loop = nullptr;
  const Seen* heard = nullptr;
  for (size_t i = kFrames; i < seen.size(); ++i) (seen[i].direction == 1 ? loop : heard) = &seen[i];
  ASSERT_NE(nullptr, loop);
  ASSERT_NE(nullptr, heard);
  EXPECT_EQ(0, loop->ifaceIndex);
  EXPECT_GE(loop->timestamp, beforeSend);
  EXPECT_EQ(1, heard->ifaceIndex);
  EXPECT_EQ(0x77, heard->bytes[4]);
  EXPECT_EQ(1u, mux.GetTxOk());
  const uint8_t bad[] = {0x23, 0x01, 0, 0x40};
  EXPECT_EQ(-1, sender->Send(bad, sizeof bad, "A"));
  EXPECT_EQ(1u, mux.GetTxBad());

  // Stopping aborts the blocked reads at once and closes both nets.
  const uint64_t stopAt = TickCountMs();
  consumer.Stop();
  mux.Unsubscribe(sender.get());
  EXPECT_LT(TickCountMs() - stopAt, 500u);
  EXPECT_FALSE(a.IsOpen());
  EXPECT_FALSE(b.IsOpen());
  EXPECT_TRUE(errors.empty());
  canClose(node);
}

TEST(CanThroughTheMultiplexer, AnInterfaceThatCannotOpenFailsTheStart) {
  CanIface a;
  a.name = "C0";
  a.SetConfig("Device 0, Baudrate 1000, ID len 0, Bus nocan5");
  IfaceMux mux;
  wxString error;
  mux.SetErrorReporter([&](const wxString& e) { error = e; });
  mux.AddRemoveIface(&a, true);
  Collector consumer(&mux);
  EXPECT_EQ(-1, consumer.Start());
  EXPECT_TRUE(error.StartsWith("interface C0 failed..\nCAN bus nocan5 cannot be opened: ")) << error;
  EXPECT_FALSE(a.IsOpen());
}

// Counts the reads of a CanIface that returned without a frame; everything
// else goes to the interface unchanged.
class QuietReads : public CanIface {
 public:
  int Read(PacketRec* recs, int* count) override {
    const int rc = CanIface::Read(recs, count);
    if (rc != 0) empty.fetch_add(1);
    return rc;
  }
  std::atomic<int> empty{0};
};

// An idle bus is no error: the 100 ms receive time-outs of a quiet bus must
// leave RX bad alone.
TEST(CanThroughTheMultiplexer, AQuietBusCountsNoBadReads) {
  const std::string bus = cantest::FreshBus();
  QuietReads a;
  a.name = "A";
  a.SetConfig(wxString::Format("Device 0, Baudrate 500, ID len 0, Bus %s, 0x100 -> 0x1ff", bus));
  IfaceMux mux;
  mux.SetErrorReporter([](const wxString& e) { ADD_FAILURE() << e; });
  ASSERT_EQ(0, mux.AddRemoveIface(&a, true));
  Collector consumer(&mux);
  ASSERT_EQ(0, consumer.Start());
  const uint64_t end = TickCountMs() + 20000;
  while (a.empty.load() < 3 && TickCountMs() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GE(a.empty.load(), 3);
  EXPECT_EQ(0u, mux.GetRxBad());
  EXPECT_EQ(0u, mux.GetRxOk());
  consumer.Stop();
  EXPECT_EQ(0u, mux.GetRxBad());
}

}  // namespace
