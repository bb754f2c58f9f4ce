/*
 * Replaces, reads and copies whole files through POSIX calls. WriteFileSafely carries the name of
 * the first failing step through its sequence, so later steps are skipped and one exit removes the
 * temporary file. KeepBackup joins the other two functions: it reads the original with
 * ReadSmallFile and writes the copy with WriteFileSafely, so a copy appears under its name only
 * when complete.
 */
#include "app/settings/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace vemo::app {

namespace {

std::string SysError(const char* step) { return std::string(step) + ": " + std::strerror(errno); }

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// write() may take fewer bytes than asked, so the loop advances past what was accepted; a call
// interrupted by a signal is repeated.
bool WriteAll(int fd, const char* data, size_t len) {
  while (len > 0) {
    const ssize_t n = ::write(fd, data, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

// The umask can only be read by setting it, so it is set to 0 and put back at once. A mask of 022
// gives 0644.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool WriteFileSafely(const std::string& path, const std::string& bytes, std::string* error) {
  std::string scratch;
  std::string& err = error != nullptr ? *error : scratch;
  if (path.empty()) {
    err = "no file name";
    return false;
  }
  // The temporary name extends the target's own path, which keeps both in one folder: rename()
  // cannot cross file systems.
  std::string tmp = path + ".XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    err = SysError("create");
    return false;
  }
  struct stat old {};
  const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : NewFileMode();
  const char* failed = nullptr;
  // mkstemp creates the file with mode 0600, so the wanted mode has to be set explicitly before
  // the rename.
  if (::fchmod(fd, mode) != 0) failed = "chmod";
  else if (!WriteAll(fd, bytes.data(), bytes.size())) failed = "write";
  else if (::fsync(fd) != 0) failed = "fsync";
  // The message is built before close(), which could overwrite errno.
  if (failed != nullptr) err = SysError(failed);
  if (::close(fd) != 0 && failed == nullptr) {
    failed = "close";
    err = SysError(failed);
  }
  if (failed == nullptr && ::rename(tmp.c_str(), path.c_str()) != 0) {
    failed = "rename";
    err = SysError(failed);
  }
  if (failed != nullptr) {
    ::unlink(tmp.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder.
  const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // From here on the new contents are already in place, so a folder that cannot be opened or
  // flushed does not turn the result into a failure.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  err.clear();
  return true;
}

bool ReadSmallFile(const std::string& path, size_t maxBytes, std::string* out, int* error) {
  int scratch = 0;
  int& err = error != nullptr ? *error : scratch;
  err = 0;
  // O_NONBLOCK lets the open of a FIFO return at once, so that the S_ISREG test below can reject
  // it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    err = errno;
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) err = errno;
  bool ok = err == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= maxBytes;
  std::string data;
  if (ok) {
    data.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (ok && got < data.size()) {
      const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) err = errno;
      if (n <= 0) ok = n == 0;  // a file that shrank meanwhile ends early
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    data.resize(got);
  }
  ::close(fd);
  // `out` is assigned only on success; after a failure the caller's string keeps its old contents.
  if (ok) *out = std::move(data);
  return ok;
}

std::string KeepBackup(const std::string& path, const std::string& suffix) {
  std::string content;
  // Settings files are small; a huge one is not copied byte for byte here.
  if (!ReadSmallFile(path, size_t{256} << 20, &content)) return std::string();
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm tm {};
  localtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  const std::string base = path + "." + stamp;
  for (int n = 1; n < 1000; ++n) {
    const std::string name = n == 1 ? base + suffix : base + "-" + std::to_string(n) + suffix;
    struct stat st {};
    // lstat also counts a dangling symbolic link as a taken name. After 999 taken names the
    // function gives up and returns an empty string.
    if (::lstat(name.c_str(), &st) == 0) continue;
    return WriteFileSafely(name, content) ? name : std::string();
  }
  return std::string();
}

}  // namespace vemo::app
