// EthernetEt2000Iface: probe trailers and timestamps, from capture files
// written by the test and on a real veth link, read directly and by the
// multiplexer's reader thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "iface/ethernet/ethernet_et2000_iface.h"
#include "iface/iface_mux.h"
#include "tests/iface/ethernet/collector.h"
#include "tests/iface/ethernet/netns.h"

namespace {

// A frame of `len` bytes that ends in a probe trailer carrying `ticks`.
std::vector<uint8_t> ProbeFrame(int len, uint64_t ticks, uint8_t seq = 0) {
  std::vector<uint8_t> f = ethtest::MakeFrame(len, seq, 0x88a4);
  const uint8_t mark[6] = {0x01, 0x01, 0x05, 0x10, 0x00, 0x00};
  const size_t n = f.size();
  std::copy(mark, mark + 6, f.begin() + static_cast<long>(n - 16));
  f[n - 10] = 0xAB;  // not examined
  f[n - 9] = 0xCD;
  for (int i = 0; i < 8; ++i) f[n - 8 + static_cast<size_t>(i)] = static_cast<uint8_t>(ticks >> (8 * i));
  return f;
}

TEST(ProbeTrailer, IsRecognisedOnlyWithTheMarkAtItsPlace) {
  uint64_t ticks = 0;
  auto f = ProbeFrame(64, 0);
  // Last eight bytes 40 42 0F 00 00 00 00 00: one million ticks.
  const uint8_t last8[8] = {0x40, 0x42, 0x0F, 0, 0, 0, 0, 0};
  std::copy(last8, last8 + 8, f.end() - 8);
  ASSERT_TRUE(EthernetEt2000Iface::ParseTrailer(f.data(), 64, &ticks));
  EXPECT_EQ(ticks, 1000000u);

  auto top = ProbeFrame(16, 0xFEDCBA9876543210ull);
  ASSERT_TRUE(EthernetEt2000Iface::ParseTrailer(top.data(), 16, &ticks));  // exactly the trailer
  EXPECT_EQ(ticks, 0xFEDCBA9876543210ull);

  EXPECT_FALSE(EthernetEt2000Iface::ParseTrailer(top.data() + 1, 15, &ticks));  // too short
  for (int i = 0; i < 6; ++i) {
    auto bad = ProbeFrame(64, 5);
    bad[64 - 16 + static_cast<size_t>(i)] ^= 0x40;
    EXPECT_FALSE(EthernetEt2000Iface::ParseTrailer(bad.data(), 64, &ticks)) << "mark byte " << i;
  }
  EXPECT_FALSE(EthernetEt2000Iface::ParseTrailer(nullptr, 64, &ticks));
}

struct Expect {
  int rc;
  uint64_t ts;  // when rc is 0
};

class ProbeReplay : public ::testing::Test {
 protected:
  void TearDown() override { std::remove(path.c_str()); }

  // Replays `frames` through a driver with `divisor` and checks each Read.
  void Replay(int divisor, const std::vector<std::vector<uint8_t>>& frames, const std::vector<Expect>& expect,
              EthernetEt2000Iface* e) {
    std::vector<ethtest::SavedFrame> saved;
    for (size_t i = 0; i < frames.size(); ++i) saved.push_back({frames[i], 100, static_cast<int32_t>(i)});
    ASSERT_EQ(ethtest::WriteSavefile(path, saved), "");
    e->divisor = divisor;
    ASSERT_EQ(e->OpenFile(path), 0) << e->LastError();
    EXPECT_EQ(e->GetTimestamp(), 1u);
    PacketRec rec;
    rec.ResizeBuffer(e->GetMaxPacketSize());
    for (size_t i = 0; i < expect.size(); ++i) {
      int count = 1;
      rec.len = -1;
      const int rc = e->Read(&rec, &count);
      EXPECT_EQ(rc, expect[i].rc) << "read " << i;
      if (rc == 0 && expect[i].rc == 0) {
        EXPECT_EQ(rec.timestamp, expect[i].ts) << "read " << i;
        EXPECT_EQ(rec.len, static_cast<int>(frames[i].size())) << "read " << i;
        EXPECT_TRUE(std::equal(frames[i].begin(), frames[i].end(), rec.data)) << "read " << i;
        EXPECT_EQ(count, 1);
        EXPECT_EQ(e->GetTimestamp(), expect[i].ts);
      }
    }
    int count = 1;
    EXPECT_EQ(e->Read(&rec, &count), IFACE_NO_DATA);  // end of file
    e->Close();
  }

