// UdpIface on real loopback sockets, alone and through the multiplexer to a
// consumer thread.
#include "iface/udp/udp_iface.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "iface/client_thread.h"
#include "iface/drivers/iface_factory.h"
#include "iface/iface_mux.h"
#include "tests/support/recording_consumer.h"
#include "tests/support/udp_peer.h"
#include "tests/support/wait.h"

namespace {

using vemotest::Clock;
using vemotest::ElapsedMs;
using vemotest::WaitFor;

using vemotest::FreePort;
using vemotest::PlainSocket;

int ThreadCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

// The thread count once two readings 20 ms apart agree.
int SettledThreadCount() {
  int n = ThreadCount();
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int m = ThreadCount();
    if (m == n) break;
    n = m;
  }
  return n;
}

wxString Config(uint16_t src, uint16_t dst, bool keep = false, const char* srcIp = "127.0.0.1") {
  return wxString::Format("UDP socket:%s,%d,127.0.0.1,%d,%d", srcIp, src, dst, keep ? 1 : 0);
}

TEST(UdpConfig, DefaultsAndRoundTrip) {
  UdpIface u;
  EXPECT_EQ(u.GetConfig(), "127.0.0.1,1024,127.0.0.1,1024,0");
  EXPECT_EQ(u.GetDriverName(), "UDP socket");
  EXPECT_EQ(u.GetMaxPacketSize(), 65535);
  EXPECT_EQ(u.GetMaxPacketsPerRead(), UdpIface::kBurst);
  EXPECT_EQ(u.GetTimestampUnit(), 1u);
  u.SetConfig("10.1.2.3,5000,10.9.8.7,6000,1");
  EXPECT_EQ(u.GetConfig(), "10.1.2.3,5000,10.9.8.7,6000,1");
}

TEST(UdpConfig, ParsingTable) {
  struct Case {
    const char* text;
    const char* config;
  } cases[] = {
      {"1.1.1.1,1,2.2.2.2,2, 1 ", "1.1.1.1,1,2.2.2.2,2,1"},     // the last field is trimmed
      {"1.1.1.1,1,2.2.2.2,2,true", "1.1.1.1,1,2.2.2.2,2,0"},
      {"1.1.1.1,1,2.2.2.2,2,01", "1.1.1.1,1,2.2.2.2,2,0"},
      {"1.1.1.1,1024x,2.2.2.2,7", "1.1.1.1,1024,2.2.2.2,7,0"},  // leading digits; a missing field
      {"", "127.0.0.1,1024,127.0.0.1,1024,0"},                   // nothing usable: defaults stay
      {",abc,,99999,1", "127.0.0.1,1024,127.0.0.1,1024,1"},      // bad ports and empty addresses keep theirs
  };
  for (const Case& c : cases) {
    UdpIface u;
    u.SetConfig(c.text);
    EXPECT_EQ(u.GetConfig(), c.config) << c.text;
  }
}

TEST(UdpIface, TimestampBeforeOpenIsMicrosecondsOfTheMonotonicClock) {
  UdpIface u;
  const uint64_t a = u.GetTimestamp();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const uint64_t b = u.GetTimestamp();
  EXPECT_GT(a, 0u);
  EXPECT_GE(b - a, 4000u);
  EXPECT_LT(b - a, 1000000u);
}

