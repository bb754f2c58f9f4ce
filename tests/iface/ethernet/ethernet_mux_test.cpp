// EthernetIface read by the multiplexer's reader thread on a real veth link
// inside the test's own network namespace, delivered to a consumer thread.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "iface/ethernet/ethernet_iface.h"
#include "iface/iface_mux.h"
#include "tests/iface/ethernet/collector.h"
#include "tests/iface/ethernet/netns.h"

using ethtest::MakeFrame;
using ethtest::RawSocket;

namespace {

// Sends frames into one end of a virtual link, captures at the other end, and checks what the mux
// hands to a Collector and what it counts. Each test adds the interface to the mux before starting
// the consumer, and stops the consumer before removing the interface.
const wxString kTestFilter = "ether proto 0x88b5";

class EthernetMuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Done in SetUp so that a skip also keeps the test body from running without a link.
    ETHTEST_ENTER_OR_SKIP(veth);
  }
  ethtest::VethPair veth;
};

TEST_F(EthernetMuxTest, FramesSentOnThePeerReachAConsumerThroughTheMux) {
  EthernetIface eth;
  eth.SetConfig("Device " + veth.b + " ," + kTestFilter);
  eth.name = "E1";
  IfaceMux mux;
  mux.SetErrorReporter([](const wxString& m) { ADD_FAILURE() << m; });
  ASSERT_EQ(mux.AddRemoveIface(&eth, true), 0);
  ethtest::Collector consumer(&mux, 1024);
  ASSERT_EQ(consumer.Start(), 0) << eth.LastError();

  RawSocket tx;
  ASSERT_EQ(tx.Open(veth.a), "");
  constexpr int kFrames = 50;
  // Length and content both identify a frame: number 7 is 67 bytes long and carries 7 at byte 14.
  // Loss, reordering or truncation therefore shows in the comparison below.
  for (int i = 0; i < kFrames; ++i) ASSERT_TRUE(tx.Send(MakeFrame(60 + i, static_cast<uint8_t>(i))));
  // A frame of another EtherType is kept out by the capture filter.
  ASSERT_TRUE(tx.Send(MakeFrame(60, 0xEE, ethtest::kQuietEtherType)));
  // Sent after the rejected frame as an end marker: once it has arrived as number 51, the rejected
  // one is known to be filtered out and not merely late.
  ASSERT_TRUE(tx.Send(MakeFrame(60, 200)));
  EXPECT_TRUE(consumer.WaitFor(kFrames + 1, 5000)) << consumer.Count();
  consumer.Stop();

  const auto packets = consumer.Packets();
  ASSERT_EQ(packets.size(), static_cast<size_t>(kFrames + 1));
  uint64_t last = 0;
  for (int i = 0; i < kFrames; ++i) {
    const auto& p = packets[static_cast<size_t>(i)];
    EXPECT_EQ(p.bytes, MakeFrame(60 + i, static_cast<uint8_t>(i))) << "frame " << i;
    EXPECT_EQ(p.direction, 0);
    EXPECT_EQ(p.ifaceIndex, 0);
    // Frames may share a stamp but must not go back in time.
    EXPECT_GE(p.timestamp, last);
    last = p.timestamp;
  }
  EXPECT_EQ(packets.back().bytes[14], 200);
  EXPECT_GT(mux.GetRxOk(), 0u);
  EXPECT_EQ(mux.GetRxBad(), 0u);
  mux.AddRemoveIface(&eth, false);
}


TEST_F(EthernetMuxTest, StopOfAnIdleCaptureAndSendsDuringItNeverHang) {
  EthernetIface eth;
  // The frames sent below carry MakeFrame's default EtherType, which this filter does not match,
  // so the capture stays idle.
  eth.SetConfig("Device " + veth.b + " ,ether proto 0x88b6");
  IfaceMux mux;
  mux.AddRemoveIface(&eth, true);
  ethtest::Collector consumer(&mux, 64);
  ASSERT_EQ(consumer.Start(), 0) << eth.LastError();
  const auto frame = MakeFrame(20, 0);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(mux.Send(frame.data(), 20, 0), 0);
  EXPECT_EQ(mux.GetTxOk(), 20u);
  // Times the stop alone, while the reader has nothing to wake it.
  const auto t0 = std::chrono::steady_clock::now();
  consumer.Stop();
  const auto stopMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(stopMs, 1000);
  EXPECT_FALSE(mux.IsRunning());
  mux.AddRemoveIface(&eth, false);
}


TEST_F(EthernetMuxTest, AVanishedAdapterCountsAsFailedReads) {
  // A pair of its own, so that deleting it leaves the fixture's link intact.
  ethtest::VethPair extra;
  ASSERT_EQ(ethtest::CreateVeth("x", &extra), "");
  EthernetIface eth;
  eth.SetConfig("Device " + extra.b + " ,");
  IfaceMux mux;
  mux.AddRemoveIface(&eth, true);
  ethtest::Collector consumer(&mux, 64);
  ASSERT_EQ(consumer.Start(), 0) << eth.LastError();
  ethtest::DeleteVeth(extra);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The reader thread notices the loss in its own time, so this polls for up to 5 s and leaves the
  // verdict to the check that follows.
  while (mux.GetRxBad() == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GT(mux.GetRxBad(), 0u);
  consumer.Stop();
  mux.AddRemoveIface(&eth, false);
}


}  // namespace
