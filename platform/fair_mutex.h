#pragma once
// A mutex that hands itself over in the order the threads asked for it (a
// ticket lock). A thread that releases it and asks again at once queues
// behind every thread already waiting, so a loop that holds the lock almost
// all the time (a device poll) cannot keep another thread out for longer
// than one turn. Meets the Lockable requirements (std::lock_guard works).
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vemo::platform {

class FairMutex {
 public:
  void lock() {
    std::unique_lock<std::mutex> l(m_);
    const uint64_t ticket = next_++;
    cv_.wait(l, [&] { return serving_ == ticket; });
  }
  void unlock() {
    {
      std::lock_guard<std::mutex> l(m_);
      ++serving_;
    }
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  uint64_t next_ = 0;     // the ticket the next caller of lock() draws
  uint64_t serving_ = 0;  // the ticket that holds the lock, or may take it now
};

}  // namespace vemo::platform
