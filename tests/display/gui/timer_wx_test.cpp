/*
 * Runs timer helpers on the toolkit's event loop and counts their callbacks by helper id. Ticks
 * arrive only while the test pumps events, so the pumped time bounds the counts.
 */
#include <gtest/gtest.h>
#include <wx/thread.h>
#include <wx/timer.h>

#include "display/timer_helper.h"
#include "tests/support/gui_util.h"

namespace {

struct TwoTimers : TimerHandler {
  int ticks[3] = {0, 0, 0};
  bool offGui = false;
  void OnTimer(int id) override {
    if (!wxThread::IsMain()) offGui = true;
    if (id >= 0 && id < 3) ++ticks[id];
  }
};

TEST(TimerHelperWx, TwoHelpersShareTheToolkitIdWithoutConfusion) {
  TwoTimers owner;
  TimerHelper fast(&owner, 1, true), slow(&owner, 2, true);
  EXPECT_EQ(fast.ticksPerUs, 1.0);
  // Both toolkit timers carry the same id, so the 1 or 2 given to OnTimer has to come from the
  // helper itself.
  EXPECT_EQ(fast.timer->GetId(), 5999);
  EXPECT_EQ(slow.timer->GetId(), 5999);
  fast.SetPeriod(20);
  slow.SetPeriod(100);
  ASSERT_TRUE(fast.Start());
  ASSERT_TRUE(slow.Start());
  vemotest::Pump(450);
  fast.Stop();
  slow.Stop();
  EXPECT_FALSE(owner.offGui);
  // 450 ms allow about 22 fast and 4 slow ticks; the lower floors leave room for delays.
  EXPECT_GE(owner.ticks[1], 8);
  EXPECT_GE(owner.ticks[2], 2);
  EXPECT_LT(owner.ticks[2], owner.ticks[1]);
  EXPECT_EQ(owner.ticks[0], 0);
  const int after = owner.ticks[1];
  vemotest::Pump(100);
  EXPECT_EQ(owner.ticks[1], after);
}

TEST(TimerHelperWx, SetPeriodWhileRunning) {
  TwoTimers owner;
  TimerHelper t(&owner, 1, true);
  t.SetPeriod(1000);
  ASSERT_TRUE(t.Start());
  vemotest::Pump(100);
  EXPECT_EQ(owner.ticks[1], 0);
  t.SetPeriod(10);
  EXPECT_TRUE(t.timer->IsRunning());
  EXPECT_EQ(t.timer->GetInterval(), 10);
  vemotest::Pump(200);
  EXPECT_GE(owner.ticks[1], 5);
}

}  // namespace
