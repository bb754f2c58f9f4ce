// PacketRing: the capture arrays, the display ring and the swap between
// them; run under AddressSanitizer, a packet destroyed twice, used after it
// was dropped or never destroyed fails the test.
#include "app/sniffer/packet_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

SniffedPacket* Numbered(uint32_t n) {
  const uint8_t byte = static_cast<uint8_t>(n);
  return NewSniffedPacket("M", 0, 1000 + n, n, &byte, 1);
}

std::vector<uint32_t> Numbers(const RingView& v) {
  std::vector<uint32_t> out;
  for (int r = 0; r < v.count; ++r) out.push_back(v.At(r)->sequence);
  return out;
}

std::vector<uint32_t> Range(uint32_t first, uint32_t last) {
  std::vector<uint32_t> out;
  for (uint32_t n = first; n <= last; ++n) out.push_back(n);
  return out;
}

TEST(PacketRing, CollectsOldestFirstAndKeepsTheNewestCapacity) {
  struct Case {
    const char* name;
    int capacity;
    std::vector<int> pushesPerCollect;  // packets pushed before each Collect
    std::vector<uint32_t> shown;        // the display ring after the last Collect
    int start;                          // its index of the oldest packet
  } cases[] = {
      {"within capacity", 8, {3}, Range(1, 3), 0},
      {"capture array wrapped", 4, {6}, Range(3, 6), 0},
      {"exactly full", 4, {4}, Range(1, 4), 0},
      {"display wrapped over two collects", 4, {3, 3}, Range(3, 6), 2},
      {"no packet between collects", 4, {3, 0}, Range(1, 3), 0},
      {"wrapped twice over", 3, {7, 5}, Range(10, 12), 0},
      {"capacity one", 1, {2, 1}, Range(3, 3), 0},
  };
  for (const Case& c : cases) {
    PacketRing ring;
    ASSERT_TRUE(ring.SetCapacity(c.capacity));
    uint32_t n = 0;
    RingView v;
    for (int pushes : c.pushesPerCollect) {
      for (int i = 0; i < pushes; ++i) ring.Push(Numbered(++n));
      v = ring.Collect();
      EXPECT_EQ(ring.CapturedCount(), 0) << c.name;
    }
    EXPECT_EQ(Numbers(v), c.shown) << c.name;
    EXPECT_EQ(v.start, c.start) << c.name;
    EXPECT_EQ(v.capacity, c.capacity) << c.name;
  }
}

// Buffer size 200 and 1000 packets in the first second: the refresh sees the
// last 200 (801 to 1000), the grid of 30 rows the newest 30 of them.
TEST(PacketRing, ThousandPacketsIntoTwoHundred) {
  PacketRing ring;
  ring.SetCapacity(200);
  for (uint32_t n = 1; n <= 1000; ++n) ring.Push(Numbered(n));
  EXPECT_EQ(ring.CapturedCount(), 200);
  const RingView all = ring.Collect();
  EXPECT_EQ(Numbers(all), Range(801, 1000));
  EXPECT_EQ(Numbers(all.Newest(30)), Range(971, 1000));
  // Another 50: the display ring wraps and Newest follows the wrap.
  for (uint32_t n = 1001; n <= 1050; ++n) ring.Push(Numbered(n));
  const RingView next = ring.Collect();
  EXPECT_EQ(Numbers(next), Range(851, 1050));
  EXPECT_EQ(Numbers(next.Newest(60)), Range(991, 1050));
}

TEST(RingView, Newest) {
  PacketRing ring;
  ring.SetCapacity(5);
  for (uint32_t n = 1; n <= 7; ++n) ring.Push(Numbered(n));
  const RingView v = ring.Collect();  // 3..7
  const struct {
    int rows;
    std::vector<uint32_t> shown;
  } cases[] = {{2, {6, 7}}, {5, Range(3, 7)}, {9, Range(3, 7)}, {0, {}}, {-3, {}}};
  for (const auto& c : cases) EXPECT_EQ(Numbers(v.Newest(c.rows)), c.shown) << c.rows;
}

TEST(PacketRing, ClearAndSetCapacityEmptyTheRing) {
  PacketRing ring;
  EXPECT_EQ(ring.Capacity(), 1);
  ring.SetCapacity(4);
  for (uint32_t n = 1; n <= 3; ++n) ring.Push(Numbered(n));
  ring.Collect();
  ring.Push(Numbered(4));
  ring.Clear();
  EXPECT_EQ(ring.CapturedCount(), 0);
  EXPECT_EQ(ring.DisplayCount(), 0);
  ring.Push(Numbered(5));
  EXPECT_EQ(Numbers(ring.Collect()), std::vector<uint32_t>{5});

  // The same capacity: emptied, the arrays kept.
  ring.Push(Numbered(6));
  ring.SetCapacity(4);
  EXPECT_EQ(ring.Capacity(), 4);
  EXPECT_EQ(ring.Collect().count, 0);

  // Another capacity, also with packets in both rings; below 1 counts as 1.
  ring.Push(Numbered(7));
  ring.Collect();
  ring.Push(Numbered(8));
  ring.SetCapacity(0);
  EXPECT_EQ(ring.Capacity(), 1);
  EXPECT_EQ(ring.Collect().count, 0);
  ring.Push(Numbered(9));
  ring.Push(Numbered(10));
  EXPECT_EQ(Numbers(ring.Collect()), std::vector<uint32_t>{10});
  ring.Push(nullptr);  // a packet that could not be made is ignored
  EXPECT_EQ(ring.CapturedCount(), 0);
}

// A producer pushes while the GUI side collects again and again: with rings
// larger than the whole run nothing is lost, nothing is shown twice and the
// order holds across every swap.
TEST(PacketRing, PushWhileCollectingLosesNothing) {
  constexpr uint32_t kPackets = 50000;
  PacketRing ring;
  ring.SetCapacity(1 << 16);
  std::atomic<bool> done{false};
  std::thread producer([&] {
    for (uint32_t n = 1; n <= kPackets; ++n) ring.Push(Numbered(n));
    done = true;
  });
  int collects = 0;
  while (!done.load()) {
    ring.Collect();
    ++collects;
    std::this_thread::yield();
  }
  producer.join();
  const RingView v = ring.Collect();
  EXPECT_EQ(Numbers(v), Range(1, kPackets));
  EXPECT_GT(collects, 1);
}

}  // namespace
