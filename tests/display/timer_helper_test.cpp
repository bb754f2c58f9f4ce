// TimerHelper in multimedia mode (its own thread); the toolkit mode is
// covered by the GUI tests.
#include "display/timer_helper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/mm_timer.h"

namespace pf = vemo::platform;
using namespace std::chrono_literals;

namespace {

struct Counter : TimerHandler {
  std::atomic<int> ticks{0};
  std::atomic<int> lastId{-1};
  std::atomic<int> slowMs{0};
  std::atomic<bool> inTick{false};
  void OnTimer(int id) override {
    inTick = true;
    lastId = id;
    ticks.fetch_add(1);
    if (slowMs.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(slowMs.load()));
    inTick = false;
  }
};

TEST(TimerHelperMm, ConstructionState) {
  Counter c;
  TimerHelper t(&c, 7, false);
  EXPECT_FALSE(t.running.load());
  EXPECT_EQ(t.periodMs, 1000u);
  EXPECT_DOUBLE_EQ(t.ticksPerUs, 1000.0);  // a nanosecond counter
  EXPECT_EQ(t.ElapsedUs(), 0u);
}

TEST(TimerHelperMm, TicksAtThePeriodAndNoneAfterStop) {
  Counter c;
  TimerHelper t(&c, 3, false);
  t.SetPeriod(10);
  EXPECT_FALSE(t.running.load());  // stopped: only stored
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_TRUE(t.Start());
  std::this_thread::sleep_for(300ms);
  t.Stop();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
  const int n = c.ticks.load();
  // At most one tick per 10 ms of the time it really ran (missed ticks are
  // skipped, never made up in a burst); a loaded machine may skip many.
  EXPECT_LE(n, ms / 10 + 1);
  EXPECT_GE(n, 5);
  EXPECT_EQ(c.lastId.load(), 3);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(c.ticks.load(), n);
  EXPECT_FALSE(t.running.load());
  t.Stop();  // idempotent
}

TEST(TimerHelperMm, StartWhileRunningKeepsTheStartTime) {
  Counter c;
  TimerHelper t(&c, 0, false);
  t.SetPeriod(50);
  ASSERT_TRUE(t.Start());
  const uint64_t start = t.startTimeUs.load();
  std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(t.Start());
  EXPECT_EQ(t.startTimeUs.load(), start);
  EXPECT_GE(t.ElapsedUs(), 4000u);
  t.Stop();
}

TEST(TimerHelperMm, SetPeriodWhileRunningReplacesTheTickSource) {
  Counter c;
  TimerHelper t(&c, 0, false);
  t.SetPeriod(1000);
  ASSERT_TRUE(t.Start());
  EXPECT_EQ(t.mmResolution, 10);  // a hundredth of the period
  const int held = pf::TimerPeriodsHeld();
  const uint64_t start = t.startTimeUs.load();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(c.ticks.load(), 0);
  ASSERT_TRUE(t.SetPeriod(5));
  EXPECT_EQ(t.periodMs, 5u);
  EXPECT_EQ(t.mmResolution, 1);  // 0 refused, 1 taken
  EXPECT_EQ(pf::TimerPeriodsHeld(), held);  // the old resolution was released
  EXPECT_EQ(t.startTimeUs.load(), start);
  std::this_thread::sleep_for(100ms);
  t.Stop();
  EXPECT_GE(c.ticks.load(), 5);
  EXPECT_EQ(pf::TimerPeriodsHeld(), held - 1);
}

TEST(TimerHelperMm, PeriodBelowTheMinimumRunsAtTheMinimum) {
  Counter c;
  TimerHelper t(&c, 0, false);
  t.SetPeriod(0);
  ASSERT_TRUE(t.Start());
  std::this_thread::sleep_for(50ms);
  t.Stop();
  EXPECT_EQ(t.periodMs, 0u);
  EXPECT_GE(c.ticks.load(), 6);  // a 1 ms tick; ten times slower would still pass
}

TEST(TimerHelperMm, StopFromAnotherThreadWaitsForTheTickInProgress) {
  Counter c;
  c.slowMs = 80;
  TimerHelper t(&c, 0, false);
  t.SetPeriod(5);
  ASSERT_TRUE(t.Start());
  while (!c.inTick.load()) std::this_thread::sleep_for(1ms);
  std::thread stopper([&] { t.Stop(); });
  stopper.join();
  EXPECT_FALSE(c.inTick.load());
  const int n = c.ticks.load();
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(c.ticks.load(), n);
}

TEST(TimerHelperMm, TimerThatCannotBeCreatedIsNotRunning) {
  Counter c;
  TimerHelper t(&c, 0, false);
  t.SetPeriod(5);
  const int held = pf::TimerPeriodsHeld();
  pf::TimerFailNextEvents(1);
  EXPECT_FALSE(t.Start());
  EXPECT_FALSE(t.running.load());
  EXPECT_EQ(pf::TimerPeriodsHeld(), held);
  ASSERT_TRUE(t.Start());
  pf::TimerFailNextEvents(1);
  EXPECT_FALSE(t.SetPeriod(7));
  EXPECT_FALSE(t.running.load());
  EXPECT_EQ(t.periodMs, 7u);
  EXPECT_TRUE(t.Start());
  t.Stop();
}

}  // namespace