  std::string path = ethtest::TempPath("probe-replay");
};

TEST_F(ProbeReplay, TimestampIsTicksDividedByTheDivisor) {
  EthernetEt2000Iface a;
  Replay(1000, {ProbeFrame(64, 1000000)}, {{0, 1000}}, &a);
  EthernetEt2000Iface b;
  Replay(73, {ProbeFrame(64, 1000000)}, {{0, 13698}}, &b);
  EthernetEt2000Iface c;
  Replay(1, {ProbeFrame(64, 0xFFFFFFFFFFFFFFFFull)}, {{0, 0xFFFFFFFFFFFFFFFFull}}, &c);
}

// Frames without a probe trailer are the port's ordinary traffic: left out,
// counted by the driver, but no failed read.
TEST_F(ProbeReplay, FramesWithoutTrailerAreLeftOutWithoutAnError) {
  auto noMark = ProbeFrame(64, 2000000);
  noMark[64 - 13] = 0x11;
  EthernetEt2000Iface e;
  Replay(1000,
         {ethtest::MakeFrame(15, 0), noMark, ProbeFrame(60, 2000000), ethtest::MakeFrame(3100, 0),
          ProbeFrame(3001, 3000000), ProbeFrame(3000, 3000000)},
         {{IFACE_NO_DATA, 0}, {IFACE_NO_DATA, 0}, {0, 2000}, {IFACE_NO_DATA, 0}, {IFACE_NO_DATA, 0}, {0, 3000}},
         &e);
  EXPECT_EQ(e.UnstampedDrops(), 4u);
  EXPECT_EQ(e.BackwardDrops(), 0u);
}

TEST_F(ProbeReplay, BackwardTimestampsAreDroppedAndCounted) {
  EthernetEt2000Iface e;
  Replay(1000,
         {ProbeFrame(64, 0), ProbeFrame(64, 5000000, 1), ProbeFrame(64, 5000999, 2), ProbeFrame(64, 4000000, 3),
          ProbeFrame(64, 4500000, 4), ProbeFrame(64, 6000000, 5)},
         {
             {IFACE_DROPPED, 0},  // divides to 0, below the 1 every run starts with
             {0, 5000},
             {0, 5000},           // equal timestamp: delivered
             {IFACE_DROPPED, 0},  // backwards
             {IFACE_DROPPED, 0},  // still below the last accepted frame, not the dropped one
             {0, 6000},
         },
         &e);
  EXPECT_EQ(e.BackwardDrops(), 3u);
  EXPECT_EQ(e.UnstampedDrops(), 0u);
}

TEST_F(ProbeReplay, EveryOpenStartsOverAtOne) {
  EthernetEt2000Iface e;
  Replay(1000, {ProbeFrame(64, 9000000)}, {{0, 9000}}, &e);
  Replay(1000, {ProbeFrame(64, 2000)}, {{0, 2}}, &e);
}

TEST(ProbeDriver, ReadAndWriteWhileClosed) {
  EthernetEt2000Iface e;
  PacketRec rec;
  rec.ResizeBuffer(e.GetMaxPacketSize());
  int count = 1;
  EXPECT_EQ(e.Read(&rec, &count), EthernetEt2000Iface::kNotOpen);
  const uint8_t b[10] = {};
  EXPECT_EQ(e.Write(b, 10), -1);
  e.Close();
  e.Abort();
  e.Close();
}

class ProbeLive : public ::testing::Test {
 protected:
  void SetUp() override { ETHTEST_ENTER_OR_SKIP(veth); }
  ethtest::VethPair veth;
};

TEST_F(ProbeLive, OnlyStampedFramesArriveWithTheProbeTime) {
  EthernetEt2000Iface e;
  e.SetConfig("Device " + veth.b + " ,ether proto 0x88a4 ,1000");
  ASSERT_EQ(e.Open(), 0) << e.LastError();
  EXPECT_EQ(e.GetTimestamp(), 1u);
  ethtest::RawSocket tx;
  ASSERT_EQ(tx.Open(veth.a, 0x88a4), "");
  const std::vector<std::vector<uint8_t>> sent = {
      ProbeFrame(64, 1000000, 1), ethtest::MakeFrame(64, 2, 0x88a4), ProbeFrame(100, 3000000, 3),
      ProbeFrame(64, 2000000, 4), ProbeFrame(1514, 3000000, 5),
  };
  for (const auto& f : sent) ASSERT_TRUE(tx.Send(f));

  std::vector<std::pair<uint64_t, int>> got;  // timestamp, payload seq
  PacketRec rec;
  rec.ResizeBuffer(e.GetMaxPacketSize());
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (got.size() < 3 && std::chrono::steady_clock::now() < end) {
    int count = 1;
    if (e.Read(&rec, &count) == 0) got.emplace_back(rec.timestamp, rec.data[14]);
  }
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], std::make_pair(uint64_t{1000}, 1));
  EXPECT_EQ(got[1], std::make_pair(uint64_t{3000}, 3));
  EXPECT_EQ(got[2], std::make_pair(uint64_t{3000}, 5));
  EXPECT_EQ(e.BackwardDrops(), 1u);
  EXPECT_EQ(e.UnstampedDrops(), 1u);
  EXPECT_EQ(e.GetTimestamp(), 3000u);
  e.Close();
}

