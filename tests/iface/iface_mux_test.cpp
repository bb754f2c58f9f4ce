#include "iface/iface_mux.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "tests/support/memory_iface.h"
#include "tests/support/wait.h"

namespace {

using vemotest::MemoryIface;
using vemotest::WaitFor;
using Clock = std::chrono::steady_clock;

std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int b : v) out.push_back(static_cast<uint8_t>(b));
  return out;
}

PacketRec Borrowed(std::vector<uint8_t>& bytes, int direction = 0) {
  PacketRec p;
  p.Borrow(bytes.data(), static_cast<int32_t>(bytes.size()));
  p.direction = direction;
  return p;
}

class MuxTest : public ::testing::Test {
 protected:
  IfaceMux mux;
  std::vector<wxString> errors;
  void SetUp() override {
    mux.SetErrorReporter([this](const wxString& m) { errors.push_back(m); });
  }
  std::unique_ptr<IfaceClient> Client(int flags, int queue = 16, const char* name = "c") {
    std::unique_ptr<IfaceClient> c(mux.NewClient(flags, name));
    c->SetQueueSize(queue);
    return c;
  }
};

TEST_F(MuxTest, QueueSizeIsNextPowerOfTwo) {
  auto c = Client(CLIENT_RX, 1);
  const std::pair<int, int> cases[] = {{5, 8}, {0, 1}, {1, 1}, {0x10000, 65536}, {-3, 1}, {8, 8}};
  for (auto [n, cap] : cases) {
    c->SetQueueSize(n);
    EXPECT_EQ(c->GetCapacity(), cap) << n;
  }
}

TEST_F(MuxTest, FullRingDropsOldestAndCountsIt) {
  auto c = Client(CLIENT_RX, 4);
  for (int i = 1; i <= 6; ++i) {
    std::vector<uint8_t> b = Bytes({i});
    PacketRec p = Borrowed(b);
    c->Push(&p);
  }
  EXPECT_EQ(c->GetCount(), 4);
  EXPECT_EQ(c->DroppedCount(), 2u);
  PacketRec out;
  for (int expect = 3; expect <= 6; ++expect) {
    ASSERT_TRUE(c->Pop(&out, 0));
    EXPECT_EQ(out.data[0], expect);
  }
  EXPECT_FALSE(c->Pop(&out, 0));
}

