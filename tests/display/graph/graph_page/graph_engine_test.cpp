// The graph page's per-packet engine, headless: the level trigger and its
// pre-trigger history, sweep ends with the frame-rate limit, rolling mode
// across time jumps, the mode latched at start, values beyond 32 bits and
// the variable list.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "engine_fixture.h"
#include "iface/iface_mux.h"
#include "iface/packet_rec.h"

namespace {

using vemotest::EngineFixture;

constexpr uint64_t kT0 = 1000000;  // an interface clock that did not start at 0

Trigger RisingAt(int32_t level, int32_t position) {
  Trigger t;
  t.en = true;
  t.value = level;
  t.position = position;
  t.variable = 0;
  t.slope_rising = true;
  t.slope_falling = false;
  return t;
}

// With a pre-trigger time of 20000 µs the trigger waits until the history
// spans it; the sweep then begins with the history's entries from at most
// 20000 µs before the firing sample, which lands at x = 20000.
TEST(GraphEngineTrigger, RisingLevelReplaysThePreTriggerHistory) {
  EngineFixture f(1);
  ASSERT_TRUE(f.engine.SetTrigger(RisingAt(10, 20000)));
  f.Start();
  // Samples every 1 ms; a crossing at 5 ms comes too early (4 ms of history).
  for (int k = 0; k < 30; ++k) f.Feed(0, k == 5 ? 20 : static_cast<uint8_t>(k % 5), kT0 + 1000u * k);
  EXPECT_TRUE(f.engine.WaitingForTrigger());
  EXPECT_TRUE(f.Entries(f.graph.FillStore()).empty());
  // The crossing at 30 ms fires: 29 ms of history.
  f.Feed(0, 20, kT0 + 30000);
  ASSERT_TRUE(f.engine.Fired());
  EXPECT_EQ(f.engine.SweepStart(), kT0 + 10000);
  const auto sweep = f.Entries(f.graph.FillStore());
  ASSERT_EQ(sweep.size(), 21u);
  for (int k = 0; k < 20; ++k) {
    EXPECT_EQ(sweep[static_cast<size_t>(k)].timestamp, 1000u * k);
    EXPECT_EQ(sweep[static_cast<size_t>(k)].value, (10 + k) % 5);
  }
  EXPECT_EQ(sweep[20].timestamp, 20000u);
  EXPECT_EQ(sweep[20].value, 20);
  // The sweep runs to 50000 µs after its start, then waits for the next
  // crossing with an empty history.
  for (int k = 31; k <= 60; ++k) f.Feed(0, 3, kT0 + 1000u * k);
  EXPECT_EQ(f.engine.SweepCount(), 1u);
  EXPECT_EQ(f.host.posted, 1);
  EXPECT_TRUE(f.engine.WaitingForTrigger());
  EXPECT_EQ(f.engine.PreTrigger()->Size(), 0u);
  const auto drawn = f.Entries(f.graph.DrawnStore());
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.front().timestamp, 0u);
  EXPECT_EQ(drawn.back().timestamp, 50000u);
}

