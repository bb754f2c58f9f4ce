// The time graph's scales, markers, limit lines, readout and store handling,
// checked pixel by pixel on an off-screen surface.
#include <gtest/gtest.h>

#include <climits>

#include "graph_fixture.h"

using vemotest::GraphFixture;
using vemotest::kBlack;
using vemotest::kGrey;
using vemotest::kRed;
using vemotest::kWhite;

namespace {

// A time t lands on column 45 + t * 400 / 50000, so one step of 10000 is 80 pixels and the first
// grid line after the origin is at 125.
TEST(TimeGraphScales, TimeStepAndGridForFiftyMillisecondsOnFourHundredPixels) {
  GraphFixture f;
  EXPECT_EQ(f.graph.PlotWidth(), 400);
  EXPECT_EQ(f.graph.PlotHeight(), 300);
  EXPECT_EQ(f.graph.timeStep, 10000u);
  f.graph.RefreshScales();
  // Time grid lines at 125, 205, 285, 365, 445; nothing in between.
  for (int x : {125, 205, 285, 365, 445}) {
    EXPECT_EQ(f.At(x, 5), kGrey) << x;
    EXPECT_EQ(f.At(x, 301), kBlack) << "tick " << x;
    // The last grid line sits in the surface's last column, 445, so there is no neighbour to its
    // right to read.
    if (x < 445) {
      EXPECT_EQ(f.At(x + 1, 5), kWhite) << x;
    }
  }
  EXPECT_EQ(f.At(45, 301), kBlack);  // tick at the origin, no grid line
  // Axes.
  EXPECT_EQ(f.At(45, 0), kBlack);
  EXPECT_EQ(f.At(45, 299), kBlack);
  EXPECT_EQ(f.At(100, 300), kBlack);
  EXPECT_EQ(f.At(444, 300), kBlack);
  // Value grid every 10 units = 30 pixels, with ticks left of the axis.
  for (int y = 30; y < 300; y += 30) {
    EXPECT_EQ(f.At(100, y), kGrey) << y;
    EXPECT_EQ(f.At(42, y), kBlack) << y;
    EXPECT_EQ(f.At(100, y + 1), kWhite) << y;
  }
  // The loop stops short of row 0: the top of the axis, value 100, gets no grid line although it
  // is a multiple of 10.
  EXPECT_EQ(f.At(100, 0), kWhite);
  // Labels: black text left of the axis near each grid row and under the
  // time ticks.
  EXPECT_TRUE(f.Any(5, 145, 40, 158, kBlack));   // "50"
  EXPECT_TRUE(f.Any(5, 290, 40, 305, kBlack));   // "0"
  EXPECT_TRUE(f.Any(110, 305, 140, 318, kBlack));  // " 10000"
}

// With 1000 units on 300 rows, lines every 10, 20 or 30 units would be 3, 6 or 9 pixels apart, too
// close. Rows 297, 294 and 291 are where those first lines would fall, so they must stay white.
TEST(TimeGraphScales, WideValueRangeKeepsGridLinesTenPixelsApart) {
  GraphFixture f;
  f.graph.ymax = 1000;
  f.graph.RefreshScales();
  // Every 40 units: 12 pixels.
  EXPECT_EQ(f.At(100, 288), kGrey);
  EXPECT_EQ(f.At(100, 276), kGrey);
  EXPECT_EQ(f.At(100, 291), kWhite);
  EXPECT_EQ(f.At(100, 294), kWhite);
  EXPECT_EQ(f.At(100, 297), kWhite);
  // A range of 2^32 units draws quickly and still spaces its lines.
  f.graph.ymax = INT32_MAX;
  f.graph.ymin = INT32_MIN;
  f.graph.RefreshScales();
  // Column 100 lies between the time grid lines at 45 and 125, so the grey pixels counted here
  // come from value lines alone. At ten pixels apart, 300 rows hold at most 30 of them.
  int lines = 0;
  for (int y = 0; y < 300; ++y) lines += f.At(100, y) == kGrey;
  EXPECT_GT(lines, 20);
  EXPECT_LE(lines, 30);
}

TEST(TimeGraphScales, LimitLines) {
  GraphFixture f;
  f.graph.limitsEnabled = 1;
  f.graph.limitMax = 80;
  f.graph.limitMin = 20;
  f.graph.RefreshScales();
  // Value 80 is row 300 - 80 * 3 = 60 and value 20 is row 240. Each line is two rows thick, the
  // maximum in red and the minimum in blue.
  EXPECT_EQ(f.At(100, 60), kRed);
  EXPECT_EQ(f.At(100, 61), kRed);
  EXPECT_EQ(f.At(100, 240), 0x0000FFu);
  EXPECT_EQ(f.At(100, 241), 0x0000FFu);
  EXPECT_EQ(f.At(100, 62), kWhite);
  // A limit outside the axis is not drawn (and not clamped onto the edge).
  f.graph.limitMax = 200;
  f.graph.RefreshScales();
  EXPECT_FALSE(f.Any(46, 0, 444, 3, kRed));
}

// The marker state selects the look: 1 draws both triangles in the active colour, 0 draws them
// grey, and -1 draws none.
TEST(TimeGraphScales, TriggerMarkers) {
  GraphFixture f;
  f.graph.markerState = 1;
  f.graph.markerLevel = 50;
  f.graph.markerPosition = 25000;
  f.graph.RefreshScales();
  const uint32_t on = 0x3680FF, off = 0x707070;
  // Level triangle: y0 = 150 - 4.
  EXPECT_EQ(f.At(31, 146), on);
  EXPECT_EQ(f.At(32, 155), on);
  // The level triangle points right, with its tip on the row of the level itself (50 -> 150).
  EXPECT_EQ(f.At(39, 150), on);
  EXPECT_EQ(f.At(39, 149), kWhite);
  // Time triangle: g = 400 / 50000 * 25000 + 41 = 241.
  EXPECT_EQ(f.At(245, 314), on);
  EXPECT_EQ(f.At(241, 322), on);
  EXPECT_EQ(f.At(250, 323), on);
  EXPECT_EQ(f.At(251, 323), kWhite);
  f.graph.markerState = 0;
  f.graph.RefreshScales();
  EXPECT_EQ(f.At(31, 146), off);
  EXPECT_EQ(f.At(241, 322), off);
  // A position past the time base hides the time marker only.
  f.graph.markerPosition = 60000;
  f.graph.RefreshScales();
  EXPECT_EQ(f.At(31, 146), off);
  // The searched area starts right of the value axis, so the level triangle, which is still drawn,
  // cannot be found by mistake.
  EXPECT_FALSE(f.Any(46, 312, 445, 324, off));
  f.graph.markerState = -1;
  f.graph.RefreshScales();
  EXPECT_FALSE(f.Any(30, 0, 41, 300, off));
}

TEST(TimeGraphScales, ClickReadout) {
  GraphFixture f;
  int64_t lo, hi;
  f.graph.PixelToRange(150, &lo, &hi);
  EXPECT_EQ(lo, 50);
  EXPECT_EQ(hi, 50);
  // One pixel is 50000 / 400 = 125 µs, and the readout gives half a pixel to each side: column 245
  // is 200 * 125 = 25000, so 25000 -+ 62.5. A row is only a third of a unit here, so both value
  // ends round to 50.
  EXPECT_EQ(f.graph.ClickReadout(245, 150), "Sel X: (24937-25062), Y: (50-50)");
  f.graph.viewStart = 5000000000ull;  // past 2^32: no wrap-around
  EXPECT_EQ(f.graph.ClickReadout(245, 150), "Sel X: (5000024937-5000025062), Y: (50-50)");
  f.graph.viewStart = 0;
  // Left of the value axis the start lies before the view's origin.
  EXPECT_EQ(f.graph.ClickReadout(3, 0).rfind("Sel X: (-", 0), 0u);
  f.graph.ymax = 1000;
  f.graph.PixelToRange(150, &lo, &hi);
  EXPECT_EQ(lo, 498);  // 500 -+ 1.5, halves rounded down
  EXPECT_EQ(hi, 501);
}

// The full int32 axis spans 2^32 - 1 units, which a 32-bit difference cannot hold. Values off the
// axis are clamped to row 0 or row 300, the axis line.
TEST(TimeGraphScales, ValueRowUsesSixtyFourBits) {
  GraphFixture f;
  f.graph.ymax = INT32_MAX;
  f.graph.ymin = INT32_MIN;
  EXPECT_EQ(f.graph.ValueRow(0), 150);
  EXPECT_EQ(f.graph.ValueRow(INT32_MAX), 0);
  EXPECT_EQ(f.graph.ValueRow(INT32_MIN), 300);
  f.graph.ymax = 100;
  f.graph.ymin = 0;
  EXPECT_EQ(f.graph.ValueRow(INT64_C(3000000000)), 0);
  EXPECT_EQ(f.graph.ValueRow(-5), 300);
}

TEST(Surface, SdlVideoDefaultsToTheDummyDriver) {
  // A driver set in the environment would hide the default this test is about, so it is removed
  // before SDL starts.
  unsetenv("SDL_VIDEODRIVER");
  ASSERT_TRUE(vemo::display::InitSdl());
  char name[32] = {0};
  ASSERT_NE(SDL_VideoDriverName(name, sizeof name), nullptr);
  EXPECT_STREQ(name, "dummy");
  SDL_Quit();
}

TEST(Surface, RedIsStoredRedFirst) {
  SDL_Surface* s = vemo::display::CreateSurface(8, 2);
  ASSERT_NE(s, nullptr);
  // Three bytes per pixel: 8 * 3 = 24.
  EXPECT_EQ(s->pitch, 24);
  SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 255, 0, 0));
  const auto* p = static_cast<const uint8_t*>(s->pixels);
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 0);
  EXPECT_EQ(vemo::display::SurfacePixel(0xFF0000), SDL_MapRGB(s->format, 255, 0, 0));
  SDL_FreeSurface(s);
  EXPECT_EQ(vemo::display::CreateSurface(0, 10), nullptr);
}

