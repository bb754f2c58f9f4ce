// Curves of the time graph in sweep and rolling mode, on an off-screen
// surface, and the fast sweep painter against the one-fill-per-rectangle one.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "graph_fixture.h"

using vemotest::GraphFixture;
using vemotest::kBlack;
using vemotest::kGreen;
using vemotest::kGrey;
using vemotest::kRed;
using vemotest::kWhite;

namespace {

void FeedSweep(GraphFixture& f, const std::vector<int32_t>& values, uint64_t step, uint64_t end) {
  std::vector<int32_t> ok(values.size(), 1);
  for (uint64_t t = 0; t <= end; t += step) f.graph.AddSamples(values.data(), static_cast<int64_t>(t), ok.data());
}

TEST(TimeGraphSweep, CurvesInTheVariablesColours) {
  for (bool fast : {false, true}) {
    GraphFixture f;
    f.graph.fastDrawing = fast;
    f.SetVars({kRed, kGreen}, false);
    f.graph.Reset();
    FeedSweep(f, {50, 25}, 500, 50000);
    f.graph.EndSweep();  // live on this thread: redraws at once
    // Red at 50 -> row 150; a sample is 3 rows high, the held value 2.
    // t = 25000 -> x = 25000 * 400 / 50000 + 45 = 245.
    EXPECT_EQ(f.At(245, 150), kRed) << fast;
    EXPECT_EQ(f.At(245, 152), kRed) << fast;
    EXPECT_EQ(f.At(246, 150), kRed) << fast;
    EXPECT_EQ(f.At(246, 152), kWhite) << fast;
    EXPECT_EQ(f.At(245, 153), kWhite) << fast;
    EXPECT_EQ(f.At(245, 149), kWhite) << fast;
    // Green at 25 -> row 225.
    EXPECT_EQ(f.At(245, 225), kGreen) << fast;
    EXPECT_EQ(f.At(445, 225), kGreen) << fast;  // the last sample, t = time base
    // The curve starts at the axis: the first sample (x = 45) is not drawn,
    // its value is held from the axis to the second one.
    EXPECT_EQ(f.At(45, 150), kRed) << fast;
    EXPECT_EQ(f.At(49, 152), kRed) << fast;
    // Grid, axes and labels are still there around the curve.
    EXPECT_EQ(f.At(125, 5), kGrey);
    EXPECT_EQ(f.At(100, 300), kBlack);
    EXPECT_TRUE(f.Any(5, 145, 40, 158, kBlack));
    // The pixel bytes are red, green, blue in memory, as the toolkit image
    // reads them.
    const auto* p = static_cast<const uint8_t*>(f.surface->pixels) + 150 * f.surface->pitch + 245 * 3;
    EXPECT_EQ(p[0], 0xFF);
    EXPECT_EQ(p[1], 0x00);
    EXPECT_EQ(p[2], 0x00);
  }
}

TEST(TimeGraphSweep, VerticalJoinBetweenSamples) {
  GraphFixture f;
  f.SetVars({kRed}, false);
  f.graph.Reset();
  const int32_t ok = 1;
  int32_t v = 10;
  f.graph.AddSamples(&v, 0, &ok);
  f.graph.AddSamples(&v, 12500, &ok);  // x = 145, row 270
  v = 90;
  f.graph.AddSamples(&v, 25000, &ok);  // x = 245, row 30
  f.graph.EndSweep();
  for (int y = 30; y <= 270; y += 20) EXPECT_EQ(f.At(245, y), kRed) << y;
  EXPECT_EQ(f.At(200, 270), kRed);  // held at 10 up to the jump
  EXPECT_EQ(f.At(200, 160), kWhite);
}

TEST(TimeGraphSweep, WideValueAxisDoesNotOverflow) {
  GraphFixture f;
  f.graph.ymax = INT32_MAX;
  f.graph.ymin = INT32_MIN;
  f.SetVars({kRed}, false);
  f.graph.Reset();
  FeedSweep(f, {0}, 1000, 50000);
  f.graph.EndSweep();
  EXPECT_EQ(f.At(245, 150), kRed);
  EXPECT_EQ(f.At(245, 149), kWhite);
}

TEST(TimeGraphSweep, LargeValuesSaturateToTheTop) {
  GraphFixture f;
  f.SetVars({kRed}, false);
  f.graph.Reset();
  FeedSweep(f, {CurveValue(INT64_C(3000000000))}, 1000, 50000);
  f.graph.EndSweep();
  EXPECT_EQ(f.At(245, 0), kRed);
  EXPECT_FALSE(f.Any(100, 250, 400, 299, kRed));
}

TEST(TimeGraphRolling, ColumnsDrawnFromTheRing) {
  GraphFixture f;
  f.graph.timeBase = 100000;
  f.graph.ComputeTimeStep();
  f.SetVars({kRed}, true);
  f.graph.Reset();
  const int32_t ok = 1;
  int32_t v = 10;
  f.graph.AddSamplesRolling(&v, 0, 100000, &ok);
  f.graph.AddSamplesRolling(&v, 47500, 100000, &ok);
  v = 90;
  f.graph.AddSamplesRolling(&v, 50000, 100000, &ok);
  f.graph.RedrawRolling();
  // Value 10 -> row 270; samples 3 rows high, carried columns 2.
  EXPECT_EQ(f.At(45, 272), kRed);    // column 0, a sample
  EXPECT_EQ(f.At(145, 270), kRed);   // column 100, carried
  EXPECT_EQ(f.At(145, 271), kRed);
  EXPECT_EQ(f.At(145, 272), kWhite);
  EXPECT_EQ(f.At(235, 272), kRed);   // column 190, a sample
  EXPECT_EQ(f.At(244, 271), kRed);   // column 199
  EXPECT_EQ(f.At(245, 271), kWhite);  // the newest column is not shown yet
  // Before the plot is full the time labels start at 0: grid at 125.
  EXPECT_EQ(f.graph.timeStep, 20000u);
  EXPECT_EQ(f.At(125, 5), kGrey);
  EXPECT_EQ(f.At(85, 5), kWhite);
  // Blink square.
  const uint32_t blink = f.At(0, 320);
  EXPECT_TRUE(blink == kRed || blink == kBlack);
  f.graph.RedrawRolling();
  EXPECT_NE(f.At(0, 320), blink);
}

TEST(TimeGraphRolling, FullPlotScrollsItsTimeLabels) {
  GraphFixture f;
  f.graph.timeBase = 100000;
  f.graph.ComputeTimeStep();
  f.SetVars({kRed}, true);
  f.graph.Reset();
  const int32_t ok = 1, v = 50;
  for (uint64_t t = 0; t <= 130000; t += 250) f.graph.AddSamplesRolling(&v, t, 100000, &ok);
  EXPECT_EQ(f.graph.drawnColumns, 400);
  f.graph.RedrawRolling();
  // Labels end at the latest sample: offset 30000, first grid line at 10000.
  EXPECT_EQ(f.At(85, 5), kGrey);
  EXPECT_EQ(f.At(125, 5), kWhite);
  // The curve spans the whole plot.
  EXPECT_EQ(f.At(46, 150), kRed);
  EXPECT_EQ(f.At(444, 150), kRed);
}

TEST(TimeGraphRolling, HistoryLongerThanSeventyOneMinutesStillDraws) {
  GraphFixture f;
  f.graph.historySize = 200000;
  f.SetVars({kRed}, true);
  f.graph.Reset();
  const int32_t ok = 1, v = 50;
  const uint64_t end = UINT64_C(5000000000);  // 83 minutes
  for (uint64_t t = end - 300000; t <= end; t += 100) f.graph.AddSamplesRolling(&v, t, 50000, &ok);
  f.graph.live = 0;
  f.graph.UpdateHistoryScroll();
  EXPECT_EQ(f.graph.viewStart, end - 50000);
  EXPECT_EQ(f.At(245, 150), kRed);
  // Scrolling back to the oldest kept data.
  f.graph.ScrollTo(f.graph.storeA->Span() - 50000);
  EXPECT_EQ(f.graph.viewStart, f.graph.storeA->FirstTs());
  EXPECT_EQ(f.At(245, 150), kRed);
}

// The fast painter must give exactly the pixels of one fill per rectangle,
// whatever the data: overlapping curves, noise, values off the axis, time
// going backwards, views starting in the middle.
TEST(TimeGraphSweep, FastPainterMatchesPlainFills) {
  std::mt19937 rng(1234);
  struct Case {
    int W, H, vars;
    uint32_t timeBase;
    int samples;
    int noise;
    int32_t ymin, ymax;
  };
  const Case cases[] = {{446, 325, 1, 50000, 20000, 3, -20, 120},    {446, 325, 3, 50000, 5000, 40, -20, 120},
                        {1000, 600, 5, 200000, 60000, 10, -20, 120}, {100, 80, 4, 50000, 3000, 200, -20, 120},
                        {2000, 700, 8, 50000, 40000, 1, -20, 120},   {48, 30, 2, 50000, 1000, 5, -20, 120},
                        {880, 600, 8, 1000000, 100000, 30, 0, 100},  // dense: many samples per column
                        {446, 325, 3, 50000, 8000, 20, 49, 52},       // most values off the axis
                        {446, 325, 3, 50000, 8000, 20, INT32_MIN, INT32_MAX}};  // no row table
  for (const Case& c : cases) {
    GraphFixture f(c.W, c.H);
    f.graph.timeBase = c.timeBase;
    f.graph.ComputeTimeStep();
    f.graph.ymin = c.ymin;
    f.graph.ymax = c.ymax;
    std::vector<uint32_t> rgb;
    for (int i = 0; i < c.vars; ++i) rgb.push_back(0x101010u * static_cast<uint32_t>(i + 1) + 0x800000u);
    f.SetVars(rgb, false);
    f.graph.Reset();
    std::vector<int32_t> vals(c.vars), ok(c.vars);
    std::uniform_int_distribution<int> noise(-c.noise, c.noise), coin(0, 9);
    int64_t t = 0;
    for (int s = 0; s < c.samples; ++s) {
      t += static_cast<int64_t>(rng() % (2 * c.timeBase / c.samples + 1));
      if (coin(rng) == 0) t -= static_cast<int64_t>(rng() % 300);  // out of order now and then
      if (t < 0) t = 0;
      for (int i = 0; i < c.vars; ++i) {
        vals[i] = 50 + i * 3 + noise(rng) + (coin(rng) == 0 ? noise(rng) * 5 : 0);
        ok[i] = coin(rng) < 7;
      }
      f.graph.AddSamples(vals.data(), t, ok.data());
    }
    f.graph.EndSweep();
    const size_t bytes = static_cast<size_t>(f.surface->pitch) * f.surface->h;
    for (uint64_t start : {uint64_t{0}, uint64_t{c.timeBase / 3}}) {
      std::vector<uint8_t> plain(bytes), fast(bytes);
      f.graph.fastDrawing = false;
      f.graph.DrawBackground();
      f.graph.RedrawFromHistory(start);
      memcpy(plain.data(), f.surface->pixels, bytes);
      f.graph.fastDrawing = true;
      f.graph.DrawBackground();
      f.graph.RedrawFromHistory(start);
      memcpy(fast.data(), f.surface->pixels, bytes);
      ASSERT_EQ(plain, fast) << c.W << "x" << c.H << " vars " << c.vars << " start " << start;
    }
  }
}

}  // namespace
