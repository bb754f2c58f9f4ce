#pragma once
// The single-instance lock: every running vemoview holds an exclusive lock
// (flock) on the file "instance.lock" in the per-user folder for its whole
// life, -s or not. The kernel lets go of the lock when the process ends,
// however it ends, so a crash leaves nothing behind that counts as a running
// instance, and no process of another user (which could have been given a
// dead instance's process number) is ever taken for one. The file lives
// among the program's own files, so it never stands in the way of a file or
// folder of the user's.
//
// GUI thread, during start-up.
#include <string>

namespace vemo::app {

class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  enum class Result {
    Held,          // this process holds the lock now
    OtherRunning,  // another running instance holds it
    Failed,        // no lock could be taken (no per-user folder, a link or
                   // something else than a regular file at the path, ...)
  };
  // Takes the lock on the file at `path` (created with mode 0600 when
  // missing; a link there is not followed). `error` (when given) says why
  // it Failed.
  Result Acquire(const std::string& path, std::string* error = nullptr);
  // Lets go of the lock (the destructor does too).
  void Release();

 private:
  int fd_ = -1;
};

}  // namespace vemo::app
