// The platform's periodic timer service: deadlines on a fixed grid, the
// ticks of a stall made up at once (within the catch-up bound), timer
// threads kept for the next event, synchronous kill, refusal to kill from
// its own tick.
#include "platform/mm_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace pf = vemo::platform;

namespace {

struct Recorder {
  std::atomic<int> ticks{0};
  std::vector<uint64_t> deadlines;  // written by the tick thread only
  std::atomic<int> stallAt{-1};
  std::atomic<int> stallMs{60};
  std::atomic<bool> killSelf{false};
  std::atomic<int> selfKillResult{-100};
  uint32_t id = 0;
};

void Proc(uint32_t id, void* user, uint64_t deadline) {
  auto* r = static_cast<Recorder*>(user);
  const int n = r->ticks.fetch_add(1);
  r->deadlines.push_back(deadline);
  if (n == r->stallAt.load()) std::this_thread::sleep_for(std::chrono::milliseconds(r->stallMs.load()));
  if (r->killSelf.load()) r->selfKillResult = pf::TimerKillEvent(id);
}

TEST(MmTimer, CapsAndResolutions) {
  pf::TimerCaps caps{};
  ASSERT_EQ(pf::TimerGetDevCaps(&caps), 0);
  EXPECT_EQ(caps.periodMin, 1u);
  EXPECT_EQ(caps.periodMax, 1000000u);
  EXPECT_NE(pf::TimerGetDevCaps(nullptr), 0);
  const int held = pf::TimerPeriodsHeld();
  EXPECT_EQ(pf::TimerBeginPeriod(0), pf::kTimerErrNoCanDo);
  EXPECT_EQ(pf::TimerBeginPeriod(1), 0);
  EXPECT_EQ(pf::TimerPeriodsHeld(), held + 1);
  EXPECT_EQ(pf::TimerEndPeriod(1), 0);
  EXPECT_EQ(pf::TimerPeriodsHeld(), held);
}

// A tick that stalls for 60 ms at a period of 5 ms: the twelve ticks that
// fell due meanwhile follow at once, so every deadline of the grid gets its
// tick and the count keeps up with the clock.
TEST(MmTimer, EveryDeadlineOnTheGridGetsItsTickAfterAStall) {
  Recorder r;
  r.stallAt = 3;
  const uint64_t before = pf::PerfCounter();
  r.id = pf::TimerSetEventNs(5000000, &Proc, &r);  // 5 ms
  ASSERT_NE(r.id, 0u);
  while (r.ticks.load() < 30) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(pf::TimerKillEvent(r.id), 0);
  ASSERT_GE(r.deadlines.size(), 30u);
  EXPECT_GE(r.deadlines[0], before + 5000000);
  for (size_t i = 1; i < r.deadlines.size(); ++i)
    EXPECT_EQ(r.deadlines[i] - r.deadlines[i - 1], 5000000u) << i;  // none left out
}

// A stall longer than the catch-up bound: the ticks more than 200 ms late
// are given up and counted, the rest follow at once.
TEST(MmTimer, AStallBeyondTheCatchUpBoundGivesUpTheOldestTicks) {
  Recorder r;
  r.stallAt = 2;
  r.stallMs = 400;
  const uint64_t skippedBefore = pf::TimerSkippedTicks();
  r.id = pf::TimerSetEventNs(10000000, &Proc, &r);  // 10 ms
  ASSERT_NE(r.id, 0u);
  while (r.ticks.load() < 30) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(pf::TimerKillEvent(r.id), 0);
  // 400 ms of stall = 40 periods, of which about 20 lie within the bound.
  const uint64_t gap = r.deadlines[3] - r.deadlines[2];
  EXPECT_EQ(gap % 10000000, 0u);
  EXPECT_GE(gap, 10000000u * 15);
  EXPECT_LE(gap, 10000000u * 26);
  EXPECT_EQ(pf::TimerSkippedTicks() - skippedBefore, gap / 10000000 - 1);
  for (size_t i = 4; i < r.deadlines.size(); ++i) EXPECT_EQ(r.deadlines[i] - r.deadlines[i - 1], 10000000u) << i;
}

// Starting and killing events one after the other uses one timer thread.
TEST(MmTimer, EventsReuseTheirThread) {
  Recorder first;
  first.id = pf::TimerSetEvent(1, &Proc, &first);
  ASSERT_NE(first.id, 0u);
  ASSERT_EQ(pf::TimerKillEvent(first.id), 0);
  const int threads = pf::TimerThreadCount();
  for (int i = 0; i < 20; ++i) {
    Recorder r;
    r.id = pf::TimerSetEvent(1, &Proc, &r);
    ASSERT_NE(r.id, 0u);
    while (r.ticks.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(pf::TimerKillEvent(r.id), 0);
  }
  EXPECT_EQ(pf::TimerThreadCount(), threads);
}

TEST(MmTimer, NoTickAfterKillAndKillFromOwnTickRefused) {
  Recorder r;
  r.id = pf::TimerSetEvent(2, &Proc, &r);
  ASSERT_NE(r.id, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_EQ(pf::TimerKillEvent(r.id), 0);
  const int n = r.ticks.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(r.ticks.load(), n);
  EXPECT_EQ(pf::TimerKillEvent(r.id), pf::kTimerErrNoCanDo);  // unknown now

  Recorder self;
  self.killSelf = true;
  self.id = pf::TimerSetEvent(2, &Proc, &self);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(self.selfKillResult.load(), pf::kTimerErrNoCanDo);
  EXPECT_EQ(self.ticks.load(), 1);  // stopped after that tick
  EXPECT_EQ(pf::TimerKillEvent(self.id), 0);
}

TEST(MmTimer, FailureInjectionAndZeroPeriod) {
  Recorder r;
  EXPECT_EQ(pf::TimerSetEventNs(0, &Proc, &r), 0u);
  pf::TimerFailNextEvents(1);
  EXPECT_EQ(pf::TimerSetEvent(5, &Proc, &r), 0u);
  const uint32_t id = pf::TimerSetEvent(5, &Proc, &r);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(pf::TimerKillEvent(id), 0);
}

}  // namespace
