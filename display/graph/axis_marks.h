#pragma once
// The scale marks of a graph axis, shared by the time graph and the XY plot.
#include <cstdint>

namespace vemo::display {

// Calls f(offset, pixel) for each mark of an axis that spans `range` units on
// `pixels` pixels: offsets are multiples of `step` from the axis start, the
// first is 0, a unit offset lies at pixel offset * pixels / range, and a mark
// is kept only when its pixel lies more than `minGap` pixels past the last
// mark kept. Offsets run below `range`, or up to it when `inclusive`.
//
// The next offset is computed directly instead of stepping through every
// multiple of `step`, so the cost grows with the marks drawn, not with the
// range (a range of 2^32 holds hundreds of millions of multiples of 10).
// Nothing is called for an empty range or an axis without pixels.
template <typename F>
void ForEachAxisMark(int64_t range, int64_t pixels, int64_t step, int64_t minGap, bool inclusive, F f) {
  if (range <= 0 || pixels <= 0 || step <= 0) return;
  int64_t last = 0;
  f(int64_t{0}, int64_t{0});
  for (;;) {
    // The smallest offset whose pixel is at least last + minGap + 1, rounded
    // up to a multiple of step.
    const int64_t need = (last + minGap + 1) * range;
    int64_t off = (need + pixels - 1) / pixels;
    off = (off + step - 1) / step * step;
    if (off == 0) off = step;
    if (inclusive ? off > range : off >= range) break;
    last = off * pixels / range;
    f(off, last);
  }
}

}  // namespace vemo::display