// A stamped frame whose probe time runs backwards was read from the adapter
// and thrown away: the user sees it in the RX bad counter. Frames without a
// trailer (other traffic on the port) are no error and count nowhere.
TEST_F(ProbeLive, OnlyBackwardFramesCountAsBadReadsInTheMultiplexer) {
  EthernetEt2000Iface e;
  e.SetConfig("Device " + veth.b + " ,ether proto 0x88a4 ,1000");
  IfaceMux mux;
  mux.SetErrorReporter([](const wxString& m) { ADD_FAILURE() << m; });
  ASSERT_EQ(mux.AddRemoveIface(&e, true), 0);
  ethtest::Collector consumer(&mux, 64);
  ASSERT_EQ(consumer.Start(), 0) << e.LastError();
  ethtest::RawSocket tx;
  ASSERT_EQ(tx.Open(veth.a, 0x88a4), "");
  const std::vector<std::vector<uint8_t>> sent = {
      ProbeFrame(64, 5000000, 1),           // delivered
      ethtest::MakeFrame(64, 2, 0x88a4),    // no trailer
      ProbeFrame(64, 4000000, 3),           // backwards
      ProbeFrame(64, 6000000, 4),           // delivered
      ethtest::MakeFrame(15, 5, 0x88a4),    // too short for a trailer
  };
  for (const auto& f : sent) ASSERT_TRUE(tx.Send(f));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while ((consumer.Count() < 2 || e.BackwardDrops() + e.UnstampedDrops() < 3) &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  consumer.Stop();
  EXPECT_EQ(consumer.Count(), 2);
  EXPECT_EQ(e.BackwardDrops(), 1u);
  EXPECT_EQ(e.UnstampedDrops(), 2u);
  EXPECT_EQ(mux.GetRxBad(), 1u);
  EXPECT_EQ(mux.GetRxOk(), 2u);
}

TEST_F(ProbeLive, StampedFramesReachAConsumerThroughTheMultiplexer) {
  EthernetEt2000Iface e;
  e.SetConfig("Device " + veth.b + " ,ether proto 0x88a4 ,1000");
  e.name = "P";
  IfaceMux mux;
  mux.SetErrorReporter([](const wxString& m) { ADD_FAILURE() << m; });
  ASSERT_EQ(mux.AddRemoveIface(&e, true), 0);
  ethtest::Collector consumer(&mux, 256);
  ethtest::RawSocket tx;
  ASSERT_EQ(tx.Open(veth.a, 0x88a4), "");
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "first run" : "second run");
    ASSERT_EQ(consumer.Start(), 0) << e.LastError();
    const size_t before = consumer.Count();
    // Stamped frames, one without a trailer and one going back in time:
    // the reader thread delivers the stamped ones in order, in µs.
    for (const auto& f : {ProbeFrame(64, 5000000, 1), ethtest::MakeFrame(64, 2, 0x88a4), ProbeFrame(80, 7000000, 3),
                          ProbeFrame(64, 6000000, 4), ProbeFrame(1514, 9000000, 5)})
      ASSERT_TRUE(tx.Send(f));
    ASSERT_TRUE(consumer.WaitFor(before + 3, 5000)) << consumer.Count() - before;
    const auto t0 = std::chrono::steady_clock::now();
    consumer.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1)) << "the stop waited";
    EXPECT_FALSE(mux.IsRunning());
    const auto got = consumer.Packets();
    ASSERT_EQ(got.size(), before + 3);
    const std::pair<uint64_t, int> want[] = {{5000, 1}, {7000, 3}, {9000, 5}};
    for (size_t i = 0; i < 3; ++i) {
      const auto& p = got[before + i];
      EXPECT_EQ(std::make_pair(p.timestamp, static_cast<int>(p.bytes[14])), want[i]) << i;
      EXPECT_EQ(p.ifaceIndex, 0);
      EXPECT_EQ(p.direction, 0);
    }
    EXPECT_EQ(got[before + 2].bytes.size(), 1514u);
    // Each run opens the interface again, and its timestamps start over
    // (the second run's 5000 µs is not "backwards"); the drops add up.
    EXPECT_EQ(e.UnstampedDrops(), run + 1u);
    EXPECT_EQ(e.BackwardDrops(), run + 1u);
  }
  // The backward frames were read and thrown away: a bad read per run; the
  // unstamped ones are no error.
  EXPECT_EQ(mux.GetRxBad(), 2u);
  mux.AddRemoveIface(&e, false);
}

