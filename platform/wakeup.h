#pragma once
// A wake-up signal for blocking reads.
//
// On Linux, close() on a descriptor does not wake another thread blocked in
// recvfrom() or read() on it. Drivers therefore wait with poll() on their
// device descriptor *and* this eventfd; Signal() makes every such wait return
// at once, and the flag stays raised until Reset().
#include <chrono>

namespace vemo::platform {

class Wakeup {
 public:
  Wakeup();
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  // Raises the signal. Safe from any thread, async-signal-safe.
  void Signal();
  // Lowers the signal again (drains the counter).
  void Reset();
  bool IsSignalled() const;
  // The descriptor to put into a poll set (readable while signalled);
  // -1 when the eventfd could not be created.
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Result of WaitReadable.
enum class WaitResult { kReadable, kTimeout, kWoken, kError };

// Waits until `fd` is readable, `wakeup` is signalled or `timeout_ms` passes
// (negative: no time-out). EINTR restarts the wait with the remaining time.
WaitResult WaitReadable(int fd, const Wakeup& wakeup, int timeout_ms);

// Same, for writability.
WaitResult WaitWritable(int fd, const Wakeup& wakeup, int timeout_ms);

}  // namespace vemo::platform
