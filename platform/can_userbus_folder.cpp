#include "platform/can_userbus_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/clock.h"

namespace vemo::platform {

std::string UserBusFolder::DefaultPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string base = runtime != nullptr && runtime[0] == '/' ? runtime : "/tmp";
  return base + "/vemo-canbus-" + std::to_string(geteuid());
}

UserBusFolder::~UserBusFolder() {
  if (fd_ >= 0) close(fd_);
}

int UserBusFolder::Open(std::string* error) {
  path_ = DefaultPath();
  if (mkdir(path_.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = "cannot create the CAN bus folder " + path_ + ": " + std::strerror(errno);
    return -1;
  }
  const int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open the CAN bus folder " + path_ + ": " + std::strerror(errno);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    *error = "the CAN bus folder " + path_ + " is not private to this user (it must be a folder of user " +
             std::to_string(geteuid()) + " with mode 0700)";
    close(fd);
    return -1;
  }
  fd_ = fd;
  return 0;
}

socklen_t UserBusFolder::Address(const std::string& name, sockaddr_un* addr) const {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  const std::string path = "/proc/self/fd/" + std::to_string(fd_) + "/" + name;
  const size_t n = std::min(path.size(), sizeof addr->sun_path - 1);
  std::memcpy(addr->sun_path, path.data(), n);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + n + 1);
}

bool UserBusFolder::Exists(const std::string& name) const {
  struct stat st;
  return fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

void UserBusFolder::Remove(const std::string& name) const { unlinkat(fd_, name.c_str(), 0); }

int UserBusLock::Acquire(const UserBusFolder& folder, const std::string& name, int timeoutMs, std::string* error) {
  Release(false);
  const uint64_t deadline = TickCountMs() + static_cast<uint64_t>(timeoutMs);
  for (;;) {
    const int fd = openat(folder.fd(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      *error = "cannot open the bus lock " + name + ": " + std::strerror(errno);
      return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // The holder before may have removed the file as it let go: then this
      // lock is on a file nobody else will lock. Only the file still under
      // the name counts.
      struct stat held, named;
      if (fstat(fd, &held) == 0 && fstatat(folder.fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
          held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
        folder_ = &folder;
        name_ = name;
        fd_ = fd;
        return 0;
      }
      close(fd);
      continue;
    }
    const int e = errno;
    close(fd);
    if (e != EWOULDBLOCK && e != EINTR) {
      *error = "cannot lock " + name + ": " + std::strerror(e);
      return -1;
    }
    if (TickCountMs() > deadline) {
      *error = "the bus lock " + name + " stayed taken";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void UserBusLock::Release(bool removeFile) {
  if (fd_ < 0) return;
  if (removeFile) folder_->Remove(name_);
  close(fd_);  // lets go of the lock
  fd_ = -1;
  folder_ = nullptr;
}

}  // namespace vemo::platform