// A plain cast to 32 bits would wrap 3000000000 to -1294967296 and turn a high curve into a low
// one.
TEST(TimeGraphScales, CurveValuesSaturate) {
  EXPECT_EQ(CurveValue(INT64_C(3000000000)), INT32_MAX);
  EXPECT_EQ(CurveValue(INT64_C(-3000000000)), INT32_MIN);
  EXPECT_EQ(CurveValue(-12), -12);
}

// Two stores take turns: samples go into one while the other is drawn, and EndSweep swaps the
// roles. After a reset, storeB is filled first.
TEST(TimeGraphStores, SweepStoresFlipAtEndSweep) {
  GraphFixture f;
  f.SetVars({kRed}, false);
  f.graph.Reset();
  ASSERT_TRUE(f.graph.storeA && f.graph.storeB);
  EXPECT_EQ(f.graph.storeA->Window(), 50000u);
  EXPECT_EQ(f.graph.FillStore(), f.graph.storeB.get());
  const int32_t v = 5, ok = 1;
  f.graph.AddSamples(&v, 100, &ok);
  f.graph.AddSamples(&v, 200, nullptr);  // no flags: nothing stored
  EXPECT_EQ(f.graph.storeB->Size(), 1u);
  f.graph.EndSweep();
  EXPECT_EQ(f.graph.DrawnStore(), f.graph.storeB.get());
  EXPECT_EQ(f.graph.FillStore(), f.graph.storeA.get());
  f.graph.AddSamples(&v, 300, &ok);
  f.graph.EndSweep();
  // The store that is filled again starts empty.
  EXPECT_EQ(f.graph.FillStore()->Size(), 0u);
  EXPECT_EQ(f.graph.DrawnStore()->Size(), 1u);
}

