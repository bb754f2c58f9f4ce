#pragma once
// Where the user-space CAN buses of one user live: a folder only that user
// can enter, holding the endpoints' local sockets and one lock file per bus
// and net.
//
// The folder is "vemo-canbus-<uid>" in $XDG_RUNTIME_DIR when that is set to
// an absolute path, else ".cache/vemo-canbus-<host>" in the user's home
// folder ($HOME, or the user database's, whichever is a folder of this
// user's that nobody else may write to): never in a folder where another
// user could take the name first. It is created with mode 0700 (so is
// ".cache" when missing); an existing one is used only when it is a folder
// (not a link) owned by this user that nobody else may enter. The folder is kept open and every name in it is
// reached through that descriptor (/proc/self/fd/<fd>/<name>), so the length
// of its path does not matter and a folder swapped after the check is never
// followed.
//
// Names in the folder, for bus <bus> and net <net> ('@' cannot occur in a
// bus name): "<bus>@<net>.<k>" the socket of the endpoint in slot k,
// "<bus>@<net>.lock" the join lock.
//
// Threads: a folder object is used by one thread at a time; the lock file
// serialises joins and leaves across threads and processes.
#include <sys/socket.h>
#include <sys/un.h>

#include <string>

namespace vemo::platform {

class UserBusFolder {
 public:
  UserBusFolder() = default;
  ~UserBusFolder();
  UserBusFolder(const UserBusFolder&) = delete;
  UserBusFolder& operator=(const UserBusFolder&) = delete;

  // The folder this process uses (it may not exist yet); empty when there
  // is no runtime folder and no home folder of this user's.
  static std::string DefaultPath();

  // Opens the folder, creating it when missing. 0, or -1 with `error` set.
  int Open(std::string* error);
  const std::string& path() const { return path_; }
  int fd() const { return fd_; }

  // The socket address of `name` in the folder.
  socklen_t Address(const std::string& name, sockaddr_un* addr) const;
  // Whether an entry `name` exists.
  bool Exists(const std::string& name) const;
  // Removes the entry `name`; harmless when there is none.
  void Remove(const std::string& name) const;

 private:
  std::string path_;
  int fd_ = -1;
};

// The join lock of one bus and net: an exclusive lock on its lock file in
// the folder. While it is held, endpoints of that bus neither join nor
// leave.
class UserBusLock {
 public:
  UserBusLock() = default;
  ~UserBusLock() { Release(false); }
  UserBusLock(const UserBusLock&) = delete;
  UserBusLock& operator=(const UserBusLock&) = delete;

  // Waits up to `timeoutMs` for the lock on `name`. 0, or -1 with `error`.
  int Acquire(const UserBusFolder& folder, const std::string& name, int timeoutMs, std::string* error);
  // Lets go of the lock; with `removeFile` the lock file goes first (the
  // next one to lock makes a new one; a waiter that locked the removed file
  // notices and tries again).
  void Release(bool removeFile);

 private:
  const UserBusFolder* folder_ = nullptr;
  std::string name_;
  int fd_ = -1;
};

}  // namespace vemo::platform