// Samples 60 ms apart (more than the time base): a sample that fires starts
// a sweep, the next one ends it, the one after that only primes the trigger.
TEST(GraphEngineTrigger, SlopesAndLevels) {
  struct Case {
    const char* name;
    bool rising, falling;
    int32_t level;
    std::vector<uint8_t> values;
    std::vector<int> fires;  // indices of the samples that fired
  };
  const Case cases[] = {
      {"rising: 5 then 10 fires at 10", true, false, 10, {5, 10}, {1}},
      {"rising: staying at the level never fires", true, false, 10, {10, 10, 10, 10}, {}},
      {"rising: after a fire the next test only primes", true, false, 10, {5, 10, 0, 20, 30}, {1}},
      {"rising: primed again, the next crossing fires", true, false, 10, {5, 10, 0, 5, 10}, {1, 4}},
      {"falling: 20 then 10 fires", false, true, 10, {20, 10}, {1}},
      {"falling: from the level itself does not fire", false, true, 10, {10, 9, 8}, {}},
      {"falling: a rising crossing does not fire", false, true, 10, {5, 15}, {}},
      {"both: either crossing fires", true, true, 10, {5, 15, 0, 15, 5}, {1, 4}},
      {"neither slope: never fires", false, false, 10, {5, 15, 5, 15}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture f(1);
    Trigger t = RisingAt(c.level, 0);
    t.slope_rising = c.rising;
    t.slope_falling = c.falling;
    ASSERT_TRUE(f.engine.SetTrigger(t));
    f.Start();
    std::vector<int> fires;
    bool wasFired = false;
    for (size_t k = 0; k < c.values.size(); ++k) {
      f.Feed(0, c.values[k], kT0 + 60000u * k);
      if (f.engine.Fired() && !wasFired) fires.push_back(static_cast<int>(k));
      wasFired = f.engine.Fired();
    }
    EXPECT_EQ(fires, c.fires);
  }
}

TEST(GraphEngineTrigger, VariableOutsideTheListIsRefused) {
  EngineFixture f(2);
  Trigger t = RisingAt(10, 0);
  t.variable = 2;  // the number of graph variables
  testing::internal::CaptureStderr();
  EXPECT_FALSE(f.engine.SetTrigger(t));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "trigger disabled to undefined var\n");
  EXPECT_FALSE(f.engine.GetTrigger().en);
  EXPECT_EQ(f.engine.GetTrigger().variable, 0);
  // Without the trigger every sweep is drawn.
  f.Start();
  f.Feed(0, 5, kT0);
  f.Feed(0, 50, kT0 + 60000);
  EXPECT_EQ(f.engine.SweepCount(), 1u);
  f.engine.EndRun();
  // A trigger on a variable removed afterwards is switched off at the next
  // start rather than waiting for ever.
  t.variable = 1;
  ASSERT_TRUE(f.engine.SetTrigger(t));
  f.engine.RemoveVar(1);
  testing::internal::CaptureStderr();
  f.Start();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "trigger disabled to undefined var\n");
  EXPECT_FALSE(f.engine.WaitingForTrigger());
}

// A trigger set while the page runs: the history takes the new window at
// once; pre-trigger times from outside are clamped.
TEST(GraphEngineTrigger, SetDuringARunRewindowsTheHistory) {
  EngineFixture f(1);
  ASSERT_TRUE(f.engine.SetTrigger(RisingAt(10, 1000)));
  f.Start();
  EXPECT_EQ(f.engine.PreTrigger()->Window(), 1000u);
  const struct {
    int32_t position;
    uint64_t window;
  } cases[] = {{30000, 30000}, {-5, 0}, {INT32_MAX, 16777215}};
  for (const auto& c : cases) {
    ASSERT_TRUE(f.engine.SetTrigger(RisingAt(10, c.position)));
    EXPECT_EQ(f.engine.PreTrigger()->Window(), c.window) << c.position;
    EXPECT_EQ(f.engine.GetTrigger().position, static_cast<int32_t>(c.window));
  }
  // The next start keeps the clamped window.
  f.engine.EndRun();
  f.Start();
  EXPECT_EQ(f.engine.PreTrigger()->Window(), 16777215u);
}

