#pragma once
// Number helpers shared by the time graph's drawing files.
#include <climits>
#include <cstdint>

namespace vemo::display {

// The integer nearest to x, halves going down: ceil(x - 0.5), without a call
// into libm (this runs once per drawn sample).
inline int64_t NearestDown(double x) {
  const double d = x - 0.5;
  if (!(d > -9.2e18 && d < 9.2e18)) return d > 0 ? INT64_MAX : INT64_MIN;
  int64_t t = static_cast<int64_t>(d);  // toward zero: already ceil below 0
  if (d > static_cast<double>(t)) ++t;
  return t;
}

inline int ToInt(double d) {
  if (!(d > INT_MIN)) return INT_MIN;
  if (d >= INT_MAX) return INT_MAX;
  return static_cast<int>(d);
}

}  // namespace vemo::display
