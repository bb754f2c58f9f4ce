// The XY graph's points and drawing, rendered off-screen into 24-bit SDL
// surfaces and checked pixel by pixel.
#include "display/graph/xy_plot.h"

#include "display/graph/time_graph_math.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <memory>
#include <string>
#include <vector>

namespace {

// Points are placed with a division by the axis range done as a
// multiplication and corrected: it must give C++'s truncated quotient for
// every numerator, near the multiples of the divisor above all, and for
// divisors and numerators where the multiplication alone rounds wrongly.
TEST(XyDivision, EqualsIntegerDivision) {
  std::mt19937_64 rng(3);
  const int64_t divisors[] = {1, 2, 3, 7, 600, 2000, 2001, 65535, 4294967295LL, (int64_t{1} << 40) + 1,
                              (int64_t{1} << 52) - 1, int64_t{1} << 52, -5};
  for (int64_t d : divisors) {
    const vemo::display::TruncatingDivision div(d);
    std::vector<int64_t> ns = {0, 1, -1, d, -d, d - 1, 1 - d, d + 1, -d - 1, (int64_t{1} << 52) - 1,
                               -(int64_t{1} << 52) + 1, int64_t{1} << 52, INT64_MAX, INT64_MIN + 1};
    for (int64_t k : {int64_t{3}, int64_t{1000}, int64_t{123456789}})
      for (int64_t e : {int64_t{-1}, int64_t{0}, int64_t{1}}) {
        if (d != 0 && k <= INT64_MAX / (d < 0 ? -d : d) - 2) {
          ns.push_back(k * d + e);
          ns.push_back(-k * d + e);
        }
      }
    for (int i = 0; i < 2000; ++i) ns.push_back(static_cast<int64_t>(rng() >> (rng() % 64)) * (i % 2 ? 1 : -1));
    for (int64_t n : ns) ASSERT_EQ(div.Of(n), n / d) << n << " / " << d;
  }
}

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kGrey = 0xC0C0C0, kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00A000, kBlue = 0x0000FF;

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

Surface MakeSurface(int w, int h) { return Surface(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0, 0, 0, 0)); }

uint32_t Pixel(SDL_Surface* s, int x, int y) {
  const auto* p = static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * 3;
  Uint8 r, g, b;
  SDL_GetRGB(p[0] | (p[1] << 8) | (p[2] << 16), s->format, &r, &g, &b);
  return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

// The bounding box of the pixels of `colour`.
SDL_Rect BoxOf(SDL_Surface* s, uint32_t colour) {
  int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x)
      if (Pixel(s, x, y) == colour) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
  if (x1 < 0) return SDL_Rect{0, 0, 0, 0};
  return SDL_Rect{static_cast<Sint16>(x0), static_cast<Sint16>(y0), static_cast<Uint16>(x1 - x0 + 1),
                  static_cast<Uint16>(y1 - y0 + 1)};
}

int CountOf(SDL_Surface* s, uint32_t colour) {
  int n = 0;
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) n += Pixel(s, x, y) == colour;
  return n;
}

// A plot with ranges 0..100 on both axes and one pair (variables 0 and 1).
void OnePair(XyPlot& plot, bool rolling, int ringSize, uint32_t colour = kRed) {
  plot.hMin = plot.vMin = 0;
  plot.hMax = plot.vMax = 100;
  plot.accumulate = rolling ? 1 : 0;
  ASSERT_TRUE(plot.AddPair(0, 1, colour));
  plot.SetBufferSize(ringSize);
}

void Add(XyPlot& plot, int32_t horizontal, int32_t vertical) {
  const int32_t values[2] = {horizontal, vertical};
  const int32_t valid[2] = {1, 1};
  plot.AddSample(values, valid, 2);
}

TEST(XyPlot, SweepPointDrawnWhereTheScaleSays) {
  XyPlot plot;
  OnePair(plot, false, 1000);
  Add(plot, 50, 50);
  plot.Flip();  // the sweep ends: the filled set is drawn
  Surface s = MakeSurface(400, 300);
  plot.Render(s.get(), nullptr, false);
  // w = 354, h = 275: hs = 3.54, vs = 2.75, centre (223, 138), size 3 x 2.
  const SDL_Rect box = BoxOf(s.get(), kRed);
  EXPECT_EQ(box.x, 221);
  EXPECT_EQ(box.y, 136);
  EXPECT_EQ(box.w, 3);
  EXPECT_EQ(box.h, 2);
  EXPECT_EQ(CountOf(s.get(), kRed), 6);
}