// Clear (a consumer's start) and SetQueueSize on a ring that holds packets,
// has wrapped and has dropped some: what is left, and that the ring then
// works from a clean state (order, drops, packets larger than before).
TEST_F(MuxTest, ClearAndResizeOfARingThatHoldsPackets) {
  struct Case {
    const char* what;
    std::function<void(IfaceClient*)> op;
    std::vector<int> left;  // what Pop gives afterwards
    int capacity;
  };
  const Case cases[] = {
      {"Clear", [](IfaceClient* c) { c->Clear(); }, {}, 4},
      {"the same size", [](IfaceClient* c) { c->SetQueueSize(3); }, {5, 6, 7}, 4},
      {"larger", [](IfaceClient* c) { c->SetQueueSize(8); }, {}, 8},
      {"smaller", [](IfaceClient* c) { c->SetQueueSize(2); }, {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto client = Client(CLIENT_RX, 4);
    for (int i = 1; i <= 7; ++i) {  // wraps and drops 1..3
      std::vector<uint8_t> b = Bytes({i});
      PacketRec p = Borrowed(b);
      client->Push(&p);
    }
    PacketRec out;
    ASSERT_TRUE(client->Pop(&out, 0));
    ASSERT_EQ(out.data[0], 4);  // the read position is in mid-ring now
    c.op(client.get());
    EXPECT_EQ(client->GetCapacity(), c.capacity);
    std::vector<int> left;
    while (client->Pop(&out, 0)) left.push_back(out.data[0]);
    EXPECT_EQ(left, c.left);
    // An emptied ring waits for new packets instead of waking at once.
    const auto t0 = Clock::now();
    EXPECT_FALSE(client->Pop(&out, 100));
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(90));
    // Then it fills from a clean state: order, drops from the new capacity
    // on, and a packet larger than any before.
    const uint64_t dropped = client->DroppedCount();
    std::vector<uint8_t> big(4000, 0x77);
    for (int i = 0; i < c.capacity + 1; ++i) {
      big[0] = static_cast<uint8_t>(100 + i);
      PacketRec p = Borrowed(big);
      client->Push(&p);
    }
    EXPECT_EQ(client->DroppedCount() - dropped, 1u);
    for (int i = 1; i <= c.capacity; ++i) {
      ASSERT_TRUE(client->Pop(&out, 0));
      EXPECT_EQ(out.len, 4000);
      EXPECT_EQ(out.data[0], 100 + i);
      EXPECT_EQ(out.data[3999], 0x77);
    }
    EXPECT_FALSE(client->Pop(&out, 0));
  }
}

TEST_F(MuxTest, ClientsTakeOnlyTheirDirections) {
  auto rx = Client(CLIENT_RX), loop = Client(CLIENT_LOOP), send = Client(CLIENT_SEND);
  std::vector<uint8_t> b = Bytes({1});
  PacketRec received = Borrowed(b, 0), looped = Borrowed(b, 1);
  for (IfaceClient* c : {rx.get(), loop.get(), send.get()}) {
    c->Push(&received);
    c->Push(&looped);
  }
  EXPECT_EQ(rx->GetCount(), 1);
  EXPECT_EQ(loop->GetCount(), 1);
  EXPECT_EQ(send->GetCount(), 0);
  PacketRec out;
  ASSERT_TRUE(loop->Pop(&out, 0));
  EXPECT_EQ(out.direction, 1);
  EXPECT_FALSE(send->Pop(&out, 0));
}

TEST_F(MuxTest, PopCopiesWholePacketIntoSmallerConsumerBuffer) {
  auto c = Client(CLIENT_RX);
  std::vector<uint8_t> big(65535, 0x5A);
  PacketRec p = Borrowed(big);
  c->Push(&p);
  PacketRec out;
  ASSERT_TRUE(out.ResizeBuffer(16));
  ASSERT_TRUE(c->Pop(&out, 0));
  EXPECT_EQ(out.len, 65535);
  EXPECT_GE(out.capacity, 65535);
  EXPECT_EQ(out.data[65534], 0x5A);
}

TEST_F(MuxTest, ChoiceListsAndDisplayNames) {
  MemoryIface a("A"), b("B");
  ASSERT_EQ(mux.AddRemoveIface(&a, true), 0);
  ASSERT_EQ(mux.AddRemoveIface(&b, true), 0);
  struct Case {
    int flags;
    std::vector<wxString> names;
  } cases[] = {
      {6, {"A", "Lo: A", "B", "Lo: B"}},
      {7, {"A", "Lo: A", "B", "Lo: B"}},
      {1, {"A", "B"}},
      {2, {"A", "B"}},
      {4, {"A", "B"}},
  };
  for (const Case& c : cases) {
    auto client = Client(c.flags);
    ASSERT_EQ(client->GetChoiceCount(), static_cast<int>(c.names.size())) << c.flags;
    for (size_t k = 0; k < c.names.size(); ++k)
      EXPECT_EQ(client->GetChoiceName(static_cast<int>(k)), c.names[k]) << c.flags << " " << k;
  }
  EXPECT_EQ(mux.GetIfaceDisplayName(0, 1, 2), "ERR_NOLOOP");
  EXPECT_EQ(mux.GetIfaceDisplayName(0, 0, 4), "ERR_NODIRECT");
  EXPECT_EQ(mux.GetIfaceDisplayName(1, 1, 6), "Lo: B");
  mux.AddRemoveIface(&a, false);
  mux.AddRemoveIface(&b, false);
}

TEST_F(MuxTest, ClientSendByChoiceName) {
  MemoryIface a("A"), b("B");
  mux.AddRemoveIface(&a, true);
  mux.AddRemoveIface(&b, true);
  auto sender = Client(CLIENT_SEND);
  const uint8_t bytes[] = {1, 2, 3};
  EXPECT_EQ(sender->Send(bytes, 3, "B"), 0);
  EXPECT_EQ(b.Written().size(), 1u);
  EXPECT_TRUE(a.Written().empty());
  EXPECT_EQ(sender->Send(bytes, 3, "Lo: B"), -1);
  EXPECT_EQ(sender->Send(bytes, 3, "C"), -1);
  // A two-entries-per-interface list halves the choice.
  auto both = Client(CLIENT_SEND | CLIENT_LOOP);
  EXPECT_EQ(both->Send(bytes, 3, "Lo: B"), 0);
  EXPECT_EQ(b.Written().size(), 2u);
  // Without CLIENT_SEND nothing is written or counted.
  auto rx = Client(CLIENT_RX);
  EXPECT_EQ(rx->Send(bytes, 3, "A"), -1);
  EXPECT_EQ(mux.GetTxOk(), 2u);
  EXPECT_EQ(mux.GetTxBad(), 0u);
  mux.AddRemoveIface(&a, false);
  mux.AddRemoveIface(&b, false);
}

TEST_F(MuxTest, SendCountsAndLoopsBackOnlyOnSuccess) {
  MemoryIface a("A");
  a.timestampNow = 1234;
  mux.AddRemoveIface(&a, true);
  auto loop = Client(CLIENT_LOOP);
  auto rx = Client(CLIENT_RX);
  Filter onlyLoop;
  onlyLoop.mdir = true;
  onlyLoop.mdir_val = 1;
  onlyLoop.dest = loop.get();
  Filter all;
  all.dest = rx.get();
  mux.AddFilter(&onlyLoop);
  mux.AddFilter(&all);
  ASSERT_EQ(mux.Subscribe(loop.get()), 0);
  ASSERT_EQ(mux.Subscribe(rx.get()), 0);

  const uint8_t bytes[] = {9, 8};
  a.writeResult = -1;
  EXPECT_EQ(mux.Send(bytes, 2, 0), -1);
  EXPECT_EQ(mux.GetTxBad(), 1u);
  EXPECT_EQ(mux.GetTxOk(), 0u);
  EXPECT_EQ(loop->GetCount(), 0);

  a.writeResult = 0;
  EXPECT_EQ(mux.Send(bytes, 2, 0), 0);
  EXPECT_EQ(mux.GetTxOk(), 1u);
  EXPECT_EQ(rx->GetCount(), 0);  // a received-only client ignores loop-back
  PacketRec out;
  ASSERT_TRUE(loop->Pop(&out, 0));
  EXPECT_EQ(out.direction, 1);
  EXPECT_EQ(out.timestamp, 1234u);
  EXPECT_EQ(out.len, 2);
  EXPECT_EQ(out.data[1], 8);
  EXPECT_EQ(mux.Send(bytes, 2, 5), -1);  // no such interface
  mux.Unsubscribe(loop.get());
  mux.Unsubscribe(rx.get());
  mux.RemoveFilter(&onlyLoop);
  mux.RemoveFilter(&all);
  mux.AddRemoveIface(&a, false);
}

TEST_F(MuxTest, PacketPassedByTwoFiltersIsQueuedTwiceWithEachTag) {
  auto c = Client(CLIENT_RX);
  Filter f1, f2, tagOnly;
  f1.tag_onpass = true;
  f1.tag_onpass_v = 11;
  f1.dest = c.get();
  f2.tag_onpass = true;
  f2.tag_onpass_v = 22;
  f2.trg_onpass = true;
  f2.dest = c.get();
  tagOnly.tag_onpass = true;
  tagOnly.tag_onpass_v = 33;  // no destination: only tags
  mux.AddFilter(&f1);
  mux.AddFilter(&f2);
  mux.AddFilter(&tagOnly);
  ASSERT_EQ(mux.Subscribe(c.get()), 0);
  std::vector<uint8_t> b = Bytes({7});
  PacketRec p = Borrowed(b);
  mux.Dispatch(&p, 1);
  mux.Dispatch(&p, 0);  // nothing
  PacketRec out;
  ASSERT_TRUE(c->Pop(&out, 0));
  EXPECT_EQ(out.tag, 11);
  EXPECT_FALSE(out.flags & PacketRec::FLAG_TRIGGER);
  ASSERT_TRUE(c->Pop(&out, 0));
  EXPECT_EQ(out.tag, 22);
  EXPECT_TRUE(out.flags & PacketRec::FLAG_TRIGGER);
  EXPECT_FALSE(c->Pop(&out, 0));
  EXPECT_EQ(p.tag, 33);
  mux.RemoveFilter(&f1);
  mux.RemoveFilter(&f2);
  mux.RemoveFilter(&tagOnly);
}

TEST_F(MuxTest, InvertedFilterActsOnNonMatching) {
  auto c = Client(CLIENT_RX | CLIENT_LOOP);
  Filter f;
  f.mdir = true;
  f.mdir_val = 1;
  f.pass_match = false;  // acts on every received packet and no looped-back one
  f.dest = c.get();
  mux.AddFilter(&f);
  ASSERT_EQ(mux.Subscribe(c.get()), 0);
  std::vector<uint8_t> b = Bytes({1});
  PacketRec rx = Borrowed(b, 0), lo = Borrowed(b, 1);
  mux.Dispatch(&rx, 1);
  mux.Dispatch(&lo, 1);
  EXPECT_EQ(c->GetCount(), 1);
  mux.RemoveFilter(&f);
}

TEST_F(MuxTest, FailedStartUndoesEverythingAndReports) {
  MemoryIface a("first"), b("second"), c("third");
  b.openResult = -2;
  for (MemoryIface* i : {&a, &b, &c}) mux.AddRemoveIface(i, true);
  auto client = Client(CLIENT_RX);
  EXPECT_EQ(mux.Subscribe(client.get()), -2);
  EXPECT_EQ(a.opens, 1);
  EXPECT_EQ(a.closes, 1);
  EXPECT_FALSE(a.open);
  EXPECT_EQ(b.opens, 1);
  EXPECT_EQ(b.closes, 0);  // the interface that failed is not closed
  EXPECT_EQ(c.opens, 0);
  EXPECT_FALSE(mux.FindClient(client.get(), nullptr));
  EXPECT_FALSE(mux.IsRunning());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "interface second failed..");
  EXPECT_EQ(mux.GetLastError(), "interface second failed..");
  // The list can still change: no client is subscribed.
  EXPECT_EQ(mux.AddRemoveIface(&c, false), 0);
  b.openResult = 0;
  EXPECT_EQ(mux.Subscribe(client.get()), 0);
  EXPECT_EQ(mux.GetLastError(), "");
  mux.Unsubscribe(client.get());
  mux.AddRemoveIface(&a, false);
  mux.AddRemoveIface(&b, false);
}

