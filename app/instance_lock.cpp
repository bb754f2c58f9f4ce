/*
 * Opens the lock file, checks that it is a regular file and tries flock without waiting; the
 * descriptor kept in fd_ carries the lock until Release closes it.
 */
#include "app/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vemo::app {

InstanceLock::~InstanceLock() { Release(); }

void InstanceLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // lets go of the lock
  fd_ = -1;
}

InstanceLock::Result InstanceLock::Acquire(const std::string& path, std::string* error) {
  std::string scratch;
  std::string& why = error != nullptr ? *error : scratch;
  // flock belongs to the open file, not the process: with the old descriptor still open, a second
  // Acquire on the same path would give OtherRunning.
  Release();
  if (path.empty()) {
    why = "no per-user folder";
    return Result::Failed;
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) {
    why = path + ": " + (errno == ELOOP ? std::string("it is a symbolic link") : std::strerror(errno));
    return Result::Failed;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = path + ": it is not a regular file";
    ::close(fd);
    return Result::Failed;
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Saved first, because close may overwrite errno.
    const int e = errno;
    ::close(fd);
    if (e == EWOULDBLOCK) return Result::OtherRunning;
    why = path + ": " + std::strerror(e);
    return Result::Failed;
  }
  fd_ = fd;
  return Result::Held;
}

}  // namespace vemo::app
