#include "display/graph/sample_history.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::vector<SampleEntry> Walk(SampleHistory& s) {
  std::vector<SampleEntry> out;
  s.Rewind();
  SampleEntry e;
  while (s.Next(&e)) out.push_back(e);
  return out;
}

TEST(SampleHistory, NewStoreIsEmpty) {
  SampleHistory s(1000);
  EXPECT_EQ(s.BlockCount(), 4);
  EXPECT_EQ(s.Span(), 0u);
  EXPECT_EQ(s.LastTs(), 0u);
  EXPECT_TRUE(Walk(s).empty());
}

TEST(SampleHistory, AbsoluteTimestampsOverwriteTheOldestBlock) {
  SampleHistory s(1000);
  for (uint64_t ts = 1; ts <= 4 * 2048; ++ts) s.Add(0, ts, static_cast<int32_t>(ts));
  EXPECT_EQ(s.BlockCount(), 4);
  EXPECT_EQ(s.Size(), 4u * 2048);
  EXPECT_EQ(s.FirstTs(), 1u);
  for (uint64_t ts = 4 * 2048 + 1; ts <= 40000; ++ts) {
    s.Add(0, ts, static_cast<int32_t>(ts));
    ASSERT_EQ(s.BlockCount(), 4);
    ASSERT_GE(s.Span(), 999u);
  }
  const auto all = Walk(s);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().timestamp, 40000u);
  for (size_t i = 1; i < all.size(); ++i) ASSERT_EQ(all[i].timestamp, all[i - 1].timestamp + 1);
  EXPECT_GE(all.back().timestamp - all.front().timestamp, 1000u);
}

TEST(SampleHistory, RelativeSweepGrowsToHoldTheWholeSweep) {
  SampleHistory s(50000);
  for (uint64_t ts = 0; ts < 50000; ++ts) {
    s.Add(static_cast<int>(ts % 3), ts, static_cast<int32_t>(ts));
    // Empty blocks read as timestamp 0, inside the window: one new block each
    // time a block fills.
    const int expected = 4 + static_cast<int>(ts / 2048);
    ASSERT_EQ(s.BlockCount(), expected) << ts;
  }
  const auto all = Walk(s);
  ASSERT_EQ(all.size(), 50000u);
  for (size_t i = 0; i < all.size(); ++i) {
    ASSERT_EQ(all[i].timestamp, i);
    ASSERT_EQ(all[i].variable, static_cast<int>(i % 3));
  }
}

TEST(SampleHistory, ShrinksOneBlockAtATimeOnceDataLeavesTheWindow) {
  SampleHistory s(50000);
  uint64_t ts = 0;
  for (; ts < 50000; ++ts) s.Add(0, ts, 0);
  const int grown = s.BlockCount();
  ASSERT_GT(grown, 20);
  s.SetWindow(1000);
  int prev = grown;
  for (; ts < 200000; ++ts) {
    s.Add(0, ts, 0);
    const int now = s.BlockCount();
    ASSERT_GE(now, prev - 1);
    ASSERT_LE(now, prev);
    prev = now;
    if (ts > 51000) {
      ASSERT_GE(s.Span(), 1000u);
    }
  }
  EXPECT_EQ(s.BlockCount(), 4);
}

TEST(SampleHistory, ResetEmptiesAndKeepsWindow) {
  SampleHistory s(7000);
  for (uint64_t ts = 0; ts < 10000; ++ts) s.Add(0, ts, 1);
  s.Reset();
  EXPECT_EQ(s.Window(), 7000u);
  EXPECT_EQ(s.Span(), 0u);
  EXPECT_EQ(s.BlockCount(), 4);
  EXPECT_TRUE(Walk(s).empty());
}

// A store reset after a run behaves as a new one: what the blocks held before
// (late timestamps in the kept blocks) must not steer the growth or the walk.
TEST(SampleHistory, ResetStoreBehavesAsANewOne) {
  struct Case {
    uint64_t window, before, firstTs, after;
  } cases[] = {
      {50000, 20000, 0, 30000},      // a sweep's relative timestamps, starting again at 0
      {1000, 40000, 1000000, 9000},  // absolute timestamps, later than the old ones
      {1000, 40000, 5, 9000},        // absolute timestamps, earlier than the old ones
      {3000, 5000, 0, 1},
  };
  for (const Case& c : cases) {
    SampleHistory used(c.window);
    for (uint64_t ts = 0; ts < c.before; ++ts) used.Add(1, 900000 + ts, -1);
    used.Reset();
    SampleHistory fresh(c.window);
    for (uint64_t i = 0; i < c.after; ++i) {
      used.Add(static_cast<int>(i % 5), c.firstTs + i, static_cast<int32_t>(i));
      fresh.Add(static_cast<int>(i % 5), c.firstTs + i, static_cast<int32_t>(i));
      ASSERT_EQ(used.BlockCount(), fresh.BlockCount()) << c.window << " " << i;
    }
    EXPECT_EQ(used.Size(), fresh.Size());
    EXPECT_EQ(used.FirstTs(), fresh.FirstTs());
    EXPECT_EQ(used.Span(), fresh.Span());
    const auto a = Walk(used);
    const auto b = Walk(fresh);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      ASSERT_EQ(a[i].timestamp, b[i].timestamp);
      ASSERT_EQ(a[i].value, b[i].value);
      ASSERT_EQ(a[i].variable, b[i].variable);
    }
  }
}

