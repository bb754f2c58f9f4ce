#include "platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/clock.h"
#include "platform/serial_termios.h"

namespace vemo::platform {
namespace {

// Whether a character device may be a serial line: sysfs names the
// subsystem of every registered device ("tty" for serial ports; ptys have no
// entry and are let through, to be checked by the terminal calls after
// opening). The aliases /dev/tty, /dev/console and /dev/ptmx are no ports.
bool IsTtyDevice(const struct stat& st) {
  if (!S_ISCHR(st.st_mode)) return false;
  const unsigned maj = major(st.st_rdev), min = minor(st.st_rdev);
  if (maj == 5 && min <= 2) return false;
  const std::string entry = "/sys/dev/char/" + std::to_string(maj) + ":" + std::to_string(min);
  struct stat e;
  if (lstat(entry.c_str(), &e) != 0) return true;  // not registered in sysfs (a pty, or no sysfs)
  char target[PATH_MAX];
  const ssize_t n = readlink((entry + "/subsystem").c_str(), target, sizeof target - 1);
  if (n <= 0) return true;
  target[n] = '\0';
  const std::string subsystem = target;
  const size_t slash = subsystem.rfind('/');
  return subsystem.substr(slash == std::string::npos ? 0 : slash + 1) == "tty";
}

}  // namespace

SerialPort::~SerialPort() { Close(); }

int SerialPort::Fail(const std::string& what) {
  lastError_ = what;
  return -1;
}

std::string SerialDeviceProblem(const std::string& name) {
  if (name.empty()) return "no device given";
  const std::string path = name.find('/') == std::string::npos ? "/dev/" + name : name;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return path + ": " + strerror(errno);
  if (!IsTtyDevice(st)) return path + ": not a serial port";
  return std::string();
}

int SerialPort::Open(const std::string& name) {
  Close();
  // The name comes from a settings file: look before opening, because
  // opening some devices has effects of its own (a watchdog starts, a tape
  // rewinds, /dev/ptmx makes a new terminal).
  const std::string problem = SerialDeviceProblem(name);
  if (!problem.empty()) return Fail(problem);
  const std::string path = name.find('/') == std::string::npos ? "/dev/" + name : name;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return Fail(path + ": " + strerror(errno));
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail(path + ": " + strerror(errno));
  std::string error;
  struct stat opened;
  if (fstat(fd, &opened) != 0 || !S_ISCHR(opened.st_mode) || opened.st_rdev != st.st_rdev) {
    ::close(fd);
    return Fail(path + ": not a serial port");
  }
  // TIOCEXCL keeps out other programs without privileges; the lock also
  // keeps out a second opener running as root, whom TIOCEXCL lets through.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return Fail(path + ": port in use");
  }
  if (TtyMakeRaw(fd, &error) != 0) {
    ::close(fd);
    return Fail(path + ": " + error);
  }
  if (TtySetExclusive(fd, true) != 0) {
    ::close(fd);
    return Fail(path + ": cannot get exclusive use");
  }
  wakeup_.Reset();
  std::lock_guard<std::mutex> lock(m_);
  fd_ = fd;
  lastError_.clear();
  gone_.store(false);
  goneReason_.clear();
  return 0;
}

void SerialPort::MarkGone(const char* why) {
  std::lock_guard<std::mutex> lock(m_);
  if (closing_ || gone_.load()) return;  // a close in progress is no loss of the line
  goneReason_ = why;
  gone_.store(true);
}

std::string SerialPort::GoneReason() {
  std::lock_guard<std::mutex> lock(m_);
  return goneReason_;
}

bool SerialPort::WaitUnlessClosed(int timeout_ms) {
  if (wakeup_.fd() < 0) return true;
  pollfd p{wakeup_.fd(), POLLIN, 0};
  return !(poll(&p, 1, timeout_ms) > 0 && (p.revents & POLLIN));
}

bool SerialPort::IsOpen() {
  std::lock_guard<std::mutex> lock(m_);
  return fd_ >= 0 && !closing_;
}

int SerialPort::Enter() {
  std::lock_guard<std::mutex> lock(m_);
  if (fd_ < 0 || closing_) return -1;
  ++users_;
  return fd_;
}

void SerialPort::Leave() {
  std::lock_guard<std::mutex> lock(m_);
  if (--users_ == 0) idle_.notify_all();
}

void SerialPort::Close() {
  std::unique_lock<std::mutex> lock(m_);
  idle_.wait(lock, [this] { return !closing_; });
  if (fd_ < 0) return;
  closing_ = true;
  wakeup_.Signal();  // stays raised until the next Open
  idle_.wait(lock, [this] { return users_ == 0; });
  const int fd = fd_;
  TtySetExclusive(fd, false);  // a pty outlives this descriptor: let the next opener in
  ::close(fd);
  fd_ = -1;
  closing_ = false;
  idle_.notify_all();
}

int SerialPort::SetLine(const SerialLine& line) {
  const int fd = Enter();
  if (fd < 0) return Fail("port not open");
  std::string error;
  const int rc = TtyApplyLine(fd, line, &error);
  Leave();
  return rc == 0 ? 0 : Fail(error);
}

void SerialPort::SetTimeouts(const SerialTimeouts& t) {
  std::lock_guard<std::mutex> lock(m_);
  timeouts_ = t;
}

