#pragma once
// Polling waits for tests of threaded code: generous limits, no fixed sleeps.
#include <chrono>
#include <thread>

namespace vemotest {

using Clock = std::chrono::steady_clock;

// Waits until `pred` holds or `ms` milliseconds pass; returns pred().
template <typename Pred>
bool WaitFor(Pred pred, int ms = 30000) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return pred();
}

inline long ElapsedMs(Clock::time_point t0) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

}  // namespace vemotest
