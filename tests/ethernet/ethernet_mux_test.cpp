// EthernetIface read by the multiplexer's reader thread on a real veth link
// inside the test's own network namespace, delivered to a consumer thread.
#include <gtest/gtest.h>
#include <wx/log.h>

#include <chrono>
#include <thread>

#include "iface/ethernet_iface.h"
#include "iface/iface_mux.h"
#include "tests/ethernet/collector.h"
#include "tests/ethernet/netns.h"

using ethtest::MakeFrame;
using ethtest::RawSocket;

namespace {

const wxString kTestFilter = "ether proto 0x88b5";

class EthernetMuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // wxWidgets creates a mutex of its per-thread log state lazily, in the
    // first thread that asks for it; have one thread create it before two
    // start at once.
    std::thread([] { wxLog::IsEnabled(); }).join();
    ETHTEST_ENTER_OR_SKIP(veth);
  }
  // The consumer's start and stop, with the subscription changes on a
  // controlling thread of their own: on the main thread wxThread::Wait
  // releases and retakes the toolkit's GUI mutex while the multiplexer holds
  // its receive lock, which ThreadSanitizer reports as a lock-order inversion
  // of the toolkit's making. The consumer thread itself is activated and
  // paused on the main thread, its owner.
  static int Start(ethtest::Collector* c) {
    c->Client()->Clear();
    int rc = -1;
    IfaceClient* client = c->Client();
    std::thread([&] { rc = client->GetMux()->Subscribe(client); }).join();
    if (rc == 0) c->Activate();
    return rc;
  }
  static void Stop(ethtest::Collector* c) {
    IfaceClient* client = c->Client();
    std::thread([&] { client->GetMux()->Unsubscribe(client); }).join();
    c->Deactivate();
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
  ASSERT_EQ(Start(&consumer), 0) << eth.LastError();

  RawSocket tx;
  ASSERT_EQ(tx.Open(veth.a), "");
  constexpr int kFrames = 50;
  for (int i = 0; i < kFrames; ++i) ASSERT_TRUE(tx.Send(MakeFrame(60 + i, static_cast<uint8_t>(i))));
  // A frame of another EtherType is kept out by the capture filter.
  ASSERT_TRUE(tx.Send(MakeFrame(60, 0xEE, ethtest::kQuietEtherType)));
  ASSERT_TRUE(tx.Send(MakeFrame(60, 200)));
  EXPECT_TRUE(consumer.WaitFor(kFrames + 1, 5000)) << consumer.Count();
  Stop(&consumer);

  const auto packets = consumer.Packets();
  ASSERT_EQ(packets.size(), static_cast<size_t>(kFrames + 1));
  uint64_t last = 0;
  for (int i = 0; i < kFrames; ++i) {
    const auto& p = packets[static_cast<size_t>(i)];
    EXPECT_EQ(p.bytes, MakeFrame(60 + i, static_cast<uint8_t>(i))) << "frame " << i;
    EXPECT_EQ(p.direction, 0);
    EXPECT_EQ(p.ifaceIndex, 0);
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
  eth.SetConfig("Device " + veth.b + " ,ether proto 0x88b6");
  IfaceMux mux;
  mux.AddRemoveIface(&eth, true);
  ethtest::Collector consumer(&mux, 64);
  ASSERT_EQ(Start(&consumer), 0) << eth.LastError();
  const auto frame = MakeFrame(20, 0);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(mux.Send(frame.data(), 20, 0), 0);
  EXPECT_EQ(mux.GetTxOk(), 20u);
  const auto t0 = std::chrono::steady_clock::now();
  Stop(&consumer);
  const auto stopMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(stopMs, 1000);
  EXPECT_FALSE(mux.IsRunning());
  mux.AddRemoveIface(&eth, false);
}


TEST_F(EthernetMuxTest, AVanishedAdapterCountsAsFailedReads) {
  ethtest::VethPair extra;
  ASSERT_EQ(ethtest::CreateVeth("x", &extra), "");
  EthernetIface eth;
  eth.SetConfig("Device " + extra.b + " ,");
  IfaceMux mux;
  mux.AddRemoveIface(&eth, true);
  ethtest::Collector consumer(&mux, 64);
  ASSERT_EQ(Start(&consumer), 0) << eth.LastError();
  ethtest::DeleteVeth(extra);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (mux.GetRxBad() == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GT(mux.GetRxBad(), 0u);
  Stop(&consumer);
  mux.AddRemoveIface(&eth, false);
}


}  // namespace
