// The CAN adapter layer on the user-space bus: several endpoints in one
// process, exchanging real frames over local sockets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/can_userbus.h"
#include "platform/clock.h"
#include "platform/ntcan.h"

using namespace vemo::platform;

namespace {

// Runs several endpoints in one process against the user-space bus, mainly through the handle
// calls (canOpen, canWrite, canReadT), and through UserBusPort directly where a test needs overrun
// counts, slots or peer counts. Endpoints join a bus by name, enable the identifiers they want,
// and only then does another endpoint send; reads poll because delivery is asynchronous. Bus()
// builds a fresh name from the process id and a counter, so tests in this process and parallel
// runs do not hear each other.
std::string Bus() {
  static int n = 0;
  return "user:ub" + std::to_string(getpid()) + "-" + std::to_string(n++);
}

// Owns one open handle and closes it on destruction. Do not copy it, or the same handle is closed
// twice; a test that closes the handle itself must set h to 0 afterwards.
struct Endpoint {
  CanHandle h = 0;
  // The receive time-out comes before the transmit time-out here, while canOpen takes them the
  // other way round. A failed open is recorded with EXPECT, since the ASSERT macros return and
  // cannot be used in a constructor.
  Endpoint(const std::string& bus, int net = 0, int rxQueue = 4096, int rxTimeout = 100, int txTimeout = 100) {
    EXPECT_EQ(CAN_OK, canOpen(net, 0, 16383, rxQueue, txTimeout, rxTimeout, &h, bus)) << canLastError();
    EXPECT_NE(0, h);
  }
  ~Endpoint() {
    if (h != 0) canClose(h);
  }
  void EnableRange(int lo, int hi) {
    for (int id = lo; id <= hi; ++id) canIdAdd(h, id);
  }
  // A dlc of 0xFF means "take the length from data". Remote frames pass it explicitly because they
  // carry no bytes: rtr with dlc 3 and empty data gives len = CAN_LEN_RTR | 3.
  int Send(int32_t id, std::vector<uint8_t> data, bool rtr = false, uint8_t dlc = 0xFF) {
    CanTxRecord t{};
    t.id = id;
    t.len = static_cast<uint8_t>((dlc == 0xFF ? data.size() : dlc) | (rtr ? CAN_LEN_RTR : 0));
    // The copy is capped at the record's 8 bytes, but the length above is not. An empty vector may
    // have a null data(), so it is skipped.
    if (!data.empty()) std::memcpy(t.data, data.data(), std::min<size_t>(data.size(), 8));
    int32_t one = 1;
    return canWrite(h, &t, &one, nullptr);
  }
  // Collects until expected records are in or maxMs has passed. One read takes up to 100 records,
  // so the result can exceed expected, and the last read can run past the deadline by one receive
  // time-out. Time-outs and overruns are swallowed, so tests that care about return codes call
  // canReadT themselves.
  std::vector<CanRxRecord> ReadAll(int expected, int maxMs = 2000) {
    std::vector<CanRxRecord> out;
    const uint64_t end = TickCountMs() + static_cast<uint64_t>(maxMs);
    while (static_cast<int>(out.size()) < expected && TickCountMs() < end) {
      CanRxRecord recs[100];
      int32_t n = 100;
      if (canReadT(h, recs, &n, nullptr) == CAN_OK) out.insert(out.end(), recs, recs + n);
    }
    return out;
  }
};

TEST(CanUserBus, DataAndRemoteFramesWith11And29BitIdsReachThePeerButNotTheSender) {
  const std::string bus = Bus();
  Endpoint a(bus), b(bus);
  a.EnableRange(0x123, 0x123);
  b.EnableRange(0x123, 0x123);
  // The bare flag enables 29-bit frames as a group: 0x1ABCDEF and 0 both arrive below without
  // being added one by one.
  canIdAdd(a.h, CAN_ID_29BIT);
  canIdAdd(b.h, CAN_ID_29BIT);

  // The two clock readings bracket the sends, not the reads, so the checks below require
  // timestamps taken when a frame is sent, on the PerfMicroseconds clock.
  const uint64_t t0 = PerfMicroseconds();
  ASSERT_EQ(CAN_OK, a.Send(0x123, {1, 2}));
  ASSERT_EQ(CAN_OK, a.Send(CAN_ID_29BIT | 0x1ABCDEF, {}, true, 3));
  ASSERT_EQ(CAN_OK, a.Send(CAN_ID_29BIT | 0, {9, 8, 7, 6, 5, 4, 3, 2}));
  const uint64_t t1 = PerfMicroseconds();

  auto got = b.ReadAll(3);
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ(0x123, got[0].id);
  EXPECT_EQ(2, got[0].len);
  EXPECT_EQ(1, got[0].data[0]);
  EXPECT_EQ(2, got[0].data[1]);
  EXPECT_EQ(CAN_ID_29BIT | 0x1ABCDEF, got[1].id);
  EXPECT_EQ(CAN_LEN_RTR | 3, got[1].len);
  EXPECT_EQ(CAN_ID_29BIT, got[2].id);
  EXPECT_EQ(8, got[2].len);
  EXPECT_EQ(2, got[2].data[7]);
  for (const auto& r : got) {
    EXPECT_GE(r.timestamp, t0);
    EXPECT_LE(r.timestamp, t1);
  }
  EXPECT_LE(got[0].timestamp, got[1].timestamp);

  // No echo: the sender sees none of its own frames.
  CanRxRecord rec[4];
  // The sender has enabled both 0x123 and 29-bit frames, so its silence cannot come from its own
  // filter.
  int32_t n = 4;
  EXPECT_EQ(CAN_ERR_RX_TIMEOUT, canReadT(a.h, rec, &n, nullptr));
  EXPECT_EQ(0, n);
  // ...but frames the other way.
  ASSERT_EQ(CAN_OK, b.Send(0x123, {0xAA}));
  auto back = a.ReadAll(1);
  ASSERT_EQ(1u, back.size());
  EXPECT_EQ(0xAA, back[0].data[0]);
}

TEST(CanUserBus, OnlyEnabledIdentifiersArrive) {
  const std::string bus = Bus();
  Endpoint a(bus), b(bus);
  b.EnableRange(0x100, 0x1FF);
  // 0x0FF and 0x200 sit just outside the enabled range, 0x100 and 0x1FF on its edges.
  for (int32_t id : {0x0FF, 0x100, 0x17F, 0x1FF, 0x200, 0x7FF}) ASSERT_EQ(CAN_OK, a.Send(id, {1}));
  // As a bare number 0x150 lies inside the range; only the 29-bit flag keeps it out.
  ASSERT_EQ(CAN_OK, a.Send(CAN_ID_29BIT | 0x150, {1}));  // 29-bit frames not enabled
  ASSERT_EQ(CAN_OK, a.Send(0x7FF, {1}));
  auto got = b.ReadAll(3, 400);
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ(0x100, got[0].id);
  EXPECT_EQ(0x17F, got[1].id);
  EXPECT_EQ(0x1FF, got[2].id);
}

TEST(CanUserBus, NetsBusesAndBitRatesAreSeparate) {
  const std::string bus = Bus();
  Endpoint a(bus, 0), otherNet(bus, 1), otherBus(Bus(), 0), slow(bus, 0), same(bus, 0);
  for (Endpoint* e : {&otherNet, &otherBus, &slow, &same}) e->EnableRange(0x10, 0x10);
  ASSERT_EQ(CAN_OK, canSetBaudrate(slow.h, 2));  // 500 kbit/s against the others' 1000
  ASSERT_EQ(CAN_OK, a.Send(0x10, {5}));
  // Reading the matching endpoint first proves the frame was delivered, so the silences that
  // follow mean separation rather than delay.
  EXPECT_EQ(1u, same.ReadAll(1).size());
  EXPECT_TRUE(otherNet.ReadAll(1, 150).empty());
  EXPECT_TRUE(otherBus.ReadAll(1, 150).empty());
  EXPECT_TRUE(slow.ReadAll(1, 150).empty());
  EXPECT_EQ(CAN_ERR_NOT_SUPPORTED, canSetBaudrate(a.h, 3));
}

TEST(CanUserBus, ReadDeliversAtMostTheRecordsOfferedInOrder) {
  const std::string bus = Bus();
  Endpoint a(bus), b(bus);
  b.EnableRange(0, 0x7FF);
  std::vector<CanTxRecord> batch(250);
  for (int i = 0; i < 250; ++i) {
    // The identifier doubles as the sequence number, which shows order and gaps; 0 to 249 all fit
    // the enabled 11-bit range.
    batch[static_cast<size_t>(i)] = CanTxRecord{i, 2, {}, {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)}};
  }
  // On entry the count of records offered, on return the count accepted.
  int32_t n = 250;
  ASSERT_EQ(CAN_OK, canWrite(a.h, batch.data(), &n, nullptr));
  ASSERT_EQ(250, n);
  // Lets the whole batch reach the queue, so that the first read can fill all 100 records it
  // offers.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  int next = 0;
  std::vector<int> sizes;
  while (next < 250) {
    CanRxRecord recs[100];
    // Set again on each pass, because the read overwrites it with the number delivered.
    int32_t count = 100;
    ASSERT_EQ(CAN_OK, canReadT(b.h, recs, &count, nullptr));
    sizes.push_back(count);
    for (int i = 0; i < count; ++i, ++next) ASSERT_EQ(next, recs[i].id);
  }
  EXPECT_LE(*std::max_element(sizes.begin(), sizes.end()), 100);
  EXPECT_EQ(100, sizes[0]);
}

