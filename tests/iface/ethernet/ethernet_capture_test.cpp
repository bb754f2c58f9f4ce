// EthernetIface on a real veth link inside the test's own network namespace,
// read and written from several threads directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "iface/ethernet/ethernet_iface.h"
#include "platform/clock.h"
#include "tests/iface/ethernet/netns.h"

using ethtest::MakeFrame;
using ethtest::RawSocket;

namespace {

const wxString kTestFilter = "ether proto 0x88b5";

class EthernetCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override { ETHTEST_ENTER_OR_SKIP(veth); }
  ethtest::VethPair veth;
};

// Reads until a frame arrives or `ms` pass; returns Read's last result.
int ReadWithin(EthernetIface& e, PacketRec* rec, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  int rc = IFACE_NO_DATA;
  while (std::chrono::steady_clock::now() < end) {
    int count = 1;
    rc = e.Read(rec, &count);
    if (rc != IFACE_NO_DATA) return rc;
  }
  return rc;
}

TEST_F(EthernetCaptureTest, WritePadsShortFramesToSixtyFourBytes) {
  EthernetIface eth;
  eth.SetConfig("Device " + veth.a + " ," + kTestFilter);
  ASSERT_EQ(eth.Open(), 0) << eth.LastError();
  RawSocket rx;
  ASSERT_EQ(rx.Open(veth.b), "");

  const auto shortFrame = MakeFrame(42, 1);
  ASSERT_EQ(eth.Write(shortFrame.data(), 42), 0);
  const auto got = rx.Receive(2000);
  ASSERT_EQ(got.size(), 64u);
  EXPECT_TRUE(std::equal(shortFrame.begin(), shortFrame.end(), got.begin()));
  for (size_t i = 42; i < 64; ++i) EXPECT_EQ(got[i], 0) << "byte " << i;

  const auto longFrame = MakeFrame(100, 7);
  ASSERT_EQ(eth.Write(longFrame.data(), 100), 0);
  EXPECT_EQ(rx.Receive(2000), longFrame);

  // An empty packet goes out as 64 zero bytes (EtherType 0: a second socket
  // that takes every frame sees it).
  RawSocket any;
  ASSERT_EQ(any.Open(veth.b, ethtest::kAllEtherTypes), "");
  ASSERT_EQ(eth.Write(nullptr, 0), 0);
  std::vector<uint8_t> zero;
  for (int i = 0; i < 20 && zero.size() != 64; ++i) zero = any.Receive(2000);
  EXPECT_EQ(zero, std::vector<uint8_t>(64, 0));
  EXPECT_EQ(eth.Write(longFrame.data(), -1), -1);
  eth.Close();
  EXPECT_EQ(eth.Write(longFrame.data(), 100), -1);
}

TEST_F(EthernetCaptureTest, LongFrameIsCutToFifteenHundredBytesAndStampedFromTheTickCount) {
  EthernetIface eth;
  eth.SetConfig("Device " + veth.b + " ," + kTestFilter);
  ASSERT_EQ(eth.Open(), 0) << eth.LastError();
  const uint64_t before = eth.GetTimestamp();
  EXPECT_NEAR(static_cast<double>(before), vemo::platform::TickCountMs() * 1000.0, 50000.0);

  RawSocket tx;
  ASSERT_EQ(tx.Open(veth.a), "");
  const auto big = MakeFrame(1514, 3);
  const uint64_t sentMs = vemo::platform::TickCountMs();
  ASSERT_TRUE(tx.Send(big));
  PacketRec rec;
  rec.ResizeBuffer(eth.GetMaxPacketSize());
  ASSERT_EQ(ReadWithin(eth, &rec, 3000), 0);
  EXPECT_EQ(rec.len, 1500);
  EXPECT_TRUE(std::equal(rec.data, rec.data + 1500, big.begin()));
  // The first frame of a run is stamped with the tick count when it is read.
  EXPECT_GE(rec.timestamp, sentMs * 1000);
  EXPECT_LE(rec.timestamp, vemo::platform::TickCountMs() * 1000);
  EXPECT_EQ(eth.GetTimestamp(), rec.timestamp);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(eth.GetTimestamp(), rec.timestamp);  // no frames: the last frame's stamp stays
  eth.Close();
}

