// The time graph's rolling mode beyond the basic column rules: the plot
// resized during a run, empty columns, the data range the Y-scale dialog
// proposes, and the scroll bar once a run has stopped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph_fixture.h"

using vemotest::GraphFixture;
using vemotest::kGreen;
using vemotest::kRed;
using vemotest::kWhite;

namespace {

// A triangle wave between 10 and 90 with a period of 40 ms, and a second
// variable that only comes in every third packet (in the others the page
// hands over its last value).
void Feed(GraphFixture& f, uint64_t from, uint64_t to) {
  for (uint64_t t = from; t <= to; t += 250) {
    const int phase = static_cast<int>(t / 250 % 160);
    const bool second = t % 750 == 0;
    const int32_t values[2] = {10 + (phase < 80 ? phase : 160 - phase),
                               static_cast<int32_t>(20 + (t - t % 750) / 10000 % 7)};
    const int32_t valid[2] = {1, second};
    f.graph.AddSamplesRolling(values, t, static_cast<int>(f.graph.timeBase), valid);
  }
}

void StartRolling(GraphFixture& f) {
  f.graph.timeBase = 100000;
  f.graph.ComputeTimeStep();
  f.SetVars({kRed, kGreen}, true);
  f.graph.Reset();
}

// The pixels where two pictures differ, but for the blink square (its
// colour alternates with every redraw).
std::string Differences(const GraphFixture& a, const GraphFixture& b) {
  if (a.surface->w != b.surface->w || a.surface->h != b.surface->h) return "sizes differ";
  std::string out;
  int n = 0;
  for (int y = 0; y < a.surface->h; ++y)
    for (int x = 0; x < a.surface->w; ++x) {
      if (x < 10 && y >= a.surface->h - 10) continue;
      if (a.At(x, y) == b.At(x, y)) continue;
      if (++n <= 5) out += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
    }
  return n == 0 ? "" : std::to_string(n) + " pixels, first " + out;
}

TEST(TimeGraphRolling, ResizedDuringARunShowsWhatThatWidthShowsFromTheStart) {
  // Widths of the reproduced faults: shrinking 846 -> 446 left 800 columns
  // on a 400 pixel plot; growing 446 -> 846 drew a false zero segment and a
  // jump.
  const int cases[][2] = {{846, 446}, {446, 846}, {446, 450}};
  for (const auto& c : cases) {
    GraphFixture resized(c[0]), fresh(c[1]);
    StartRolling(resized);
    StartRolling(fresh);
    Feed(resized, 0, 250000);
    resized.graph.RedrawRolling();
    resized.Resize(c[1]);
    Feed(fresh, 0, 250000);
    EXPECT_EQ(resized.graph.drawnColumns, c[1] - 46) << c[0] << " -> " << c[1];
    resized.graph.RedrawRolling();
    fresh.graph.RedrawRolling();
    EXPECT_EQ(Differences(resized, fresh), "") << c[0] << " -> " << c[1];
    // The newest column shows the latest sample.
    EXPECT_TRUE(resized.Any(c[1] - 2, 0, c[1] - 2, 299, kRed)) << c[0] << " -> " << c[1];
    // And the run goes on as if it had always had this width.
    Feed(resized, 250250, 330000);
    Feed(fresh, 250250, 330000);
    resized.graph.RedrawRolling();
    fresh.graph.RedrawRolling();
    EXPECT_EQ(Differences(resized, fresh), "") << c[0] << " -> " << c[1] << ", later";
  }
}

TEST(TimeGraphRolling, ResizedBeforeThePlotIsFull) {
  GraphFixture resized(846), fresh(446);
  StartRolling(resized);
  StartRolling(fresh);
  Feed(resized, 0, 30000);
  resized.Resize(446);
  Feed(fresh, 0, 30000);
  EXPECT_EQ(resized.graph.drawnColumns, fresh.graph.drawnColumns);
  resized.graph.RedrawRolling();
  fresh.graph.RedrawRolling();
  EXPECT_EQ(Differences(resized, fresh), "");
}

TEST(TimeGraphRolling, ColumnsBeforeTheFirstSampleDrawNothing) {
  GraphFixture f;
  StartRolling(f);
  // The first sample arrives a quarter through the plot: the columns before
  // it hold no value and must not be drawn or joined as zeros.
  const int32_t v[2] = {50, 50}, ok[2] = {1, 0};
  for (uint64_t t = 25000; t <= 60000; t += 500) f.graph.AddSamplesRolling(v, t, 100000, ok);
  f.graph.RedrawRolling();
  // Value 50 is row 150; a sample 3 rows high.
  EXPECT_FALSE(f.Any(46, 153, 444, 299, kRed));  // nothing below, down to value 0
  EXPECT_FALSE(f.Any(46, 153, 444, 299, kGreen));
  EXPECT_FALSE(f.Any(46, 0, 144, 299, kRed));    // nothing before the first sample
  EXPECT_EQ(f.At(145, 152), kRed);               // the first sample, at value 50
}

TEST(TimeGraphRolling, DataRangeOfTheShownColumns) {
  GraphFixture f;
  StartRolling(f);
  int max = 0, min = 0;
  f.graph.GetDataRange(&max, &min);  // nothing yet: the range last shown
  EXPECT_EQ(max, 100);
  EXPECT_EQ(min, -100);
  // Samples from a quarter of the plot on; the empty columns before them
  // hold no value (they would pull the minimum to 0).
  const int32_t ok[2] = {1, 1};
  const int32_t a[2] = {1200, 1150}, b[2] = {1300, 1100};
  f.graph.AddSamplesRolling(a, 25000, 100000, ok);
  f.graph.AddSamplesRolling(b, 40000, 100000, ok);
  f.graph.GetDataRange(&max, &min);
  EXPECT_EQ(max, 1200);  // the newest column is not shown yet
  EXPECT_EQ(min, 1150);
  f.graph.AddSamplesRolling(a, 50000, 100000, ok);
  f.graph.GetDataRange(&max, &min);
  EXPECT_EQ(max, 1300);
  EXPECT_EQ(min, 1100);
  // Once stopped: the range of the last redraw from the history.
  f.graph.live = 0;
  f.graph.RefreshScales();
  f.graph.GetDataRange(&max, &min);
  EXPECT_EQ(max, 1300);
  EXPECT_EQ(min, 1100);
}

// Records what the graph asks of its scroll bar.
struct ScrollHost : TimeGraphHost {
  void RefreshSurface() override {}
  void PostRedraw() override {}
  bool IsGuiThread() const override { return true; }
  void SetScrollbar(int64_t p, int64_t r) override {
    position = p;
    range = r;
  }
  void SetScrollScale(int s) override { scale = s; }
  void EnableScrollbar(bool on) override { enabled = on; }
  int64_t position = -1, range = -1;
  int scale = 0;
  bool enabled = true;
};

// A graph of one red variable with a scroll-bar host, on the fixture's
// surface (value axis 0..100, plot 400 x 300).
struct ScrollingGraph {
  explicit ScrollingGraph(bool rolling, int32_t historyUs = 0) : graph(&host) {
    graph.SetSurface(f.surface);
    graph.ymax = 100;
    graph.ymin = 0;
    graph.historySize = historyUs;
    const uint32_t red = vemo::display::SurfacePixel(kRed);
    graph.SetVariables(1, &red, rolling);
    graph.Reset();
  }
  ~ScrollingGraph() { graph.SetSurface(nullptr); }
  ScrollHost host;
  GraphFixture f;
  TimeGraph graph;
};

TEST(TimeGraphScroll, SweepViewAfterAStopHasNothingToScroll) {
  ScrollingGraph s(false);
  const int32_t v = 40, ok = 1;
  for (int64_t t = 0; t <= 50000; t += 100) s.graph.AddSamples(&v, t, &ok);
  s.graph.EndSweep();
  s.graph.live = 0;
  s.graph.RefreshScales();
  EXPECT_FALSE(s.host.enabled);
  EXPECT_EQ(s.host.range, -1);
  EXPECT_TRUE(s.f.Any(100, 175, 400, 185, kRed));  // the stopped sweep stays shown
}

TEST(TimeGraphScroll, RollingHistoryAfterAStopScrollsFromTheNewestView) {
  ScrollingGraph s(true, 200000);
  const int32_t ok = 1;
  for (uint64_t t = 0; t <= 400000; t += 100) {
    const int32_t v = static_cast<int32_t>(t / 1000 % 100);
    s.graph.AddSamplesRolling(&v, t, 50000, &ok);
  }
  s.graph.live = 0;
  s.graph.UpdateHistoryScroll();
  const int64_t span = static_cast<int64_t>(s.graph.storeA->Span());
  EXPECT_GE(span, 250000);
  EXPECT_TRUE(s.host.enabled);
  EXPECT_EQ(s.host.range, span - 50000);
  EXPECT_EQ(s.host.position, span - 50000);  // the thumb at the newest end
  EXPECT_EQ(s.graph.viewStart, 350000u);
  // Scrolled back by 100 ms, then redrawn (a slider move, a new Y scale):
  // the view stays where the user put it, and the bar with it.
  s.graph.ScrollTo(100000);
  EXPECT_EQ(s.graph.viewStart, 250000u);
  s.graph.RefreshScales();
  EXPECT_EQ(s.graph.viewStart, 250000u);
  EXPECT_EQ(s.host.position, static_cast<int64_t>(250000 - s.graph.storeA->FirstTs()));
  EXPECT_EQ(s.host.range, span - 50000);
  EXPECT_EQ(s.host.scale, 250);  // 50000 µs over 400 pixels, two per step
  EXPECT_TRUE(s.host.enabled);
}

}  // namespace