TEST(XyPlot, PointSizeAndClampingAtTheEdges) {
  XyPlot plot;
  OnePair(plot, true, 10);
  plot.pointSize = 6;
  Add(plot, 1000, -1000);  // beyond both ranges: pinned to the right end, bottom row
  Surface s = MakeSurface(400, 300);
  plot.Render(s.get(), nullptr, false);
  const SDL_Rect box = BoxOf(s.get(), kRed);
  // x limited to w + 45 = 399, y to h = 275; a 6 x 6 square centred there,
  // clipped by the surface on the right.
  EXPECT_EQ(box.x, 396);
  EXPECT_EQ(box.w, 4);
  EXPECT_EQ(box.y, 272);
  EXPECT_EQ(box.h, 6);
}

TEST(XyPlot, SweepSetsExchangeAtEachRefresh) {
  XyPlot plot;
  OnePair(plot, false, 1000);
  Surface s = MakeSurface(400, 300);
  Add(plot, 10, 10);
  // Before the sweep end the drawn set is the other one: nothing shown.
  plot.Render(s.get(), nullptr, false);
  EXPECT_EQ(CountOf(s.get(), kRed), 0);
  plot.Flip();
  plot.Render(s.get(), nullptr, false);
  EXPECT_EQ(CountOf(s.get(), kRed), 6);
  // The next sweep fills the other set and is shown at its own end only.
  Add(plot, 90, 90);
  Add(plot, 80, 80);
  EXPECT_EQ(plot.Filling().pointCount, 2u);
  plot.Flip();
  plot.Render(s.get(), nullptr, false);
  EXPECT_EQ(CountOf(s.get(), kRed), 12);
  const SDL_Rect box = BoxOf(s.get(), kRed);
  EXPECT_GT(box.x, 300);  // both points on the right: the first sweep's point is gone
}

TEST(XyPlot, AFlipShowsExactlyTheSweepItClosesAndKeepsTheNextOnesPoints) {
  XyPlot plot;
  OnePair(plot, false, 1000);
  Surface s = MakeSurface(400, 300);
  // An older sweep of five points on the left, drawn and done with.
  for (int i = 0; i < 5; ++i) Add(plot, 5 + i, 5 + i);
  plot.Flip();
  plot.Render(s.get(), nullptr, false);
  EXPECT_EQ(CountOf(s.get(), kRed), 5 * 6);
  // A sweep of three points in the middle ends (the consumer thread
  // flips); the next sweep's first two points, on the right, arrive before
  // the GUI thread draws.
  for (int i = 0; i < 3; ++i) Add(plot, 50 + i, 50);
  plot.Flip();
  Add(plot, 90, 90);
  Add(plot, 91, 90);
  plot.Render(s.get(), nullptr, false);
  EXPECT_EQ(CountOf(s.get(), kRed), 3 * 6) << "the closed sweep's three points, no more";
  const SDL_Rect shown = BoxOf(s.get(), kRed);
  EXPECT_GT(shown.x, 150);
  EXPECT_LT(shown.x + shown.w, 300);
  // At the next sweep end the two early points are there, with a third.
  Add(plot, 92, 90);
  plot.Flip();
  plot.Render(s.get(), nullptr, false);
  EXPECT_EQ(CountOf(s.get(), kRed), 3 * 6);
  EXPECT_GT(BoxOf(s.get(), kRed).x, 350);
}

TEST(XyPlot, SweepModeAfterRingsForRollingStoresNothingUntilAllocated) {
  XyPlot plot;
  OnePair(plot, true, 10);  // one set, for rolling mode
  plot.accumulate = 0;      // sweep mode without a new SetBufferSize
  Add(plot, 50, 50);
  plot.Flip();
  Add(plot, 60, 60);
  Surface s = MakeSurface(400, 300);
  plot.Render(s.get(), nullptr, false);  // must not touch the missing set
  plot.Flip();
  plot.Render(s.get(), nullptr, false);
  EXPECT_EQ(plot.DrawnRing(0) == nullptr, plot.drawSecond == 0);
  plot.SetBufferSize(10);  // now both sets exist
  Add(plot, 50, 50);
  plot.Flip();
  plot.Render(s.get(), nullptr, false);
  EXPECT_EQ(CountOf(s.get(), kRed), 6);
}

