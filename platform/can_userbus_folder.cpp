#include "platform/can_userbus_folder.h"

#include <fcntl.h>
#include <pwd.h>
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
#include <vector>

#include "platform/clock.h"

namespace vemo::platform {

namespace {

// A folder of this user's, by its path (links followed), that nobody else
// may create names in.
bool OwnPrivateBase(const std::string& path) {
  struct stat st;
  return !path.empty() && path[0] == '/' && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// This user's home folder: $HOME when it is this user's own, else the one
// the user database gives; empty when neither is.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && OwnPrivateBase(home)) return home;
  std::vector<char> buf(16384);
  passwd pw;
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      OwnPrivateBase(found->pw_dir)) {
    return found->pw_dir;
  }
  return std::string();
}

std::string HostName() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "localhost";
  std::string name = host;
  for (char& c : name)
    if (c == '/') c = '_';
  return name;
}

}  // namespace

std::string UserBusFolder::DefaultPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/vemo-canbus-" + std::to_string(geteuid());
  // No runtime folder (after su, sudo or ssh, say): a shared folder such as
  // /tmp would let any local user take the name first. The home folder is
  // the user's own; the host name keeps machines that share it apart (the
  // sockets are local to one machine).
  const std::string home = HomeFolder();
  if (home.empty()) return std::string();
  return home + (home.back() == '/' ? "" : "/") + ".cache/vemo-canbus-" + HostName();
}

UserBusFolder::~UserBusFolder() {
  if (fd_ >= 0) close(fd_);
}

int UserBusFolder::Open(std::string* error) {
  path_ = DefaultPath();
  if (path_.empty()) {
    *error = "no private folder for the CAN bus: XDG_RUNTIME_DIR is not set and the home folder is not this "
             "user's own";
    return -1;
  }
  const size_t slash = path_.rfind('/');
  if (slash > 0) mkdir(path_.substr(0, slash).c_str(), 0700);  // ~/.cache, when missing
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