TEST_F(MuxTest, SubscribeWithoutInterfacesAndTwice) {
  auto c = Client(CLIENT_RX);
  EXPECT_EQ(mux.GetMaxPacketSize(), 1);
  EXPECT_EQ(mux.Subscribe(c.get()), 0);
  EXPECT_EQ(mux.Subscribe(c.get()), 0);
  int index = -1;
  EXPECT_TRUE(mux.FindClient(c.get(), &index));
  EXPECT_EQ(index, 0);
  auto other = Client(CLIENT_RX);
  mux.Unsubscribe(other.get());  // not subscribed: nothing
  EXPECT_TRUE(mux.IsRunning());
  mux.Unsubscribe(c.get());
  EXPECT_FALSE(mux.IsRunning());
}

TEST_F(MuxTest, InterfaceListChangesOnlyWhileStopped) {
  MemoryIface a("A", 100), b("B", 300);
  EXPECT_EQ(mux.AddRemoveIface(&a, true), 0);
  EXPECT_EQ(mux.AddRemoveIface(&a, true), -1);
  EXPECT_EQ(mux.AddRemoveIface(&b, false), -1);
  EXPECT_EQ(mux.AddRemoveIface(&b, true), 0);
  EXPECT_EQ(mux.GetMaxPacketSize(), 300);
  auto c = Client(CLIENT_RX);
  ASSERT_EQ(mux.Subscribe(c.get()), 0);
  EXPECT_EQ(mux.AddRemoveIface(&b, false), -1);
  mux.Unsubscribe(c.get());
  EXPECT_EQ(mux.AddRemoveIface(&b, false), 0);
  EXPECT_EQ(mux.GetMaxPacketSize(), 100);
  mux.AddRemoveIface(&a, false);
  EXPECT_EQ(mux.GetMaxPacketSize(), 1);
}