TEST(XyPlot, FullSweepRingDropsPointsUntilReset) {
  XyPlot plot;
  OnePair(plot, false, 1000);
  for (int i = 0; i < 1500; ++i) Add(plot, i % 100, 50);
  EXPECT_EQ(plot.Filling().pointCount, 1000u);
  EXPECT_EQ(plot.Filling().writeIndex, 0u);  // wrapped once, then stopped
  plot.ResetRing();
  Add(plot, 1, 1);
  EXPECT_EQ(plot.Filling().pointCount, 1u);
}

TEST(XyPlot, RollingRingOverwritesTheOldestAndDrawsFromIt) {
  XyPlot plot;
  OnePair(plot, true, 5);
  // Six points on a diagonal; the first is overwritten by the sixth.
  for (int i = 0; i < 6; ++i) Add(plot, 10 + 15 * i, 10 + 15 * i);
  EXPECT_EQ(plot.Filling().pointCount, 5u);
  EXPECT_EQ(plot.Filling().oldestIndex, 1u);
  EXPECT_EQ(plot.Filling().writeIndex, 1u);
  const XyPoint* ring = plot.DrawnRing(0);
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring[0].horizontal, 85);  // the sixth point sits in the first slot
  Surface s = MakeSurface(400, 300);
  plot.Render(s.get(), nullptr, false);
  EXPECT_EQ(CountOf(s.get(), kRed), 5 * 6);
  // The first point (10, 10) would be at x = (int)(35.4 + 46) = 81.
  EXPECT_NE(Pixel(s.get(), 81, 275 - 27), kRed);
  // Rolling mode keeps drawing the same set: Flip changes nothing.
  plot.Flip();
  EXPECT_EQ(plot.DrawnRing(0), ring);
}

TEST(XyPlot, PairWithoutItsXMemberStoresNothingOthersUnaffected) {
  XyPlot plot;
  plot.hMin = plot.vMin = 0;
  plot.hMax = plot.vMax = 100;
  plot.accumulate = 1;
  ASSERT_TRUE(plot.AddPair(0, 1, kRed));   // X member (1) never arrives
  ASSERT_TRUE(plot.AddPair(2, 3, kBlue));
  plot.SetBufferSize(100);
  const int32_t values[4] = {20, 0, 70, 30};
  const int32_t valid[4] = {1, 0, 1, 1};
  for (int i = 0; i < 3; ++i) plot.AddSample(values, valid, 4);
  EXPECT_EQ(plot.Filling().pointCount, 3u);
  Surface s = MakeSurface(400, 300);
  plot.Render(s.get(), nullptr, false);
  EXPECT_EQ(CountOf(s.get(), kRed), 0);
  EXPECT_GT(CountOf(s.get(), kBlue), 0);
  // A sample naming variables beyond the arrays updates nothing.
  XyPlot other;
  other.accumulate = 1;
  ASSERT_TRUE(other.AddPair(5, 9, kRed));
  other.SetBufferSize(10);
  other.AddSample(values, valid, 4);
  EXPECT_EQ(other.Filling().pointCount, 0u);
}

TEST(XyPlot, OnceBothMembersArrivedEitherUpdateStoresAgain) {
  XyPlot plot;
  OnePair(plot, true, 10);
  const int32_t values[2] = {40, 60};
  const int32_t onlyY[2] = {1, 0}, onlyX[2] = {0, 1};
  plot.AddSample(values, onlyY, 2);
  EXPECT_EQ(plot.Filling().pointCount, 0u);  // the X member has not arrived yet
  plot.AddSample(values, onlyX, 2);
  EXPECT_EQ(plot.Filling().pointCount, 1u);
  plot.AddSample(values, onlyY, 2);
  EXPECT_EQ(plot.Filling().pointCount, 2u);
  const int32_t none[2] = {0, 0};
  plot.AddSample(values, none, 2);
  EXPECT_EQ(plot.Filling().pointCount, 2u);
}