TEST_F(EthernetCaptureTest, AbortEndsAWaitingReadAtOnce) {
  EthernetIface eth;
  // Nobody sends this EtherType: the adapter is idle for this capture, and
  // libpcap's own read time-out would never fire.
  eth.SetConfig("Device " + veth.b + " ,ether proto 0x88b6");
  // Several rounds, judged by the median, so one scheduling hiccup on a
  // loaded machine does not decide the result.
  std::vector<int64_t> delays;
  for (int round = 0; round < 5; ++round) {
    ASSERT_EQ(eth.Open(), 0) << eth.LastError();
    std::atomic<int> last{0};
    std::atomic<int64_t> returnedAt{0};
    std::thread reader([&] {
      PacketRec rec;
      rec.ResizeBuffer(eth.GetMaxPacketSize());
      int rc;
      do {
        int count = 1;
        rc = eth.Read(&rec, &count);
      } while (rc == IFACE_NO_DATA);
      last = rc;
      returnedAt = static_cast<int64_t>(vemo::platform::PerfMicroseconds());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30 + 10 * round));
    const auto abortAt = static_cast<int64_t>(vemo::platform::PerfMicroseconds());
    eth.Abort();
    reader.join();
    EXPECT_EQ(last.load(), EthernetIface::kNotOpen);
    delays.push_back(returnedAt.load() - abortAt);
    eth.Close();  // again after Abort: harmless
  }
  std::sort(delays.begin(), delays.end());
  RecordProperty("abort_to_return_us", std::to_string(delays[2]));
  // The read would otherwise wait out its 100 ms time-out.
  EXPECT_LT(delays[2], 50000) << "median " << delays[2] << " us from Abort to the end of the read";
}

TEST_F(EthernetCaptureTest, ReadsRacingCloseNeverTouchAClosedCapture) {
  EthernetIface eth;
  eth.SetConfig("Device " + veth.b + " ," + kTestFilter);
  RawSocket tx;
  ASSERT_EQ(tx.Open(veth.a), "");
  for (int round = 0; round < 10; ++round) {
    ASSERT_EQ(eth.Open(), 0) << eth.LastError();
    std::atomic<bool> stop{false};
    std::thread sender([&] {
      while (!stop) tx.Send(MakeFrame(60, 1));
    });
    std::thread reader([&] {
      PacketRec rec;
      rec.ResizeBuffer(eth.GetMaxPacketSize());
      for (;;) {
        int count = 1;
        const int rc = eth.Read(&rec, &count);
        if (rc == EthernetIface::kNotOpen) break;
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    eth.Close();
    reader.join();
    stop = true;
    sender.join();
  }
}

struct OpenFailure {
  const char* what;
  const char* config;  // %s: the veth end
};

TEST_F(EthernetCaptureTest, FailedOpenLeavesNothingOpen) {
  const OpenFailure cases[] = {
      {"no such device", "Device vemo-nodev0 ,"},
      {"filter that does not compile", "Device %s ,ether proto nonsense ((("},
  };
  for (const auto& c : cases) {
    EthernetIface eth;
    eth.SetConfig(wxString::Format(c.config, veth.b));
    EXPECT_EQ(eth.Open(), -1) << c.what;
    EXPECT_FALSE(eth.LastError().empty()) << c.what;
    EXPECT_EQ(eth.GetOpenError(), wxString::FromUTF8(eth.LastError())) << c.what;  // what a failed start adds
    PacketRec rec;
    rec.ResizeBuffer(eth.GetMaxPacketSize());
    int count = 1;
    EXPECT_EQ(eth.Read(&rec, &count), EthernetIface::kNotOpen) << c.what;
    const uint8_t b[1] = {0};
    EXPECT_EQ(eth.Write(b, 1), -1) << c.what;
    eth.Close();
  }
}

}  // namespace
