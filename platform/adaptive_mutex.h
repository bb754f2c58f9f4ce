#pragma once
// AdaptiveMutex: a mutex for short critical sections that two busy threads
// take in turn (a ring's producer and its consumer). A thread that finds it
// taken spins a little before it sleeps, because the holder is about to
// release it: a plain mutex would put the thread to sleep at once and make
// the holder's release a system call to wake it, costing both threads
// microseconds for a section of a few dozen nanoseconds.
// glibc's adaptive mutex type does exactly this. Meets the standard's
// Lockable requirements (std::lock_guard, std::unique_lock).
#include <pthread.h>

namespace vemo::platform {

class AdaptiveMutex {
 public:
  AdaptiveMutex() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
    pthread_mutex_init(&m_, &attr);
    pthread_mutexattr_destroy(&attr);
  }
  ~AdaptiveMutex() { pthread_mutex_destroy(&m_); }
  AdaptiveMutex(const AdaptiveMutex&) = delete;
  AdaptiveMutex& operator=(const AdaptiveMutex&) = delete;

  void lock() { pthread_mutex_lock(&m_); }
  bool try_lock() { return pthread_mutex_trylock(&m_) == 0; }
  void unlock() { pthread_mutex_unlock(&m_); }

 private:
  pthread_mutex_t m_;
};

}  // namespace vemo::platform
