// The platform's periodic timer service: deadlines on a fixed grid, skipped
// ticks after a stall, synchronous kill, refusal to kill from its own tick.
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
  std::atomic<bool> killSelf{false};
  std::atomic<int> selfKillResult{-100};
  uint32_t id = 0;
};

void Proc(uint32_t id, void* user, uint64_t deadline) {
  auto* r = static_cast<Recorder*>(user);
  const int n = r->ticks.fetch_add(1);
  r->deadlines.push_back(deadline);
  if (n == r->stallAt.load()) std::this_thread::sleep_for(std::chrono::milliseconds(60));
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

TEST(MmTimer, DeadlinesOnAFixedGridAndMissedTicksSkipped) {
  Recorder r;
  r.stallAt = 3;
  const uint64_t before = pf::PerfCounter();
  r.id = pf::TimerSetEventNs(5000000, &Proc, &r);  // 5 ms
  ASSERT_NE(r.id, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(pf::TimerKillEvent(r.id), 0);
  const uint64_t ranMs = (pf::PerfCounter() - before) / 1000000;
  const int n = r.ticks.load();
  // One tick per 5 ms, minus the ticks the 60 ms stall skipped (no burst
  // after it).
  EXPECT_LE(n, static_cast<int>(ranMs / 5) - 8);
  EXPECT_GE(n, 10);
  ASSERT_GE(r.deadlines.size(), 6u);
  EXPECT_GE(r.deadlines[0], before + 5000000);
  for (size_t i = 1; i < r.deadlines.size(); ++i) {
    const uint64_t d = r.deadlines[i] - r.deadlines[0];
    EXPECT_EQ(d % 5000000, 0u) << i;  // every deadline on the grid
    EXPECT_GT(r.deadlines[i], r.deadlines[i - 1]);
  }
  // After the stall of tick 3 (60 ms), the next deadline lies past its end.
  EXPECT_GE(r.deadlines[4] - r.deadlines[3], 60000000u);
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