TEST(CanUserBus, QuietBusTimesOutAfterTheReceiveTimeOut) {
  const std::string bus = Bus();
  Endpoint a(bus, 0, 4096, 100);
  a.EnableRange(0, 0x7FF);
  CanRxRecord rec[10];
  int32_t n = 10;
  const uint64_t t0 = TickCountMs();
  EXPECT_EQ(CAN_ERR_RX_TIMEOUT, canReadT(a.h, rec, &n, nullptr));
  const uint64_t ms = TickCountMs() - t0;
  // Slightly under the 100 ms asked for, to allow for rounding in the millisecond clock.
  EXPECT_GE(ms, 95u);
  EXPECT_LT(ms, 1000u);
}

TEST(CanUserBus, CloseWakesABlockedReadAtOnce) {
  const std::string bus = Bus();
  // With a 10 s receive time-out, a return within 100 ms of the close can only come from the
  // close.
  Endpoint a(bus, 0, 4096, 10000);
  std::atomic<int> rc{-1};
  std::atomic<uint64_t> returnedAt{0};
  std::thread reader([&] {
    CanRxRecord rec[10];
    int32_t n = 10;
    rc = canReadT(a.h, rec, &n, nullptr);
    returnedAt = TickCountMs();
  });
  // Gives the reader time to block inside canReadT before the handle is closed.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const uint64_t closedAt = TickCountMs();
  EXPECT_EQ(CAN_OK, canClose(a.h));
  reader.join();
  EXPECT_EQ(CAN_ERR_ABORTED, rc.load());
  // The subtraction is unsigned: a read that returned before the close would wrap to a huge value
  // and fail here too.
  EXPECT_LT(returnedAt.load() - closedAt, 100u);
  // The handle is gone for every later call.
  uint64_t ts = 0;
  EXPECT_EQ(CAN_ERR_INVALID_HANDLE, canIoctl(a.h, CAN_IOCTL_TIMESTAMP, &ts));
  EXPECT_EQ(CAN_ERR_INVALID_HANDLE, canClose(a.h));
  // Keeps the destructor from closing the handle again.
  a.h = 0;
}

