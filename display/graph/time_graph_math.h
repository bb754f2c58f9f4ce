#pragma once
// Number helpers shared by the graphs' drawing files.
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

// n / d as C++ divides integers (truncated toward zero), for one d and many
// n: a multiplication by 1/d, corrected to the exact quotient with integer
// arithmetic, instead of a 64-bit division per point. d must not be 0.
class TruncatingDivision {
 public:
  explicit TruncatingDivision(int64_t d) : d_(d), inv_(1.0 / static_cast<double>(d)) {}
  int64_t Of(int64_t n) const {
    constexpr int64_t kExact = int64_t{1} << 52;
    if (d_ <= 0 || d_ >= kExact || n <= -kExact || n >= kExact) return n / d_;
    int64_t q = static_cast<int64_t>(static_cast<double>(n) * inv_);
    // The exact quotient leaves a remainder of n's sign smaller than d.
    if (n >= 0) {
      while (n - q * d_ < 0) --q;
      while (n - q * d_ >= d_) ++q;
    } else {
      while (n - q * d_ > 0) ++q;
      while (n - q * d_ <= -d_) --q;
    }
    return q;
  }

 private:
  int64_t d_;
  double inv_;
};

}  // namespace vemo::display