TEST_F(MuxTest, ReaderDispatchesAndCountsReadsNotPackets) {
  MemoryIface a("A", 16, 100);
  for (int i = 0; i < 100; ++i) a.Inject(Bytes({i, 0xEE}), static_cast<uint64_t>(i));
  mux.AddRemoveIface(&a, true);
  auto c = Client(CLIENT_RX, 256);
  Filter all;
  all.dest = c.get();
  mux.AddFilter(&all);
  ASSERT_EQ(mux.Subscribe(c.get()), 0);
  ASSERT_TRUE(WaitFor([&] { return c->GetCount() == 100; }));
  EXPECT_EQ(mux.GetRxOk(), 1u);  // one read delivered all 100
  EXPECT_EQ(mux.GetRxBad(), 0u);
  PacketRec out;
  ASSERT_TRUE(c->Pop(&out, 0));
  EXPECT_EQ(out.len, 2);
  EXPECT_EQ(out.ifaceIndex, 0);
  EXPECT_EQ(out.direction, 0);
  EXPECT_EQ(out.timestamp, 0u);
  mux.Unsubscribe(c.get());
  EXPECT_FALSE(a.open);
  EXPECT_GE(a.aborts, 1);
  mux.RemoveFilter(&all);
  mux.AddRemoveIface(&a, false);
}