TEST(CanUserBus, IoctlsGiveMicrosecondClockAndFlushDiscards) {
  const std::string bus = Bus();
  Endpoint a(bus), b(bus);
  b.EnableRange(1, 1);
  uint64_t freq = 0, ts = 0;
  ASSERT_EQ(CAN_OK, canIoctl(a.h, CAN_IOCTL_TIMESTAMP_FREQ, &freq));
  EXPECT_EQ(1000000u, freq);
  const uint64_t before = PerfMicroseconds();
  ASSERT_EQ(CAN_OK, canIoctl(a.h, CAN_IOCTL_TIMESTAMP, &ts));
  EXPECT_GE(ts, before);
  EXPECT_LE(ts, PerfMicroseconds());
  EXPECT_EQ(CAN_ERR_NOT_SUPPORTED, canIoctl(a.h, 99, &ts));

  ASSERT_EQ(CAN_OK, a.Send(1, {1}));
  ASSERT_EQ(CAN_OK, a.Send(1, {2}));
  // Both frames must be in b's queue before the flush; one arriving later would survive it and be
  // read in place of frame 3.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(CAN_OK, canIoctl(b.h, CAN_IOCTL_FLUSH_RX, nullptr));
  ASSERT_EQ(CAN_OK, a.Send(1, {3}));
  auto got = b.ReadAll(1);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(3, got[0].data[0]);
  EXPECT_TRUE(b.ReadAll(1, 150).empty());
}

