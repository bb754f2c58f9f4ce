// Axis marks: the direct computation against the definition (every multiple
// of the step, kept when its pixel is far enough past the last one kept).
#include "display/graph/axis_marks.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Marks = std::vector<std::pair<int64_t, int64_t>>;

Marks ByDefinition(int64_t range, int64_t pixels, int64_t step, int64_t gap, bool inclusive) {
  Marks out;
  int64_t last = 0;
  for (int64_t off = 0; inclusive ? off <= range : off < range; off += step) {
    const int64_t m = off * pixels / range;
    if (off != 0 && m <= last + gap) continue;
    last = m;
    out.emplace_back(off, m);
  }
  return out;
}

Marks Direct(int64_t range, int64_t pixels, int64_t step, int64_t gap, bool inclusive) {
  Marks out;
  vemo::display::ForEachAxisMark(range, pixels, step, gap, inclusive,
                                 [&](int64_t off, int64_t m) { out.emplace_back(off, m); });
  return out;
}

TEST(AxisMarks, SameMarksAsSteppingThroughEveryMultiple) {
  struct Case {
    int64_t pixels, step, gap;
  };
  const Case cases[] = {{400, 10, 9}, {37, 10, 9}, {755, 50, 29}, {1, 10, 9}, {2000, 50, 29}};
  for (const Case& c : cases) {
    for (int64_t range : {1, 9, 10, 11, 49, 50, 51, 99, 100, 101, 255, 1000, 4095, 65536, 1000003}) {
      for (bool inclusive : {false, true}) {
        EXPECT_EQ(Direct(range, c.pixels, c.step, c.gap, inclusive),
                  ByDefinition(range, c.pixels, c.step, c.gap, inclusive))
            << "range " << range << " pixels " << c.pixels << " step " << c.step << " inclusive " << inclusive;
      }
    }
  }
}

TEST(AxisMarks, FullIntRangeGivesAFewMarksOnly) {
  // The value range of a 32-bit variable: a stepping loop would visit
  // 429 million multiples of 10.
  const Marks m = Direct(int64_t{1} << 32, 600, 10, 9, false);
  ASSERT_FALSE(m.empty());
  EXPECT_LE(m.size(), 61u);
  for (size_t i = 1; i < m.size(); ++i) {
    EXPECT_GT(m[i].second, m[i - 1].second + 9);
    EXPECT_EQ(m[i].first % 10, 0);
  }
}

TEST(AxisMarks, NothingWithoutRangeOrPixels) {
  EXPECT_TRUE(Direct(0, 400, 10, 9, true).empty());
  EXPECT_TRUE(Direct(-5, 400, 10, 9, true).empty());
  EXPECT_TRUE(Direct(100, 0, 10, 9, true).empty());
}

}  // namespace