TEST(TimeGraphStores, RunningRangeFoldsValues) {
  GraphFixture f;
  f.SetVars({kRed, kRed}, false);
  f.graph.Reset();
  const int32_t vals[2] = {7, -3}, ok[2] = {1, 1};
  f.graph.AddSamples(vals, 0, ok);
  // The second packet raises the maximum to 12 but leaves the minimum at -3, so the range spans
  // all variables and all packets since the reset.
  const int32_t vals2[2] = {12, 0};
  f.graph.AddSamples(vals2, 10, ok);
  EXPECT_EQ(f.graph.runMax, 12);
  EXPECT_EQ(f.graph.runMin, -3);
}

// A column is 100000 / 400 = 250 µs wide, so 47500 falls in column 190 and 50000 in 200. State 3
// marks a column that received a sample, 2 one that repeats the value before it.
TEST(TimeGraphStores, RollingColumnsCarryTheLastValue) {
  GraphFixture f;
  f.graph.timeBase = 100000;
  f.SetVars({kRed, 0x00FF00}, true);
  f.graph.Reset();
  ASSERT_TRUE(f.graph.columnRing);
  EXPECT_EQ(f.graph.storeA->Window(), 100000u);
  const int32_t a[2] = {10, 1}, validBoth[2] = {1, 1}, validFirst[2] = {1, 0};
  f.graph.AddSamplesRolling(a, 0, 100000, validBoth);
  f.graph.AddSamplesRolling(a, 47500, 100000, validFirst);  // column 190
  const int32_t b[2] = {90, 1};
  f.graph.AddSamplesRolling(b, 50000, 100000, validFirst);  // column 200
  const ColumnRing& r = *f.graph.columnRing;
  EXPECT_EQ(r.Row(190)[0].state, 3);
  for (int c = 191; c < 200; ++c) {
    EXPECT_EQ(r.Row(c)[0].state, 2) << c;
    EXPECT_EQ(r.Row(c)[0].value, 10) << c;
  }
  EXPECT_EQ(r.Row(200)[0].state, 3);
  EXPECT_EQ(r.Row(200)[0].value, 90);
  // The variable the packets did not carry still moves on, carried.
  EXPECT_EQ(r.Row(200)[1].state, 2);
  EXPECT_EQ(r.Row(150)[1].state, 2);
  // Column 200 is still being filled, so only the 200 columns before it count as drawn.
  EXPECT_EQ(f.graph.drawnColumns, 200);
  EXPECT_EQ(f.graph.latestColumn, 200u);
  // Two values from the first packet and one from each later one: carried values exist only in the
  // ring, not in the store.
  EXPECT_EQ(f.graph.storeA->Size(), 4u);
}

