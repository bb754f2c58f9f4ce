#pragma once
// Monotonic time for timestamps and intervals.
//
// The program's drivers stamp packets with a high-resolution counter and a
// millisecond tick count. Both come from CLOCK_MONOTONIC here, so they never
// jump with the wall clock and all interfaces that use them share one base.
#include <cstdint>

namespace vemo::platform {

// Current value of the high-resolution counter (nanoseconds since an
// arbitrary start). About 30 ns per call.
uint64_t PerfCounter();

// Ticks per second of PerfCounter(): 1,000,000,000.
uint64_t PerfFrequency();

// Counter ticks per microsecond, as the timestamping drivers use it:
// frequency / 1,000,000 when the counter runs faster than 1 MHz, else 1.
uint64_t PerfTicksPerUs();

// Microseconds since the counter's start: PerfCounter() / PerfTicksPerUs().
uint64_t PerfMicroseconds();

// Milliseconds since an arbitrary start (monotonic).
uint64_t TickCountMs();

}  // namespace vemo::platform