// A sweep ends with the first sample at least a time base after its start;
// that sample belongs to it. Every packet advances the sweep clock, also one
// that carries no graph variable. The ring is cleared, the client stays
// subscribed, and sweep ends are at least 1000 / fps ms apart.
TEST(GraphEngineSweep, EndsAtTheTimeBaseWithTheFrameRateLimit) {
  EngineFixture f(1);
  IfaceMux mux;
  std::unique_ptr<IfaceClient> client(mux.NewClient(CLIENT_RX | CLIENT_LOOP, "Graph"));
  client->SetQueueSize(64);
  f.engine.SetClient(client.get());
  f.Start();
  int index = -1;
  ASSERT_TRUE(mux.FindClient(client.get(), &index));
  for (uint64_t t = 0; t < 50000; t += 10000) f.Feed(0, 40, kT0 + t);
  EXPECT_EQ(f.engine.SweepCount(), 0u);
  // Packets queued meanwhile are dropped at the sweep end.
  PacketRec queued;
  queued.ResizeBuffer(8);
  queued.len = 1;
  for (int i = 0; i < 5; ++i) client->Push(&queued);
  ASSERT_EQ(client->GetCount(), 5);
  // A packet of no graph variable at 50000 µs ends the sweep.
  const uint8_t other = 99;
  f.engine.OnPacket(&other, 1, kT0 + 50000, 77);
  EXPECT_EQ(f.engine.SweepCount(), 1u);
  EXPECT_EQ(client->GetCount(), 0);
  EXPECT_TRUE(mux.FindClient(client.get(), &index));
  // The clock did not move since the start: the full 40 ms pause at fps 25.
  EXPECT_EQ(f.clock.pauses, std::vector<uint32_t>{40});
  const auto drawn = f.Entries(f.graph.DrawnStore());
  ASSERT_EQ(drawn.size(), 5u);
  EXPECT_EQ(drawn.back().timestamp, 40000u);
  // The next sweep starts with the next packet.
  f.Feed(0, 41, kT0 + 60000);
  EXPECT_EQ(f.engine.SweepStart(), kT0 + 60000);
  EXPECT_EQ(f.Entries(f.graph.FillStore()).front().timestamp, 0u);
  // 15 ms passed: the next sweep end pauses for the remaining 25 ms; at fps 5
  // one 300 ms later does not pause at all.
  f.clock.now += 15;
  f.Feed(0, 42, kT0 + 110000);
  f.engine.SetFps(5);
  f.clock.now += 300;
  f.Feed(0, 43, kT0 + 120000);
  f.Feed(0, 44, kT0 + 170000);
  EXPECT_EQ(f.clock.pauses, (std::vector<uint32_t>{40, 25}));
  EXPECT_EQ(f.engine.SweepCount(), 3u);
  f.engine.SetClient(nullptr);
}

// Sweeps that end faster than the GUI thread takes the redraws up post one
// graphRedrawEvent and one XY refresh request, not one per sweep.
TEST(GraphEngineSweep, AtMostOneRedrawPendingOfEachKind) {
  EngineFixture f(1);
  vemotest::RecordingXy xy;
  f.engine.SetXy(&xy);
  f.Start();
  // Samples 60 ms apart: every second one ends a sweep.
  uint64_t t = kT0;
  auto twoSamples = [&] {
    f.Feed(0, 1, t);
    f.Feed(0, 1, t + 60000);
    t += 120000;
  };
  for (int k = 0; k < 5; ++k) twoSamples();
  EXPECT_EQ(f.engine.SweepCount(), 5u);
  EXPECT_EQ(f.host.posted, 1);
  EXPECT_EQ(xy.refreshes, 1);
  // The GUI thread takes both up; the next sweep end posts again.
  f.engine.graphRedraw.Handled();
  f.engine.xyRefresh.Handled();
  twoSamples();
  EXPECT_EQ(f.host.posted, 2);
  EXPECT_EQ(xy.refreshes, 2);
  // A new XY pane starts with a free gate.
  vemotest::RecordingXy other;
  f.engine.SetXy(&other);
  twoSamples();
  EXPECT_EQ(other.refreshes, 1);
  EXPECT_EQ(f.host.posted, 2);
}

TEST(GraphEngineSweep, EmptyPacketRepeatsTheLastValuesAtItsTime) {
  EngineFixture f(2);
  f.Start();
  f.Feed(1, 33, kT0);
  f.engine.OnPacket(nullptr, 0, kT0 + 7000, 1);
  const auto sweep = f.Entries(f.graph.FillStore());
  ASSERT_EQ(sweep.size(), 2u);
  EXPECT_EQ(sweep[1].variable, 1);
  EXPECT_EQ(sweep[1].value, 33);
  EXPECT_EQ(sweep[1].timestamp, 7000u);
}

// Rolling mode: 400 columns for 50000 µs, 125 µs per column.
TEST(GraphEngineRolling, GoesOnAcrossTimeJumps) {
  EngineFixture f(1);
  f.Start(true);
  for (int k = 0; k <= 100; ++k) f.Feed(0, 10, kT0 + 1000u * k);
  EXPECT_EQ(f.graph.latestTime, 100000u);
  EXPECT_EQ(f.graph.drawnColumns, 400);
  // The clock jumps an hour ahead: the value is carried across, the plot
  // scrolls on to the new time.
  const uint64_t later = kT0 + 100000 + 3600ull * 1000000;
  f.Feed(0, 60, later);
  EXPECT_EQ(f.graph.latestTime, 100000u + 3600ull * 1000000);
  const ColumnCell* before = f.graph.columnRing->Row(f.graph.latestColumn - 1);
  EXPECT_EQ(before[0].value, 10);
  EXPECT_EQ(before[0].state, 2);
  // The device restarts its counter: the timeline goes on from where it was.
  const uint64_t last = f.graph.latestTime;
  f.Feed(0, 80, 5000);
  EXPECT_EQ(f.graph.latestTime, last);
  for (int k = 1; k <= 20; ++k) f.Feed(0, 80, 5000 + 1000u * k);
  EXPECT_EQ(f.graph.latestTime, last + 20000);
  // What the rolling redraw shows at the right edge is the new value.
  f.graph.RedrawRolling();
  const int rightmost = 45 + f.graph.drawnColumns - 1;
  const int row = f.graph.ValueRow(80);
  EXPECT_EQ(vemo::display::ReadPixelRgb(f.surface, rightmost, row), 0x100000u);
}

