// SnifferCapture through the real multiplexer: a real UDP interface in both
// directions, in-memory interfaces for exact counts, restarts, and the
// capture destroyed while other consumers keep the readers running.
#include "app/sniffer/sniffer_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "tests/app/sniffer/udp_loop.h"
#include "tests/support/memory_iface.h"
#include "tests/support/recording_consumer.h"
#include "tests/support/wait.h"

namespace {

using vemotest::WaitFor;

std::vector<uint8_t> Bytes(const SniffedPacket& p) { return std::vector<uint8_t>(p.payload, p.payload + p.len); }

// Received datagrams and a command sent through the interface, captured in
// the order they happened, with the interface's names for both directions.
TEST(SnifferCapture, RealUdpTrafficInBothDirections) {
  vemotest::UdpLoop loop;
  SnifferCapture cap(&loop.mux);
  cap.ring.SetCapacity(200);
  std::unique_ptr<IfaceClient> cmd(loop.mux.NewClient(CLIENT_SEND, "cmdpanel"));
  ASSERT_EQ(cap.StartCapture(), 0);

  ASSERT_TRUE(loop.PeerSends({0x01, 0xAB, 0xFF}));
  ASSERT_TRUE(WaitFor([&] { return cap.Sequence() == 1; }));
  const uint8_t command[] = {0x10, 0x20, 0x30, 0x40};
  ASSERT_EQ(cmd->Send(command, 4, "udp"), 0);
  EXPECT_EQ(loop.PeerReceives(), std::vector<uint8_t>(command, command + 4));
  ASSERT_TRUE(WaitFor([&] { return cap.Sequence() == 2; }));
  ASSERT_TRUE(loop.PeerSends({0x7E}));
  ASSERT_TRUE(WaitFor([&] { return cap.Sequence() == 3; }));
  cap.StopCapture();

  const RingView v = cap.ring.Collect();
  ASSERT_EQ(v.count, 3);
  const struct {
    const char* iface;
    const char* dir;
    std::vector<uint8_t> bytes;
  } expected[] = {{"udp", "RX", {0x01, 0xAB, 0xFF}}, {"Lo: udp", "TX", {0x10, 0x20, 0x30, 0x40}}, {"udp", "RX", {0x7E}}};
  for (int r = 0; r < 3; ++r) {
    const SniffedPacket& p = *v.At(r);
    EXPECT_EQ(p.ifaceName, expected[r].iface) << r;
    EXPECT_EQ(*p.dirText, expected[r].dir) << r;
    EXPECT_EQ(Bytes(p), expected[r].bytes) << r;
    EXPECT_EQ(p.sequence, static_cast<uint32_t>(r + 1));
    if (r > 0) {
      EXPECT_GE(p.timestamp, v.At(r - 1)->timestamp) << "one clock for both directions";
    }
  }
  EXPECT_GT(v.At(0)->timestamp, 0u);
}

// A second start drops what was queued while stopped (other consumers kept
// the readers running) and numbers from 1 again.
TEST(SnifferCapture, WhatComesWhileStoppedIsNotQueuedAndARestartRenumbers) {
  IfaceMux mux;
  vemotest::MemoryIface m("mem");
  mux.AddRemoveIface(&m, true);
  SnifferCapture cap(&mux);
  cap.ring.SetCapacity(100);
  vemotest::RecordingConsumer other(&mux);
  other.RouteAll();
  ASSERT_EQ(other.Start(), 0);

  ASSERT_EQ(cap.StartCapture(), 0);
  for (uint8_t i = 0; i < 5; ++i) m.Inject({i});
  ASSERT_TRUE(WaitFor([&] { return cap.Sequence() == 5; }));
  cap.StopCapture();

  for (uint8_t i = 10; i < 13; ++i) m.Inject({i});
  ASSERT_TRUE(other.WaitFor(8));  // dispatched, but not into the stopped sniffer's queue
  EXPECT_EQ(cap.Client()->GetCount(), 0);
  EXPECT_EQ(cap.Client()->DroppedCount(), 0u);
  EXPECT_EQ(cap.Sequence(), 5u);

  cap.ResetCapture();
  ASSERT_EQ(cap.StartCapture(), 0);
  m.Inject({20});
  m.Inject({21});
  ASSERT_TRUE(WaitFor([&] { return cap.Sequence() == 2; }));
  cap.StopCapture();
  const RingView v = cap.ring.Collect();
  ASSERT_EQ(v.count, 2);
  EXPECT_EQ(v.At(0)->sequence, 1u);
  EXPECT_EQ(Bytes(*v.At(0)), std::vector<uint8_t>{20});
  EXPECT_EQ(Bytes(*v.At(1)), std::vector<uint8_t>{21});
  EXPECT_EQ(*v.At(1)->dirText, "RX");
  other.Stop();
}

// A start whose interface does not open: -1, nothing subscribed, nothing
// captured; the next start works.
TEST(SnifferCapture, FailedStart) {
  IfaceMux mux;
  mux.SetErrorReporter([](const wxString&) {});
  vemotest::MemoryIface m("mem");
  mux.AddRemoveIface(&m, true);
  SnifferCapture cap(&mux);
  m.openResult = -7;
  EXPECT_EQ(cap.StartCapture(), -1);
  EXPECT_FALSE(mux.IsRunning());
  EXPECT_FALSE(cap.IsActive());
  m.openResult = 0;
  ASSERT_EQ(cap.StartCapture(), 0);
  m.Inject({1});
  ASSERT_TRUE(WaitFor([&] { return cap.Sequence() == 1; }));
  cap.StopCapture();
}

// The capture goes while packets flow and another consumer keeps reading:
// its thread is joined before its client and ring go, and its filter leaves
// the multiplexer, so later dispatches never reach the freed client (which
// AddressSanitizer would report) and the other consumer goes on.
TEST(SnifferCapture, DestroyedWhileRunningBesideAnotherConsumer) {
  IfaceMux mux;
  vemotest::MemoryIface m("mem");
  mux.AddRemoveIface(&m, true);
  vemotest::RecordingConsumer other(&mux, CLIENT_RX, 1 << 16, "other", false);
  other.RouteAll();
  ASSERT_EQ(other.Start(), 0);
  std::atomic<bool> stop{false};
  std::thread feeder([&] {
    for (uint8_t i = 0; !stop.load(); ++i) {
      m.Inject({i, i});
      std::this_thread::yield();
    }
  });
  for (int round = 0; round < 3; ++round) {
    auto cap = std::make_unique<SnifferCapture>(&mux);
    cap->ring.SetCapacity(64);
    ASSERT_EQ(cap->StartCapture(), 0);
    const uint32_t goal = cap->Sequence() + 100;
    ASSERT_TRUE(WaitFor([&] { return cap->Sequence() >= goal; }));
    cap.reset();  // still active, packets still arriving
  }
  const size_t before = other.Count();
  ASSERT_TRUE(WaitFor([&] { return other.Count() > before + 100; }));
  stop = true;
  feeder.join();
  other.Stop();
}

}  // namespace