int SerialPort::Read(uint8_t* buf, int n) {
  const int fd = Enter();
  if (fd < 0) return -1;
  SerialTimeouts t;
  {
    std::lock_guard<std::mutex> lock(m_);
    t = timeouts_;
  }
  const bool immediate =
      t.readInterval == SerialTimeouts::kNoWait && t.readTotalMultiplier == 0 && t.readTotalConstant == 0;
  const bool hasTotal = t.readTotalMultiplier != 0 || t.readTotalConstant != 0;
  const bool hasInterval = t.readInterval != 0 && t.readInterval != SerialTimeouts::kNoWait;
  const uint64_t start = TickCountMs();
  const uint64_t totalDeadline =
      start + static_cast<uint64_t>(t.readTotalMultiplier) * static_cast<uint64_t>(std::max(n, 0)) +
      t.readTotalConstant;
  uint64_t lastByte = 0;
  int got = 0;
  int result = 0;
  while (got < n) {
    const ssize_t r = ::read(fd, buf + got, static_cast<size_t>(n - got));
    if (r > 0) {
      got += static_cast<int>(r);
      lastByte = TickCountMs();
      continue;
    }
    if (r == 0) {  // hung up (with VMIN 1, an empty line gives EAGAIN instead)
      MarkGone("the line hung up");
      result = -1;
      break;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) {
      if (errno == EIO || errno == ENXIO || errno == ENODEV) MarkGone(strerror(errno));
      result = -1;
      break;
    }
    if (immediate) break;
    const uint64_t now = TickCountMs();
    int64_t wait = -1;  // no limit
    if (hasTotal) wait = totalDeadline > now ? static_cast<int64_t>(totalDeadline - now) : 0;
    if (hasInterval && got > 0) {
      const uint64_t due = lastByte + t.readInterval;
      const int64_t w = due > now ? static_cast<int64_t>(due - now) : 0;
      wait = wait < 0 ? w : std::min(wait, w);
    }
    if (wait == 0) break;
    const int waitMs = wait < 0 || wait > 0x7FFFFFFF ? -1 : static_cast<int>(wait);
    const WaitResult w = vemo::platform::WaitReadable(fd, wakeup_, waitMs);
    if (w == WaitResult::kWoken || w == WaitResult::kError) {
      result = -1;
      break;
    }
    // Readable or timed out: one more read decides (a time-out then ends
    // the loop through a wait of 0).
  }
  Leave();
  return result < 0 ? -1 : got;
}

void SerialPort::SetWritesCancelled(bool cancelled) {
  if (cancelled) writeCancel_.Signal();
  else writeCancel_.Reset();
}

int SerialPort::Write(const uint8_t* data, int n) {
  if (n <= 0) return IsOpen() ? 0 : -1;
  if (writeCancel_.IsSignalled()) return -1;
  std::lock_guard<std::mutex> writer(writeMutex_);
  const int fd = Enter();
  if (fd < 0) return -1;
  SerialTimeouts t;
  {
    std::lock_guard<std::mutex> lock(m_);
    t = timeouts_;
  }
  const bool hasTotal = t.writeTotalMultiplier != 0 || t.writeTotalConstant != 0;
  const uint64_t deadline =
      TickCountMs() + static_cast<uint64_t>(t.writeTotalMultiplier) * static_cast<uint64_t>(n) + t.writeTotalConstant;
  int done = 0;
  int result = 0;
  while (done < n) {
    const ssize_t w = ::write(fd, data + done, static_cast<size_t>(n - done));
    if (w > 0) {
      done += static_cast<int>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN) {
      if (errno == EIO || errno == ENXIO || errno == ENODEV) MarkGone(strerror(errno));
      result = -1;
      break;
    }
    int waitMs = -1;
    if (hasTotal) {
      const uint64_t now = TickCountMs();
      if (now >= deadline) break;
      waitMs = static_cast<int>(std::min<uint64_t>(deadline - now, 0x7FFFFFFF));
    }
    // Writable, closed, cancelled or timed out (the loop's next turn decides).
    pollfd p[3] = {{fd, POLLOUT, 0}, {wakeup_.fd(), POLLIN, 0}, {writeCancel_.fd(), POLLIN, 0}};
    const int r = poll(p, 3, waitMs);
    if (r < 0 && errno != EINTR) {
      result = -1;
      break;
    }
    if (r > 0 && ((p[1].revents | p[2].revents) & POLLIN)) {
      result = -1;
      break;
    }
    if (r > 0 && (p[0].revents & (POLLERR | POLLNVAL))) {
      result = -1;
      break;
    }
  }
  Leave();
  return result < 0 ? -1 : done;
}

int SerialPort::WaitReadable(int timeout_ms) {
  const int fd = Enter();
  if (fd < 0) return -1;
  const WaitResult r = vemo::platform::WaitReadable(fd, wakeup_, timeout_ms);
  Leave();
  if (r == WaitResult::kReadable) return 1;
  return r == WaitResult::kTimeout ? 0 : -1;
}

int SerialPort::Purge(bool rx, bool tx) {
  const int fd = Enter();
  if (fd < 0) return -1;
  const int rc = TtyFlush(fd, rx, tx);
  Leave();
  return rc;
}

}  // namespace vemo::platform