TEST(CanUserBus, EndpointsComeAndGo) {
  const std::string bus = Bus();
  auto a = std::make_unique<Endpoint>(bus);
  Endpoint b(bus);
  b.EnableRange(7, 7);
  a.reset();  // a leaves the bus
  ASSERT_EQ(CAN_OK, b.Send(7, {1}));  // nobody listens: the frame is simply on the bus
  std::vector<std::unique_ptr<Endpoint>> more;
  for (int i = 0; i < 4; ++i) {
    more.push_back(std::make_unique<Endpoint>(bus));
    more.back()->EnableRange(7, 7);
  }
  // The new endpoints joined after frame 1, so the first frame each reads must be 2.
  ASSERT_EQ(CAN_OK, b.Send(7, {2}));
  for (auto& e : more) {
    auto got = e->ReadAll(1);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(2, got[0].data[0]);
  }
  // A late joiner hears the others, and they hear it.
  Endpoint late(bus);
  late.EnableRange(7, 7);
  ASSERT_EQ(CAN_OK, more[0]->Send(7, {3}));
  EXPECT_EQ(1u, late.ReadAll(1).size());
  ASSERT_EQ(CAN_OK, late.Send(7, {4}));
  // These are frames 3 and 4; b's own frames 1 and 2 are not echoed to it.
  EXPECT_EQ(2u, b.ReadAll(2).size());  // b hears both
}