TEST(SampleHistory, WalkEndsAtFullBlockBeforeHead) {
  SampleHistory s(1);
  // Exactly four full blocks: the walk returns all of them and stops where
  // the last block's next is the head.
  for (uint64_t ts = 0; ts < 4 * 2048; ++ts) s.Add(0, ts, 0);
  EXPECT_EQ(Walk(s).size(), 4u * 2048);
  SampleEntry e;
  EXPECT_FALSE(s.Next(&e));
}

TEST(SampleHistory, ChunkedWalkMatchesEntryWalk) {
  SampleHistory s(1000);  // overwrites its oldest blocks: the walk starts mid-ring
  for (uint64_t ts = 0; ts < 30000; ++ts) s.Add(static_cast<int>(ts % 5), ts, static_cast<int32_t>(ts * 7));
  const auto one = Walk(s);
  std::vector<SampleEntry> buf(1000), two;
  s.Rewind();
  for (int n; (n = s.ReadChunk(buf.data(), 1000)) > 0;) two.insert(two.end(), buf.begin(), buf.begin() + n);
  ASSERT_EQ(one.size(), two.size());
  for (size_t i = 0; i < one.size(); ++i) ASSERT_EQ(one[i].timestamp, two[i].timestamp);
  // In place, block run by block run.
  std::vector<SampleEntry> three;
  s.Rewind();
  for (;;) {
    std::lock_guard<std::recursive_mutex> lock(s.Mutex());
    int n = 0;
    const SampleEntry* run = s.NextRun(&n);
    if (n == 0) break;
    three.insert(three.end(), run, run + n);
  }
  ASSERT_EQ(one.size(), three.size());
  for (size_t i = 0; i < one.size(); ++i) {
    ASSERT_EQ(one[i].timestamp, three[i].timestamp);
    ASSERT_EQ(one[i].variable, three[i].variable);
  }
}

// A writer adds while readers walk; every entry a reader sees is one the
// writer wrote whole (value derived from timestamp and variable), and the
// block rule still holds afterwards.
TEST(SampleHistory, ConcurrentWritesAndWalks) {
  SampleHistory s(20000);
  std::atomic<bool> done{false};
  std::atomic<long> seen{0};
  std::atomic<bool> bad{false};
  auto reader = [&] {
    std::vector<SampleEntry> buf(512);
    while (!done.load()) {
      s.Rewind();
      for (int n; (n = s.ReadChunk(buf.data(), 512)) > 0;) {
        for (int k = 0; k < n; ++k) {
          const SampleEntry& e = buf[k];
          if (e.variable < 0 || e.variable > 3 || e.value != static_cast<int32_t>(e.timestamp * 3 + e.variable))
            bad = true;
        }
        seen += n;
      }
      (void)s.Span();
    }
  };
  std::thread r1(reader), r2(reader);
  std::thread writer([&] {
    for (uint64_t ts = 1; ts <= 400000; ++ts) {
      const int v = static_cast<int>(ts % 4);
      s.Add(v, ts, static_cast<int32_t>(ts * 3 + v));
      if (ts == 20000) s.SetWindow(200000);  // grow
      if (ts == 100000) s.SetWindow(5000);   // shrink again
    }
    done = true;
  });
  writer.join();
  r1.join();
  r2.join();
  EXPECT_FALSE(bad.load());
  EXPECT_GT(seen.load(), 0);
  EXPECT_GE(s.Span(), 5000u);
  EXPECT_LE(s.BlockCount(), 8);
}

TEST(ColumnRing, RowsWrapAndStartEmpty) {
  ColumnRing r(10, 3);
  EXPECT_EQ(r.Row(0), r.Row(10));
  EXPECT_EQ(r.Row(3)[2].state, 0);
  r.Row(13)[1] = ColumnCell{5, 7, 3};
  EXPECT_EQ(r.Row(3)[1].value, 5);
}

}  // namespace