TEST_F(MuxTest, FailingReadsAreCountedWithoutSpinning) {
  MemoryIface a("A");
  a.FailReads(-120);
  mux.AddRemoveIface(&a, true);
  auto c = Client(CLIENT_RX);
  ASSERT_EQ(mux.Subscribe(c.get()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int reads = a.reads.load();
  mux.Unsubscribe(c.get());
  EXPECT_GT(mux.GetRxBad(), 5u);
  EXPECT_EQ(mux.GetRxOk(), 0u);
  // Backing off to a few milliseconds between failed reads: tens of reads in
  // 300 ms, not the millions of a spinning loop.
  EXPECT_LT(reads, 1000);
  mux.AddRemoveIface(&a, false);
}

TEST_F(MuxTest, LastUnsubscribeAbortsABlockedRead) {
  MemoryIface a("A");
  a.readTimeoutMs = 10000;
  mux.AddRemoveIface(&a, true);
  auto c = Client(CLIENT_RX);
  ASSERT_EQ(mux.Subscribe(c.get()), 0);
  ASSERT_TRUE(WaitFor([&] { return a.reads.load() >= 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the reader is inside Read
  const auto t0 = Clock::now();
  mux.Unsubscribe(c.get());
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
  EXPECT_LT(took, 2000);  // far below the driver's 10 s receive time-out
  EXPECT_EQ(a.closes, 1);
  mux.AddRemoveIface(&a, false);
}

TEST_F(MuxTest, AReadCutShortByTheStopIsNoBadRead) {
  // The stop aborts the read in progress; a driver whose Abort closes its
  // device answers that read with an error. It is the stop, not a failure
  // the user should see in the bad-read counter.
  MemoryIface a("A");
  a.readTimeoutMs = 10000;
  a.abortedReadRc = -120;
  mux.AddRemoveIface(&a, true);
  auto c = Client(CLIENT_RX);
  for (int run = 0; run < 3; ++run) {
    const int readsBefore = a.reads.load();
    ASSERT_EQ(mux.Subscribe(c.get()), 0);
    ASSERT_TRUE(WaitFor([&] { return a.reads.load() > readsBefore; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the reader is inside Read
    mux.Unsubscribe(c.get());
  }
  EXPECT_EQ(mux.GetRxBad(), 0u);
  EXPECT_EQ(mux.GetRxOk(), 0u);
  mux.AddRemoveIface(&a, false);
}

TEST_F(MuxTest, ClientDestructionUnsubscribesAndStopsReaders) {
  MemoryIface a("A");
  mux.AddRemoveIface(&a, true);
  {
    auto c = Client(CLIENT_RX);
    ASSERT_EQ(mux.Subscribe(c.get()), 0);
    EXPECT_TRUE(a.open);
  }
  EXPECT_FALSE(mux.IsRunning());
  EXPECT_FALSE(a.open);
  mux.AddRemoveIface(&a, false);
}

TEST_F(MuxTest, ConcurrentSendsAndReadsKeepEveryPacket) {
  // Readers dispatch under rxLock while senders loop back under txLock; both
  // push into the same ring. Run under ThreadSanitizer too.
  MemoryIface a("A", 16, 10);
  mux.AddRemoveIface(&a, true);
  auto c = Client(CLIENT_RX | CLIENT_LOOP | CLIENT_SEND, 4096);
  Filter all;
  all.dest = c.get();
  mux.AddFilter(&all);
  ASSERT_EQ(mux.Subscribe(c.get()), 0);
  std::thread injector([&] {
    for (int i = 0; i < 500; ++i) a.Inject(Bytes({1}));
  });
  std::thread sender([&] {
    const uint8_t b[] = {2};
    for (int i = 0; i < 500; ++i) mux.Send(b, 1, 0);
  });
  injector.join();
  sender.join();
  ASSERT_TRUE(WaitFor([&] { return c->GetCount() == 1000; }));
  mux.Unsubscribe(c.get());
  int received = 0, looped = 0;
  PacketRec out;
  while (c->Pop(&out, 0)) (out.direction == 0 ? received : looped)++;
  EXPECT_EQ(received, 500);
  EXPECT_EQ(looped, 500);
  EXPECT_EQ(c->DroppedCount(), 0u);
  mux.RemoveFilter(&all);
  mux.AddRemoveIface(&a, false);
}

// A consumer that found its ring empty sleeps on the ring's semaphore until
// a push fills the ring: a packet pushed at once and one pushed once it
// sleeps both reach it, and Wake ends the wait.
TEST_F(MuxTest, WaitingConsumerSleepsUntilAPacketComes) {
  auto c = Client(CLIENT_RX);
  for (int pushAfterMs : {0, 50}) {
    SCOPED_TRACE(pushAfterMs);
    bool got = false;
    PacketRec out;
    std::thread consumer([&] { got = c->Pop(&out, 10000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(pushAfterMs));
    std::vector<uint8_t> b = Bytes({42});
    PacketRec p = Borrowed(b);
    c->Push(&p);
    consumer.join();
    ASSERT_TRUE(got);  // a missed wake-up would have ended the wait empty
    EXPECT_EQ(out.data[0], 42);
  }
  for (int wakeAfterMs : {1, 50}) {
    SCOPED_TRACE(wakeAfterMs);
    bool got = true;
    PacketRec out;
    const auto t0 = Clock::now();
    std::thread consumer([&] { got = c->Pop(&out, 10000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(wakeAfterMs));
    c->Wake();
    consumer.join();
    EXPECT_FALSE(got);
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(5));  // not the whole wait
  }
}

// A consumer that lets packets gather (a batch delay) is woken by the first
// packet, then waits for more; a ring that reaches half its capacity, or
// Wake, ends that wait long before the delay (here 60 s) is over, and every
// packet is there, in order.
TEST_F(MuxTest, GatheringConsumerIsWokenAtHalfFullOrByWake) {
  for (const bool byWake : {false, true}) {
    SCOPED_TRACE(byWake ? "Wake" : "half full");
    auto c = Client(CLIENT_RX, 16);
    std::atomic<bool> got{false}, done{false};
    PacketRec out;
    std::thread consumer([&] {
      got = c->Pop(&out, 60000, 60000);
      done = true;
    });
    auto push = [&](int v) {
      std::vector<uint8_t> b = Bytes({v});
      PacketRec p = Borrowed(b);
      c->Push(&p);
    };
    push(1);
    // The consumer is woken by the first packet and gathers (or takes it at
    // once, when the second wait has not begun yet: either way it ends).
    for (int v = 2; v <= (byWake ? 3 : 8); ++v) push(v);
    if (byWake) c->Wake();
    ASSERT_TRUE(WaitFor([&] { return done.load(); }, 30000));
    consumer.join();
    std::vector<int> seen;
    if (got) seen.push_back(out.data[0]);
    while (c->Pop(&out, 0)) seen.push_back(out.data[0]);
    std::vector<int> all;
    for (int v = 1; v <= (byWake ? 3 : 8); ++v) all.push_back(v);
    EXPECT_EQ(seen, all);
  }
}

// Only a subscribed client's ring is fed: a client that a filter names but
// that is not subscribed gets nothing, holds no memory for it and counts no
// loss; one subscribed beside it gets every copy, in filter order.
TEST_F(MuxTest, ClientThatIsNotSubscribedGetsNothing) {
  auto on = Client(CLIENT_RX | CLIENT_LOOP, 4, "on"), off = Client(CLIENT_RX | CLIENT_LOOP, 4, "off");
  Filter toOn1, toOff, toOn2;
  toOn1.dest = toOn2.dest = on.get();
  toOff.dest = off.get();
  toOn1.tag_onpass = toOn2.tag_onpass = true;
  toOn1.tag_onpass_v = 1;
  toOn2.tag_onpass_v = 2;
  mux.AddFilter(&toOn1);
  mux.AddFilter(&toOff);
  mux.AddFilter(&toOn2);
  ASSERT_EQ(mux.Subscribe(on.get()), 0);
  std::vector<uint8_t> big(60000, 0x5A);
  for (int i = 0; i < 100; ++i) {
    PacketRec p = Borrowed(big);
    mux.Dispatch(&p, 1);
  }
  EXPECT_EQ(off->GetCount(), 0);
  EXPECT_EQ(off->DroppedCount(), 0u);
  EXPECT_EQ(off->HeldBytes(), 0u);
  EXPECT_EQ(on->GetCount(), 4);
  PacketRec out;
  ASSERT_TRUE(on->Pop(&out, 0));
  EXPECT_EQ(out.tag, 1);
  ASSERT_TRUE(on->Pop(&out, 0));
  EXPECT_EQ(out.tag, 2);
  mux.Unsubscribe(on.get());
  // Unsubscribed, it is fed no more either.
  const int left = on->GetCount();
  PacketRec p = Borrowed(big);
  mux.Dispatch(&p, 1);
  EXPECT_EQ(on->GetCount(), left);
  mux.RemoveFilter(&toOn1);
  mux.RemoveFilter(&toOff);
  mux.RemoveFilter(&toOn2);
}

// However many slots a ring has and however large its packets, the bytes it
// holds stay within kRingBytes: 65,535-byte packets into 65,536 slots drop
// the oldest once the bytes are full (counted), the newest stay in order,
// and a ring that is cleared, or drained once it is no longer subscribed,
// gives its bytes back.
TEST_F(MuxTest, RingBytesAreBoundedAndGivenBack) {
  for (const bool byClear : {true, false}) {
    SCOPED_TRACE(byClear ? "Clear" : "drained after the stop");
    auto c = Client(CLIENT_RX, 65536);
    Filter all;
    all.dest = c.get();
    mux.AddFilter(&all);
    ASSERT_EQ(mux.Subscribe(c.get()), 0);
    constexpr int kPackets = 1200;  // 78 MB
    std::vector<uint8_t> big(65535);
    for (int i = 0; i < kPackets; ++i) {
      big[0] = static_cast<uint8_t>(i);
      big[65534] = static_cast<uint8_t>(i >> 8);
      PacketRec p = Borrowed(big);
      mux.Dispatch(&p, 1);
      ASSERT_LE(c->HeldBytes(), IfaceClient::kRingBytes);
    }
    const int kept = c->GetCount();
    EXPECT_GT(kept, 0);
    EXPECT_LE(static_cast<size_t>(kept) * 65535, IfaceClient::kRingBytes);
    EXPECT_EQ(c->DroppedCount(), static_cast<uint64_t>(kPackets - kept));
    PacketRec out;
    ASSERT_TRUE(c->Pop(&out, 0));
    const int first = kPackets - kept;
    EXPECT_EQ(out.data[0], static_cast<uint8_t>(first));
    EXPECT_EQ(out.data[65534], static_cast<uint8_t>(first >> 8));
    if (byClear) {
      c->Clear();
    } else {
      mux.Unsubscribe(c.get());
      EXPECT_GT(c->HeldBytes(), IfaceClient::kRingBytesKept);  // the backlog is still there
      int n = 1;
      while (c->Pop(&out, 0)) {
        EXPECT_EQ(out.data[0], static_cast<uint8_t>(first + n));
        ++n;
      }
      EXPECT_EQ(n, kept);
    }
    EXPECT_LE(c->HeldBytes(), IfaceClient::kRingBytesKept);
    mux.Unsubscribe(c.get());
    mux.RemoveFilter(&all);
  }
}

}  // namespace