TEST(XyPlot, PairTableHoldsFive) {
  XyPlot plot;
  // One Y member and seven X members of pair 0, one pair 1 beside.
  std::vector<XyMember> vars = {{0, true, kRed}};
  for (int i = 0; i < 7; ++i) vars.push_back({0, false, 0x123456});
  vars.push_back({1, true, kBlue});
  vars.push_back({1, false, 0});
  vars.push_back({-1, true, 0});  // in no pair
  EXPECT_EQ(plot.BuildPairs(vars), 3);  // 8 pairs asked, 5 kept
  EXPECT_EQ(plot.pairCount, 5);
  for (int j = 0; j < 5; ++j) {
    EXPECT_EQ(plot.pairs[j].yVar, 0);
    EXPECT_EQ(plot.pairs[j].xVar, j + 1);
    EXPECT_EQ(plot.pairs[j].colour, kRed);
  }
  EXPECT_FALSE(plot.AddPair(9, 10, kGreen));
  EXPECT_EQ(plot.pairCount, 5);
  // A small table: Y of pair 1 found first in list order still pairs.
  std::vector<XyMember> few = {{1, false, 0}, {1, true, kGreen}, {2, true, kBlue}};
  EXPECT_EQ(plot.BuildPairs(few), 0);
  ASSERT_EQ(plot.pairCount, 1);
  EXPECT_EQ(plot.pairs[0].yVar, 1);
  EXPECT_EQ(plot.pairs[0].xVar, 0);
}

TEST(XyPlot, RingSizeBounded) {
  struct Case {
    int64_t asked;
    int pairs;
    bool rolling;
    size_t budget;
    uint32_t got;
  } cases[] = {
      {0, 1, false, XyPlot::kDefaultMemoryBudget, 1},
      {-5, 1, false, XyPlot::kDefaultMemoryBudget, 1},
      // No fixed cap below what the buffer dialog offers (there was one at
      // 2^20) ...
      {2000000, 1, true, size_t{24} * 2000000, 2000000},
      // ... only the memory: as many points as it allows.
      {16777215, 1, true, size_t{24} * 100000, 100000},
      {int64_t{1} << 40, 1, true, size_t{24} * 100000, 100000},
      // 5 pairs x 2 sets x 1000 points of 24 bytes = 240000 bytes.
      {100000, 5, false, 240000, 1000},
      {100000, 5, true, 240000, 2000},
      {3, 5, false, 1, 1},
  };
  for (const Case& c : cases) {
    XyPlot plot;
    plot.accumulate = c.rolling;
    plot.SetMemoryBudget(c.budget);
    for (int j = 0; j < c.pairs; ++j) plot.AddPair(0, 1, kRed);
    EXPECT_EQ(sizeof(XyPoint), 24u);
    EXPECT_EQ(plot.SetBufferSize(c.asked), c.got) << c.asked;
    EXPECT_EQ(plot.ringSize, c.got);
    EXPECT_EQ(plot.allocatedPairs, c.pairs);
    // The rings are usable at their whole size.
    for (uint32_t i = 0; i < c.got + 3; ++i) Add(plot, 1, 2);
    EXPECT_EQ(plot.Filling().pointCount, c.got);
  }
}

TEST(XyPlot, NoRingsNoPoints) {
  XyPlot plot;
  plot.AddPair(0, 1, kRed);  // pairs built, rings not allocated yet
  Add(plot, 1, 1);
  EXPECT_EQ(plot.Filling().pointCount, 0u);
  XyPlot empty;
  EXPECT_EQ(empty.SetBufferSize(50), 50u);  // no pairs: nothing allocated
  Add(empty, 1, 1);
  EXPECT_EQ(empty.Filling().pointCount, 0u);
  Surface s = MakeSurface(200, 100);
  empty.Render(s.get(), nullptr, false);
}