TEST(TimeGraphStores, RollingGapFillIsBoundedAndIgnoresTimeGoingBack) {
  GraphFixture f;
  f.graph.timeBase = 100000;
  f.SetVars({kRed}, true);
  f.graph.Reset();
  const int32_t v = 10, ok = 1;
  f.graph.AddSamplesRolling(&v, 0, 100000, &ok);
  // A jump of thirty years: returns at once, every ring row carried.
  f.graph.AddSamplesRolling(&v, UINT64_C(1000000000000000), 100000, &ok);
  const ColumnRing& r = *f.graph.columnRing;
  for (int c = 0; c < r.Size(); ++c) ASSERT_NE(r.Row(c)[0].state, 0) << c;
  EXPECT_EQ(f.graph.drawnColumns, 400);
  // Time going backwards: only the sample's own column changes.
  std::vector<int> states;
  for (int c = 0; c < r.Size(); ++c) states.push_back(r.Row(c)[0].value);
  const int32_t w = 77;
  f.graph.AddSamplesRolling(&w, 1000, 100000, &ok);  // column 4
  for (int c = 0; c < r.Size(); ++c) {
    if (c == 4) continue;
    ASSERT_EQ(r.Row(c)[0].value, states[c]) << c;
  }
  EXPECT_EQ(r.Row(4)[0].value, 77);
}

TEST(TimeGraphStores, SliderInLiveRollingRunKeepsHistory) {
  GraphFixture f;
  f.graph.historySize = 200000;
  f.SetVars({kRed}, true);
  f.graph.Reset();
  // The window is the history plus one time base, 200000 + 50000, so a full view remains when
  // scrolled back to the oldest history.
  EXPECT_EQ(f.graph.storeA->Window(), 250000u);
  const int32_t v = 10, ok = 1;
  uint64_t t = 0;
  for (; t < 300000; t += 10) f.graph.AddSamplesRolling(&v, t, static_cast<int>(f.graph.timeBase), &ok);
  EXPECT_TRUE(f.graph.ChangeTimeBase(60000));
  // Setting the same time base again reports no change.
  EXPECT_FALSE(f.graph.ChangeTimeBase(60000));
  EXPECT_EQ(f.graph.storeA->Window(), 260000u);
  // Another 400000 µs is longer than the new window of 260000, so the span is checked after the
  // store has moved on well past the change.
  for (; t < 700000; t += 10) f.graph.AddSamplesRolling(&v, t, static_cast<int>(f.graph.timeBase), &ok);
  EXPECT_GE(f.graph.storeA->Span(), 250000u);
}

TEST(TimeGraphStores, SetVariablesSizesTheColumnRing) {
  GraphFixture f;
  f.SetVars({kRed}, false);
  EXPECT_FALSE(f.graph.columnRing);
  f.SetVars({kRed}, true);
  ASSERT_TRUE(f.graph.columnRing);
  EXPECT_EQ(f.graph.ringColumns, 400);
  // One row more than the plot has columns: 400 that are shown and the newest, which is still
  // being filled.
  EXPECT_EQ(f.graph.columnRing->Size(), 401);
  // Kept only to compare addresses; the graph owns the ring, and the pointer must not be used once
  // the variable count changes.
  ColumnRing* ring = f.graph.columnRing.get();
  f.SetVars({kRed}, true);
  EXPECT_EQ(f.graph.columnRing.get(), ring);  // large enough: kept
  f.SetVars({kRed, kRed}, true);               // count changed: new ring
  EXPECT_EQ(f.graph.columnRing->VarCount(), 2);
}

}  // namespace