TEST(UdpIface, ReadsDatagramsAndEmptyOnes) {
  const uint16_t port = FreePort();
  std::unique_ptr<Iface> u(CreateIfaceFromConfig(Config(port, 9), "U"));
  ASSERT_EQ(u->Open(), 0);
  PlainSocket peer;
  PacketRec rec;
  rec.ResizeBuffer(65535);
  int count = 1;
  peer.SendTo(port, {1, 2, 3});
  ASSERT_EQ(u->Read(&rec, &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(rec.len, 3);
  EXPECT_EQ(rec.data[2], 3);
  const uint64_t now = u->GetTimestamp();
  EXPECT_LE(rec.timestamp, now);
  EXPECT_GT(rec.timestamp + 1000000, now);
  peer.SendTo(port, {});
  ASSERT_EQ(u->Read(&rec, &count), 0);
  EXPECT_EQ(rec.len, 0);
  u->Close();
  EXPECT_EQ(u->Read(&rec, &count), IFACE_NO_DATA);  // closed
  EXPECT_EQ(u->Write(rec.data, 1), -1);
}

// Datagrams that wait in the socket come as many per Read as the caller
// offers records (here one), in the order they came, each with its own length
// and a time no earlier than the one before; what waits when a kept socket
// stops is delivered in the next run, and a closed socket loses it with its
// queue.
TEST(UdpIface, WaitingDatagramsComeOnePerReadInOrderAcrossAKeptStop) {
  const uint16_t port = FreePort();
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    std::unique_ptr<Iface> u(CreateIfaceFromConfig(Config(port, 9, keep), "U"));
    ASSERT_EQ(u->Open(), 0);
    PlainSocket peer;
    const int total = 150;  // more than one burst
    for (int i = 0; i < total; ++i)
      peer.SendTo(port, std::vector<uint8_t>(static_cast<size_t>(i % 7), static_cast<uint8_t>(i)));
    PacketRec rec;
    rec.ResizeBuffer(u->GetMaxPacketSize());
    uint64_t previous = 0;
    auto readOne = [&](int expect) {
      int count = 1;
      ASSERT_EQ(u->Read(&rec, &count), 0) << expect;
      ASSERT_EQ(count, 1);
      ASSERT_EQ(rec.len, expect % 7) << expect;
      if (rec.len > 0) {
        EXPECT_EQ(rec.data[0], static_cast<uint8_t>(expect)) << expect;
      }
      EXPECT_GE(rec.timestamp, previous);
      previous = rec.timestamp;
    };
    for (int i = 0; i < 10; ++i) readOne(i);
    u->Abort();
    u->Close();
    ASSERT_EQ(u->Open(), 0);
    if (keep) {
      for (int i = 10; i < total; ++i) readOne(i);
    }
    peer.SendTo(port, {0xEE});  // the first datagram after the run's start
    int count = 1;
    ASSERT_EQ(u->Read(&rec, &count), 0);
    ASSERT_EQ(rec.len, 1);
    EXPECT_EQ(rec.data[0], 0xEE);
    u->Abort();
    u->Close();
    if (keep) {
      static_cast<UdpIface*>(u.get())->keepOpen = false;
      u->Close();
    }
  }
}

// The reader offers kBurst records: one Read takes every datagram waiting,
// up to that many, in order, each into its own record with its own length.
TEST(UdpIface, OneReadTakesTheWaitingBurst) {
  const uint16_t port = FreePort();
  std::unique_ptr<Iface> u(CreateIfaceFromConfig(Config(port, 9), "U"));
  ASSERT_EQ(u->Open(), 0);
  PlainSocket peer;
  const int total = UdpIface::kBurst + 20;
  for (int i = 0; i < total; ++i)
    peer.SendTo(port, std::vector<uint8_t>(static_cast<size_t>(1 + i % 5), static_cast<uint8_t>(i)));
  std::vector<PacketRec> recs(static_cast<size_t>(u->GetMaxPacketsPerRead()));
  for (PacketRec& r : recs) r.ResizeBuffer(u->GetMaxPacketSize());
  int next = 0;
  while (next < total) {
    int count = static_cast<int>(recs.size());
    ASSERT_EQ(u->Read(recs.data(), &count), 0) << next;
    ASSERT_GE(count, 1);
    ASSERT_LE(count, UdpIface::kBurst);
    for (int i = 0; i < count; ++i, ++next) {
      ASSERT_EQ(recs[static_cast<size_t>(i)].len, 1 + next % 5) << next;
      EXPECT_EQ(recs[static_cast<size_t>(i)].data[0], static_cast<uint8_t>(next)) << next;
    }
  }
  // The first Read found the whole first burst waiting.
  EXPECT_EQ(next, total);
  u->Close();
}

TEST(UdpIface, ReadTimesOutAfterOneSecondWithNoData) {
  std::unique_ptr<Iface> u(CreateIfaceFromConfig(Config(FreePort(), 9), "U"));
  ASSERT_EQ(u->Open(), 0);
  PacketRec rec;
  rec.ResizeBuffer(65535);
  int count = 1;
  const auto t0 = Clock::now();
  EXPECT_EQ(u->Read(&rec, &count), IFACE_NO_DATA);
  EXPECT_GE(ElapsedMs(t0), 900);
  u->Close();
}

TEST(UdpIface, AbortWakesABlockedReadAtOnce) {
  std::unique_ptr<Iface> u(CreateIfaceFromConfig(Config(FreePort(), 9), "U"));
  ASSERT_EQ(u->Open(), 0);
  PacketRec rec;
  rec.ResizeBuffer(65535);
  int rc = 0;
  long took = 0;
  std::thread reader([&] {
    int count = 1;
    const auto t0 = Clock::now();
    rc = u->Read(&rec, &count);
    took = ElapsedMs(t0);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  u->Abort();
  reader.join();
  EXPECT_EQ(rc, IFACE_NO_DATA);
  EXPECT_LT(took, 500);  // well before the 1 s receive time-out
  u->Close();
}

TEST(UdpIface, DottedPartsWithLeadingZerosAreDecimal) {
  // 127.0.0.010 is 127.0.0.10 (inet_addr would read 010 as octal 8).
  const uint16_t port = FreePort();
  std::unique_ptr<Iface> u(CreateIfaceFromConfig(Config(port, 9, false, "127.0.0.010"), "U"));
  ASSERT_EQ(u->Open(), 0);
  PlainSocket peer;
  peer.SendTo(port, {7}, "127.0.0.10");
  PacketRec rec;
  rec.ResizeBuffer(65535);
  int count = 1;
  ASSERT_EQ(u->Read(&rec, &count), 0);
  EXPECT_EQ(rec.data[0], 7);
  u->Close();
}

TEST(UdpIface, FailedOpenLeavesNothingAndRetriesFresh) {
  UdpIface u;
  u.SetConfig("192.0.2.1,4000,127.0.0.1,9,0");  // not a local address
  EXPECT_EQ(u.Open(), -1);
  EXPECT_FALSE(u.IsOpen());
  EXPECT_NE(u.LastError().find("bind"), std::string::npos);
  u.SetConfig(wxString::Format("127.0.0.1,%d,127.0.0.1,9,0", FreePort()));
  EXPECT_EQ(u.Open(), 0);
  u.Close();
  u.Close();  // twice is harmless
  u.SetConfig("1.2.3,4000,127.0.0.1,9,0");
  EXPECT_EQ(u.Open(), -1);  // an address that does not read
}

TEST(UdpIface, KeepOpenKeepsQueuedDatagramsAndRebindsAChangedPort) {
  const uint16_t port = FreePort();
  UdpIface u;
  u.SetConfig(wxString::Format("127.0.0.1,%d,127.0.0.1,9,1", port));
  ASSERT_EQ(u.Open(), 0);
  u.Abort();
  u.Close();  // kept: still bound
  ASSERT_TRUE(u.IsOpen());
  PlainSocket peer;
  peer.SendTo(port, {42});  // arrives while stopped
  ASSERT_EQ(u.Open(), 0);  // reuses the kept socket, the abort is cleared
  PacketRec rec;
  rec.ResizeBuffer(65535);
  int count = 1;
  ASSERT_EQ(u.Read(&rec, &count), 0);
  EXPECT_EQ(rec.data[0], 42);

  const uint16_t other = FreePort();
  u.srcPort = other;  // changed while kept
  u.Close();
  ASSERT_EQ(u.Open(), 0);
  EXPECT_EQ(u.BoundPort(), other);
  peer.SendTo(other, {43});
  ASSERT_EQ(u.Read(&rec, &count), 0);
  EXPECT_EQ(rec.data[0], 43);
  u.keepOpen = false;
  u.Close();
  EXPECT_FALSE(u.IsOpen());
}

using Consumer = vemotest::RecordingConsumer;

TEST(UdpThroughMux, DatagramsTheKernelDroppedAreBadReads) {
  // A kept socket fills up while the run is stopped: the kernel drops what
  // does not fit. The next run reads what was kept, and the datagrams that
  // came after the drops carry the kernel's count, so every datagram sent is
  // either read or counted as bad: none is lost unseen.
  const uint16_t port = FreePort();
  std::unique_ptr<Iface> udp(CreateIfaceFromConfig(Config(port, 9, true), "U"));
  IfaceMux mux;
  mux.SetErrorReporter([](const wxString& m) { ADD_FAILURE() << m; });
  ASSERT_EQ(mux.AddRemoveIface(udp.get(), true), 0);
  Consumer consumer(&mux, CLIENT_RX, 8192, "udp-drops", false);
  consumer.RouteAll();
  ASSERT_EQ(consumer.Start(), 0);
  consumer.Stop();  // the socket stays bound, nobody reads it

  PlainSocket sender;
  const int burst = 4000;  // 64 MB: more than any receive buffer holds
  const std::vector<uint8_t> big(16000, 0x5A);
  for (int i = 0; i < burst; ++i) sender.SendTo(port, big);

  ASSERT_EQ(consumer.Start(), 0);
  sender.SendTo(port, {1});  // queued after the drops: it carries their count
  const uint64_t total = burst + 1;
  // A read takes every datagram waiting (RX ok counts reads): the datagrams
  // read are those the consumer gets.
  EXPECT_TRUE(WaitFor([&] { return consumer.Count() + mux.GetRxBad() >= total; }, 5000));
  consumer.Stop();
  EXPECT_GT(mux.GetRxBad(), 0u);
  EXPECT_EQ(consumer.Count() + mux.GetRxBad(), total) << "read " << consumer.Count() << ", bad " << mux.GetRxBad();
  EXPECT_LE(mux.GetRxOk(), consumer.Count());
  static_cast<UdpIface*>(udp.get())->keepOpen = false;
  udp->Close();
  mux.AddRemoveIface(udp.get(), false);
}

TEST(UdpThroughMux, FilteredDeliveryLoopBackCountersAndPromptStop) {
  // A first thread makes sanitizer runtimes start their helper threads now.
  // A joined thread can linger in /proc for a moment: count once it is gone.
  std::thread([] {}).join();
  const int threadsBefore = SettledThreadCount();
  const uint16_t p1 = FreePort();
  PlainSocket atP2;  // the destination of writes
  const uint16_t p2 = atP2.Port();
  std::unique_ptr<Iface> other(CreateIfaceFromConfig(Config(FreePort(), 9), "U0"));
  std::unique_ptr<Iface> udp(CreateIfaceFromConfig(Config(p1, p2), "U1"));
  ASSERT_NE(udp, nullptr);

  IfaceMux mux;
  mux.SetErrorReporter([](const wxString&) {});
  ASSERT_EQ(mux.AddRemoveIface(other.get(), true), 0);
  ASSERT_EQ(mux.AddRemoveIface(udp.get(), true), 0);
  EXPECT_EQ(mux.GetMaxPacketSize(), 65535);

  Consumer consumer(&mux, CLIENT_RX | CLIENT_LOOP | CLIENT_SEND, 256, "udp-consumer");
  Filter f;  // byte 0 must be 0xA5; tag 17
  Sieve* s = f.AddSieve();
  s->pos = 0;
  s->len = 1;
  s->mask = 0xFF;
  s->val = 0xA5;
  f.tag_onpass = true;
  f.tag_onpass_v = 17;
  f.dest = consumer.Client();
  mux.AddFilter(&f);

  ASSERT_EQ(consumer.Start(), 0);
  PlainSocket sender;
  sender.SendTo(p1, {0xA5, 1, 2});
  sender.SendTo(p1, {0x11, 1, 2});  // no match: not delivered
  sender.SendTo(p1, {0xA5, 9});
  ASSERT_TRUE(WaitFor([&] { return consumer.Packets().size() >= 2; }));

  // Send through the client by display name: written to P2, looped back.
  const uint8_t cmd[] = {0xA5, 0x42};
  EXPECT_EQ(consumer.Client()->Send(cmd, 2, "U1"), 0);
  EXPECT_EQ(atP2.Receive(), (std::vector<uint8_t>{0xA5, 0x42}));
  ASSERT_TRUE(WaitFor([&] { return consumer.Packets().size() >= 3; }));

  // A write that fails: larger than a UDP datagram can be (EMSGSIZE).
  std::vector<uint8_t> tooBig(65535, 0xA5);
  EXPECT_EQ(consumer.Client()->Send(tooBig.data(), static_cast<int>(tooBig.size()), "U1"), -1);

  // One more datagram: once it is delivered the reader has just begun a new
  // wait of up to a second in recv. The last unsubscription must wake it at
  // once, not wait that second out.
  sender.SendTo(p1, {0xA5, 7});
  ASSERT_TRUE(WaitFor([&] { return consumer.Packets().size() >= 4; }));
  const auto t0 = Clock::now();
  consumer.Stop();
  EXPECT_LT(ElapsedMs(t0), 100) << "the stop waited for the receive time-out";

  const auto got = consumer.Packets();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].bytes, (std::vector<uint8_t>{0xA5, 1, 2}));
  EXPECT_EQ(got[0].ifaceIndex, 1);
  EXPECT_EQ(got[0].direction, 0);
  EXPECT_EQ(got[0].tag, 17);
  EXPECT_EQ(got[1].bytes, (std::vector<uint8_t>{0xA5, 9}));
  EXPECT_EQ(got[2].bytes, (std::vector<uint8_t>{0xA5, 0x42}));
  EXPECT_EQ(got[2].direction, 1);
  EXPECT_EQ(got[2].ifaceIndex, 1);
  EXPECT_EQ(got[2].tag, 17);
  EXPECT_EQ(mux.GetTxOk(), 1u);
  EXPECT_EQ(mux.GetTxBad(), 1u);
  // One per successful read, which takes every datagram waiting: the three
  // sent together came in one to three reads, the last in one; time-outs
  // count none.
  EXPECT_GE(mux.GetRxOk(), 2u);
  EXPECT_LE(mux.GetRxOk(), 4u);
  EXPECT_EQ(mux.GetRxBad(), 0u);  // receive time-outs are not errors

  consumer.EndThread();
  EXPECT_TRUE(WaitFor([&] { return ThreadCount() == threadsBefore; }))
      << ThreadCount() << " threads, " << threadsBefore << " before";
  mux.RemoveFilter(&f);
  mux.AddRemoveIface(udp.get(), false);
  mux.AddRemoveIface(other.get(), false);
}

// With "keep port open", datagrams that flow while acquisition stops and
// starts again are all delivered: those read when a stop came are
// dispatched, the others wait in the kept socket for the next start. The
// client's ring is drained by a thread of its own, across the runs.
TEST(UdpThroughMux, KeepOpenLosesNoDatagramAcrossManyStops) {
  constexpr uint32_t kDatagrams = 60000;
  constexpr uint32_t kWindow = 200;  // in flight at most: the socket buffer never overflows
  const uint16_t port = FreePort();
  std::unique_ptr<Iface> udp(CreateIfaceFromConfig(Config(port, 9, true), "U"));
  IfaceMux mux;
  mux.SetErrorReporter([](const wxString& m) { ADD_FAILURE() << m; });
  ASSERT_EQ(mux.AddRemoveIface(udp.get(), true), 0);
  std::unique_ptr<IfaceClient> client(mux.NewClient(CLIENT_RX, "numbers"));
  client->SetQueueSize(1 << 16);
  Filter all;
  all.dest = client.get();
  mux.AddFilter(&all);

  // The first run binds the socket, which stays open from then on: nothing
  // may be sent before there is a socket to take it.
  ASSERT_EQ(mux.Subscribe(client.get()), 0);
  mux.Unsubscribe(client.get());

  std::vector<uint8_t> seen(kDatagrams, 0);
  std::atomic<uint32_t> received{0};
  std::atomic<bool> done{false};
  std::thread popper([&] {
    PacketRec rec;
    while (!done.load()) {
      if (!client->Pop(&rec, 20)) continue;
      uint32_t n = 0;
      if (rec.len == 4) std::memcpy(&n, rec.data, 4);
      if (rec.len == 4 && n < kDatagrams) ++seen[n];
      received.fetch_add(1);
    }
  });
  std::atomic<bool> sent{false};
  std::thread sender([&] {
    PlainSocket out;
    for (uint32_t n = 0; n < kDatagrams; ++n) {
      // Keep the socket buffer from overflowing however slowly the consumer
      // runs (a loaded machine, ThreadSanitizer): the kernel would drop what
      // does not fit. A datagram lost by the program never arrives, so the
      // wait is bounded; fewer losses than the window never make it wait.
      const auto until = Clock::now() + std::chrono::seconds(2);
      while (n - received.load() >= kWindow && Clock::now() < until) std::this_thread::yield();
      std::vector<uint8_t> bytes(4);
      std::memcpy(bytes.data(), &n, 4);
      out.SendTo(port, bytes);
    }
    sent = true;
  });

  int cycles = 0;
  for (; !sent.load() && cycles < 1000; ++cycles) {
    ASSERT_EQ(mux.Subscribe(client.get()), 0);
    std::this_thread::sleep_for(std::chrono::microseconds(200 * (cycles % 5)));
    mux.Unsubscribe(client.get());
  }
  // The rest flows in one last run. Every datagram arrives unless one was
  // lost; on a loaded machine that may take a while, so the deadline is
  // generous and only a loss reaches it.
  ASSERT_EQ(mux.Subscribe(client.get()), 0);
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while ((!sent.load() || received.load() < kDatagrams) && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  mux.Unsubscribe(client.get());
  sender.join();
  done = true;
  popper.join();

  uint32_t lost = 0, twice = 0;
  for (uint8_t k : seen) {
    lost += k == 0;
    twice += k > 1;
  }
  EXPECT_GE(cycles, 100);
  EXPECT_EQ(lost, 0u) << "across " << cycles << " stops";
  EXPECT_EQ(twice, 0u);
  EXPECT_EQ(client->DroppedCount(), 0u);
  mux.RemoveFilter(&all);
  client.reset();
  mux.AddRemoveIface(udp.get(), false);
  udp->Close();
}

TEST(UdpThroughMux, StopAndStartAgainWhileTrafficFlows) {
  // Datagrams arrive all the time, as from a device that sends whether or
  // not anybody listens; each stop comes while the reader is busy with them.
  for (bool keepOpen : {false, true}) {
    SCOPED_TRACE(keepOpen ? "port kept open" : "port closed at stop");
    const uint16_t port = FreePort();
    std::unique_ptr<Iface> udp(CreateIfaceFromConfig(Config(port, 9, keepOpen), "U"));
    IfaceMux mux;
    mux.SetErrorReporter([](const wxString& m) { ADD_FAILURE() << m; });
    ASSERT_EQ(mux.AddRemoveIface(udp.get(), true), 0);
    Consumer consumer(&mux, CLIENT_RX, 4096, "udp-consumer");
    consumer.RouteAll();
    std::atomic<bool> sending{true};
    std::thread device([&] {
      PlainSocket tx;
      for (uint32_t n = 0; sending; ++n) {
        tx.SendTo(port, {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), 0x5A});
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
    });
    for (int cycle = 0; cycle < 10; ++cycle) {
      ASSERT_EQ(consumer.Start(), 0) << "cycle " << cycle;
      const size_t before = consumer.Count();
      ASSERT_TRUE(consumer.WaitFor(before + 20, 5000)) << "cycle " << cycle;
      const auto t0 = Clock::now();
      consumer.Stop();
      EXPECT_LT(ElapsedMs(t0), 500) << "cycle " << cycle;
      EXPECT_FALSE(mux.IsRunning());
      const size_t stopped = consumer.Count();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_EQ(consumer.Count(), stopped) << "delivered after the stop, cycle " << cycle;
    }
    sending = false;
    device.join();
    // Every packet whole; a stop in the middle of the traffic is no error.
    for (const auto& p : consumer.Packets()) ASSERT_EQ(p.bytes.size(), 3u);
    EXPECT_EQ(mux.GetRxBad(), 0u);
    EXPECT_GT(mux.GetRxOk(), 0u);
    mux.AddRemoveIface(udp.get(), false);
    udp->Close();
  }
}

// The message names the interface and says why: the address and the errno
// of bind.
TEST(UdpThroughMux, PortInUseFailsTheStartWithTheInterfaceNameAndTheReason) {
  PlainSocket squatter;
  IfaceMux mux;
  std::vector<wxString> errors;
  mux.SetErrorReporter([&](const wxString& m) { errors.push_back(m); });
  std::unique_ptr<Iface> udp(CreateIfaceFromConfig(Config(squatter.Port(), 9), "busy"));
  mux.AddRemoveIface(udp.get(), true);
  std::unique_ptr<IfaceClient> c(mux.NewClient(CLIENT_RX, "c"));
  EXPECT_EQ(mux.Subscribe(c.get()), -1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], wxString::Format("interface busy failed..\n127.0.0.1:%u: bind: Address already in use",
                                        static_cast<unsigned>(squatter.Port())));
  mux.AddRemoveIface(udp.get(), false);
}

}  // namespace