TEST(GraphEngineRolling, ModeIsLatchedAtStart) {
  EngineFixture f(1);
  f.Start(false);
  f.engine.SetRolling(true);  // the menu during a run
  EXPECT_FALSE(f.engine.RunRolling());
  f.Feed(0, 1, kT0);
  f.Feed(0, 2, kT0 + 60000);
  EXPECT_EQ(f.engine.SweepCount(), 1u);
  f.engine.EndRun();
  f.Start(true);
  EXPECT_TRUE(f.engine.RunRolling());
  f.Feed(0, 3, kT0 + 120000);
  f.Feed(0, 4, kT0 + 180000);
  EXPECT_EQ(f.engine.SweepCount(), 1u);
  EXPECT_EQ(f.graph.latestTime, 60000u);
}

// Values beyond 32 bits saturate in the curves, the trigger and the XY
// pairs; the numeric table gets the full value.
TEST(GraphEngineValues, BeyondThirtyTwoBitsSaturate) {
  EngineFixture f(2);
  for (auto& v : f.vars) {
    v->SetType("U16BE");
    v->SetExpression("x * 100000");
  }
  f.vars[1]->SetExpression("-x * 100000");
  vemotest::RecordingXy xy;
  f.engine.SetXy(&xy);
  Trigger t = RisingAt(2147483000, 0);
  ASSERT_TRUE(f.engine.SetTrigger(t));
  f.Start();
  const uint8_t small[2] = {0, 1}, big[2] = {0xEA, 0x60};  // 1 and 60000
  f.engine.OnPacket(small, 2, kT0, 1);
  f.engine.OnPacket(big, 2, kT0 + 1000, 1);
  f.engine.OnPacket(big, 2, kT0 + 2000, 2);
  EXPECT_TRUE(f.engine.Fired());  // 6000000000 saturates to the top, above the level
  EXPECT_EQ(f.engine.ShownValue(0), 6000000000);
  EXPECT_EQ(f.engine.ShownRaw(0), 60000);
  EXPECT_EQ(f.engine.ShownValue(1), -6000000000);
  const auto sweep = f.Entries(f.graph.FillStore());
  ASSERT_EQ(sweep.size(), 2u);
  EXPECT_EQ(sweep[0].value, INT32_MAX);
  EXPECT_EQ(sweep[1].value, INT32_MIN);
  ASSERT_FALSE(xy.samples.empty());
  EXPECT_EQ(xy.samples.back(), (std::vector<int32_t>{INT32_MAX, INT32_MIN}));
}

TEST(GraphEngineVariables, EditsKeepEachCurveInItsColour) {
  EngineFixture f(3);
  using vemo::display::SurfacePixel;
  f.engine.RemoveVar(1);
  EXPECT_EQ(f.engine.Colours(), (std::vector<uint32_t>{SurfacePixel(0x100000), SurfacePixel(0x300000)}));
  f.engine.SwapVars(0, 1);
  EXPECT_EQ(f.engine.Colours(), (std::vector<uint32_t>{SurfacePixel(0x300000), SurfacePixel(0x100000)}));
  EXPECT_EQ(f.engine.Vars().Item(0), f.vars[2].get());
  f.vars[2]->colour = 0x00FF00;
  f.engine.UpdateColour(0);
  EXPECT_EQ(f.engine.Colours()[0], SurfacePixel(0x00FF00));
  f.engine.RemoveAllVars();
  EXPECT_EQ(f.engine.Count(), 0);
  EXPECT_TRUE(f.engine.Colours().empty());
}

}  // namespace
