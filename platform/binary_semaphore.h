#pragma once
// A semaphore whose count never exceeds 1: a burst of posts costs the
// waiting consumer one wake-up.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vemo::platform {

class BinarySemaphore {
 public:
  // Raises the count to 1 (a post beyond 1 is ignored) and wakes one waiter.
  void Post() {
    {
      std::lock_guard<std::mutex> lock(m_);
      posted_ = true;
    }
    cv_.notify_one();
  }
  // Takes a pending post without waiting; false when there was none.
  bool TryWait() {
    std::lock_guard<std::mutex> lock(m_);
    const bool was = posted_;
    posted_ = false;
    return was;
  }
  // Waits up to `ms` milliseconds for a post and takes it; false on time-out.
  bool WaitFor(int ms) {
    std::unique_lock<std::mutex> lock(m_);
    if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return posted_; })) return false;
    posted_ = false;
    return true;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool posted_ = false;
};

}  // namespace vemo::platform