TEST(XyPlot, GridAxesAndBlink) {
  XyPlot plot;
  plot.hMin = plot.vMin = 0;
  plot.hMax = plot.vMax = 100;
  Surface s = MakeSurface(400, 300);
  plot.Render(s.get(), nullptr, true);
  const int w = 354, h = 275;
  // Axes.
  EXPECT_EQ(Pixel(s.get(), 45, 10), kBlack);
  EXPECT_EQ(Pixel(s.get(), 200, h), kBlack);
  EXPECT_EQ(Pixel(s.get(), 45 + w - 1, h), kBlack);
  // Vertical ticks every 10 units (27 pixels): the first at h - 27.
  EXPECT_EQ(Pixel(s.get(), 43, h - 27), kBlack);
  EXPECT_EQ(Pixel(s.get(), 200, h - 27), kGrey);
  EXPECT_EQ(Pixel(s.get(), 200, h - 26), kWhite);
  // Horizontal: off 50 at x = 50 * 354 / 100 + 45 = 222, off 100 at 399.
  EXPECT_EQ(Pixel(s.get(), 222, h + 2), kBlack);
  EXPECT_EQ(Pixel(s.get(), 222, 100), kGrey);
  EXPECT_EQ(Pixel(s.get(), 221, 100), kWhite);
  EXPECT_EQ(Pixel(s.get(), 399, 100), kGrey);
  // The blink square alternates red and black.
  EXPECT_EQ(Pixel(s.get(), 5, 295), kRed);
  plot.Render(s.get(), nullptr, true);
  EXPECT_EQ(Pixel(s.get(), 5, 295), kBlack);
  plot.Render(s.get(), nullptr, false);
  EXPECT_EQ(Pixel(s.get(), 5, 295), kWhite);
}

TEST(XyPlot, DenseGridKeepsTicksApart) {
  XyPlot plot;
  plot.hMin = plot.vMin = -1000;
  plot.hMax = plot.vMax = 1000;
  Surface s = MakeSurface(400, 300);
  plot.Render(s.get(), nullptr, false);
  // No two grey rows closer than 10 pixels, no two grey columns closer than 30.
  int lastRow = -100, lastCol = -100;
  for (int y = 0; y < 275; ++y)
    if (Pixel(s.get(), 300, y) == kGrey) {
      EXPECT_GT(y - lastRow, 9) << y;
      lastRow = y;
    }
  for (int x = 46; x < 400; ++x)
    if (Pixel(s.get(), x, 20) == kGrey) {
      EXPECT_GT(x - lastCol, 29) << x;
      lastCol = x;
    }
}

TEST(XyPlot, EmptyRangeDrawsNoPointsAndDoesNotFault) {
  XyPlot plot;
  OnePair(plot, true, 10);
  Add(plot, 5, 5);
  plot.hMin = plot.hMax = 5;
  Surface s = MakeSurface(400, 300);
  plot.Render(s.get(), nullptr, false);
  EXPECT_EQ(CountOf(s.get(), kRed), 0);
}

TEST(XyPlot, AxisLabelsWithTheFont) {
  ASSERT_EQ(TTF_Init(), 0);
  TTF_Font* font = TTF_OpenFont("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", 9);
  ASSERT_NE(font, nullptr);
  XyPlot plot;
  plot.hMin = plot.vMin = 0;
  plot.hMax = plot.vMax = 100;
  Surface s = MakeSurface(400, 300);
  plot.Render(s.get(), font, false);
  auto darkIn = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += Pixel(s.get(), x, y) == kBlack;
    return n;
  };
  // "  0" of the vertical axis at (5, h - 5) and "50" of the horizontal one
  // at (m + 35, h + 5) with m = 50 * 355 / 100 = 177.
  EXPECT_GT(darkIn(5, 270, 40, 290), 0);
  EXPECT_GT(darkIn(212, 280, 240, 298), 0);
  EXPECT_EQ(darkIn(100, 100, 200, 200), 0);
  // With points, for looking at (VEMO_SCREENSHOT_DIR).
  if (const char* dir = std::getenv("VEMO_SCREENSHOT_DIR")) {
    plot.accumulate = 1;
    plot.pointSize = 4;
    plot.AddPair(0, 1, kRed);
    plot.AddPair(1, 0, kBlue);
    plot.SetBufferSize(100);
    for (int i = 0; i < 40; ++i) Add(plot, 5 + 2 * i, 50 + (i * i) % 45);
    plot.Render(s.get(), font, true);
    SDL_SaveBMP(s.get(), (std::string(dir) + "/xy_plot.bmp").c_str());
  }
  TTF_CloseFont(font);
  TTF_Quit();
}

}  // namespace