// An endpoint that does not read keeps what its queue holds and loses the
// rest, counted as overruns, as an adapter's receive FIFO does: it neither
// slows down the senders nor costs any other endpoint a frame.
TEST(CanUserBus, AFullQueueDropsAndCountsWithoutDelayingSendersOrOthers) {
  const std::string bus = Bus();
  Endpoint sender(bus, 0, 4096, 100, 100), reader(bus);
  std::unique_ptr<CanPort> port;
  std::string err;
  // Open takes the bare name, so substr(5) strips the "user:" prefix. The port is opened directly
  // because Overruns() belongs to UserBusPort, and its queue holds only 64 frames.
  ASSERT_EQ(CAN_OK, UserBusPort::Open(bus.substr(5), 0, 64, &port, &err)) << err;
  auto* stalled = static_cast<UserBusPort*>(port.get());
  for (int id = 0; id <= 0x7FF; ++id) stalled->EnableId(id);
  reader.EnableRange(0, 0x7FF);
  constexpr int kFrames = 20000;
  std::atomic<int> received{0}, overrunReports{0};
  std::atomic<bool> inOrder{true};
  std::thread consumer([&] {
    int expect = 0;
    // Bounds the consumer's wait, so lost frames end in a failed count rather than an endless
    // loop.
    const uint64_t end = TickCountMs() + 20000;
    while (expect < kFrames && TickCountMs() < end) {
      CanRxRecord recs[100];
      int32_t n = 100;
      const int rc = canReadT(reader.h, recs, &n, nullptr);
      if (rc == CAN_ERR_OVERRUN) ++overrunReports;
      if (rc != CAN_OK) continue;
      for (int i = 0; i < n; ++i, ++expect)
        if (recs[i].data[0] != static_cast<uint8_t>(expect)) inOrder = false;
      // Publishes progress to the sending loop, which paces itself by it.
      received = expect;
    }
  });
  // The reader is kept within its queue, the stalled endpoint is not.
  // A send that waited for the stalled endpoint would wait out its 100 ms
  // transmit time-out, and every send after the stalled queue filled would:
  // the median of the sends tells that apart from a busy machine's delays.
  std::vector<uint64_t> sendUs;
  CanTxRecord batch[50];
  // A batch of 50 starts only when fewer than 2000 frames are outstanding, so at most 2050 can
  // wait, well inside the reader's queue of 4096.
  for (int sent = 0; sent < kFrames; sent += 50) {
    while (sent - received.load() >= 2000) std::this_thread::yield();
    // The payload is the low byte of the frame number, so frame 300 carries 44; the consumer
    // compares modulo 256 in the same way.
    for (int i = 0; i < 50; ++i) batch[i] = CanTxRecord{0x55, 1, {}, {static_cast<uint8_t>(sent + i)}};
    int32_t n = 50;
    const uint64_t t0 = PerfMicroseconds();
    ASSERT_EQ(CAN_OK, canWrite(sender.h, batch, &n, nullptr));
    sendUs.push_back(PerfMicroseconds() - t0);
  }
  consumer.join();
  EXPECT_EQ(kFrames, received.load());
  EXPECT_TRUE(inOrder.load());
  EXPECT_EQ(0, overrunReports.load());
  std::sort(sendUs.begin(), sendUs.end());
  // 20000 frames in batches of 50 give 400 samples. The limit of 20 ms lies well below the 100 ms
  // a blocked send would take.
  EXPECT_LT(sendUs[sendUs.size() / 2], 20000u) << "sends waited for the stalled endpoint";

  // A frame the stalled endpoint does not take carries any count of frames
  // the sender could not hand over at all.
  ASSERT_EQ(CAN_OK, sender.Send(CAN_ID_29BIT | 1, {}));
  const uint64_t end = TickCountMs() + 3000;
  while (stalled->Overruns() < kFrames - 64 && TickCountMs() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // 20000 sent less 64 kept is 19936. The 29-bit frame is not enabled here, so it adds nothing to
  // the count.
  EXPECT_EQ(static_cast<uint64_t>(kFrames - 64), stalled->Overruns());
  // The read after the loss reports it, once; the first 64 frames follow.
  CanRxRecord recs[100];
  int32_t n = 100;
  EXPECT_EQ(CAN_ERR_OVERRUN, stalled->Read(recs, &n, 100));
  // The overrun report delivers no records and sets n to 0, so n must be set again before the next
  // read.
  EXPECT_EQ(0, n);
  n = 100;
  ASSERT_EQ(CAN_OK, stalled->Read(recs, &n, 100));
  ASSERT_EQ(64, n);
  // Payloads 0 to 63 show that a full queue keeps the oldest frames and drops the newcomers.
  for (int i = 0; i < n; ++i) EXPECT_EQ(static_cast<uint8_t>(i), recs[i].data[0]);
  n = 100;
  EXPECT_EQ(CAN_ERR_RX_TIMEOUT, stalled->Read(recs, &n, 50));
  // With room again, frames arrive without a further report.
  ASSERT_EQ(CAN_OK, sender.Send(0x56, {7}));
  n = 100;
  ASSERT_EQ(CAN_OK, stalled->Read(recs, &n, 1000));
  ASSERT_EQ(1, n);
  EXPECT_EQ(0x56, recs[0].id);
}

// A receive queue holds exactly the frames it was opened for.
TEST(CanUserBus, TheQueueHoldsItsSizeAndNoMore) {
  const std::string bus = Bus();
  Endpoint sender(bus);
  for (int size : {1, 8, 100}) {
    std::unique_ptr<CanPort> port;
    std::string err;
    ASSERT_EQ(CAN_OK, UserBusPort::Open(bus.substr(5), 0, size, &port, &err)) << err;
    port->EnableId(0x10);
    std::vector<CanTxRecord> batch(300, CanTxRecord{0x10, 1, {}, {}});
    for (int i = 0; i < 300; ++i) batch[static_cast<size_t>(i)].data[0] = static_cast<uint8_t>(i);
    int32_t n = 300;
    ASSERT_EQ(CAN_OK, canWrite(sender.h, batch.data(), &n, nullptr));
    auto* p = static_cast<UserBusPort*>(port.get());
    const uint64_t end = TickCountMs() + 2000;
    while (p->Overruns() < static_cast<uint64_t>(300 - size) && TickCountMs() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // For a size of 8, 292 of the 300 frames must be counted as lost.
    EXPECT_EQ(static_cast<uint64_t>(300 - size), p->Overruns()) << size;
    std::vector<CanRxRecord> recs(400);
    n = 400;
    EXPECT_EQ(CAN_ERR_OVERRUN, port->Read(recs.data(), &n, 100)) << size;
    n = 400;
    ASSERT_EQ(CAN_OK, port->Read(recs.data(), &n, 100)) << size;
    // The buffer has room for 400 records, more than were sent, so the queue alone limits this
    // count.
    EXPECT_EQ(size, n);
    EXPECT_EQ(0, recs[0].data[0]);
  }
}

TEST(CanUserBus, BadArgumentsAndDevices) {
  // Starts non-zero so that the check below shows a failed open clearing the handle.
  CanHandle h = 123;
  EXPECT_EQ(CAN_ERR_INVALID_PARAMETER, canOpen(0, 0, 10, 10, 100, 100, &h, "user:bad name"));
  EXPECT_EQ(0, h);
  EXPECT_EQ(CAN_ERR_INVALID_PARAMETER, canOpen(-1, 0, 10, 10, 100, 100, &h, "user"));
  EXPECT_EQ(CAN_ERR_INVALID_HANDLE, canIdAdd(0, 5));
  const std::string bus = Bus();
  Endpoint a(bus);
  // 0x800 is one past the largest 11-bit identifier, 0x7FF, and does not carry the 29-bit flag.
  EXPECT_EQ(CAN_ERR_INVALID_PARAMETER, canIdAdd(a.h, 0x800));
  EXPECT_EQ(CAN_ERR_INVALID_PARAMETER, canIdAdd(a.h, -5));
  CanRxRecord r;
  int32_t n = 1;
  int dummy = 0;
  // The handle, record and count are valid, so the refusal comes from the non-null last argument.
  EXPECT_EQ(CAN_ERR_INVALID_PARAMETER, canReadT(a.h, &r, &n, &dummy));
}

TEST(CanUserBus, EndpointsOfOneBusArePairedOnce) {
  const std::string name = "pair" + std::to_string(getpid());
  std::unique_ptr<CanPort> p[3];
  std::string err;
  for (auto& port : p) ASSERT_EQ(CAN_OK, UserBusPort::Open(name, 0, 256, &port, &err)) << err;
  // Each of three endpoints must count exactly two peers; a pair connected from both sides and
  // counted twice would give more.
  for (auto& port : p) EXPECT_EQ(2, static_cast<UserBusPort*>(port.get())->PeerCount());
  p[1].reset();
  // Gives p[0] time to notice that its peer has left.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(1, static_cast<UserBusPort*>(p[0].get())->PeerCount());
  // The freed slot is taken again by the next endpoint.
  ASSERT_EQ(CAN_OK, UserBusPort::Open(name, 0, 256, &p[1], &err));
  // p[0] and p[2] keep their slots, so the newcomer gets slot 1 back rather than a new number.
  EXPECT_EQ(1, static_cast<UserBusPort*>(p[1].get())->Slot());
  EXPECT_EQ(2, static_cast<UserBusPort*>(p[0].get())->PeerCount());
}

}  // namespace
