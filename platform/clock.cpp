/*
 * Scales one monotonic nanosecond reading down by integer division, so microsecond and millisecond
 * values round down and share a start.
 */
#include "platform/clock.h"

#include <ctime>

namespace vemo::platform {

namespace {
constexpr uint64_t kNsPerSecond = 1000000000ull;

uint64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Seconds are widened before the multiplication, which would overflow a 32-bit time_t.
  return static_cast<uint64_t>(ts.tv_sec) * kNsPerSecond + static_cast<uint64_t>(ts.tv_nsec);
}
}  // namespace

uint64_t PerfCounter() { return MonotonicNs(); }

uint64_t PerfFrequency() { return kNsPerSecond; }

uint64_t PerfTicksPerUs() {
  const uint64_t f = PerfFrequency();
  // 1000 at the present frequency; the fallback of 1 keeps PerfMicroseconds from dividing by zero.
  return f > 1000000ull ? f / 1000000ull : 1;
}

uint64_t PerfMicroseconds() { return PerfCounter() / PerfTicksPerUs(); }

uint64_t TickCountMs() { return MonotonicNs() / 1000000ull; }

}  // namespace vemo::platform