TEST_F(ProbeLive, WritePadsAndNeverWaitsForAnIdleRead) {
  EthernetEt2000Iface e;
  e.SetConfig("Device " + veth.a + " ,ether proto 0x88b6 ,1000");  // nothing arrives
  ASSERT_EQ(e.Open(), 0) << e.LastError();
  ethtest::RawSocket rx;
  ASSERT_EQ(rx.Open(veth.b, ethtest::kAllEtherTypes), "");
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    PacketRec rec;
    rec.ResizeBuffer(e.GetMaxPacketSize());
    while (!stop) {
      int count = 1;
      e.Read(&rec, &count);
    }
  });
  // Ten bytes are sent as 64: the ten and 54 zero bytes.
  const std::vector<uint8_t> ten = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x07};
  ASSERT_EQ(e.Write(ten.data(), 10), 0);
  std::vector<uint8_t> got;
  for (int i = 0; i < 20 && !(got.size() >= 10 && std::equal(ten.begin(), ten.end(), got.begin())); ++i)
    got = rx.Receive(2000);
  ASSERT_EQ(got.size(), 64u);
  EXPECT_TRUE(std::equal(ten.begin(), ten.end(), got.begin()));
  for (size_t i = 10; i < 64; ++i) EXPECT_EQ(got[i], 0) << "byte " << i;
  // An empty packet goes out as 64 zero bytes.
  ASSERT_EQ(e.Write(nullptr, 0), 0);
  got.clear();
  for (int i = 0; i < 20 && got != std::vector<uint8_t>(64, 0); ++i) got = rx.Receive(2000);
  EXPECT_EQ(got, std::vector<uint8_t>(64, 0));
  // Sends go through while the reader waits on the idle adapter.
  const auto hdr = ethtest::MakeFrame(14, 0);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(e.Write(hdr.data(), 14), 0);
  stop = true;
  e.Abort();
  reader.join();
  e.Close();
}

// Bytes of this process's memory mapped from sockets: the capture rings the
// kernel shares with the library ("socket:[inode]" in /proc/self/maps).
uint64_t SocketMappedBytes() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  uint64_t total = 0;
  while (std::getline(maps, line)) {
    if (line.find("socket:[") == std::string::npos) continue;
    unsigned long long from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx", &from, &to) == 2) total += to - from;
  }
  return total;
}

TEST_F(ProbeLive, TheKernelCaptureBufferIsFourMebibytes) {
  const uint64_t before = SocketMappedBytes();
  EthernetEt2000Iface e;
  e.SetConfig("Device " + veth.b + " ,ether proto 0x88a4 ,1000");
  ASSERT_EQ(e.Open(), 0) << e.LastError();
  EXPECT_EQ(SocketMappedBytes() - before, 4u * 1024 * 1024);
  e.Close();
  EXPECT_EQ(SocketMappedBytes(), before);
}

TEST_F(ProbeLive, AFailedOpenLeavesNothingOpen) {
  EthernetEt2000Iface e;
  e.SetConfig("Device " + veth.b + " ,not a filter ((( ,1000");
  EXPECT_EQ(e.Open(), -1);
  e.SetConfig("Device vemo-nodev0 ,,1000");
  EXPECT_EQ(e.Open(), -1);
  PacketRec rec;
  rec.ResizeBuffer(e.GetMaxPacketSize());
  int count = 1;
  EXPECT_EQ(e.Read(&rec, &count), EthernetEt2000Iface::kNotOpen);
}

}  // namespace
