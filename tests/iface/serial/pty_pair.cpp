/*
 * Opens a pseudo-terminal, sets its slave end to raw mode and moves bytes through the master end.
 * The constructor makes the master non-blocking, so the sending and receiving methods wait in poll
 * rather than in read or write. If a step of opening fails, the constructor returns early with at
 * least one descriptor still -1, which ok() reports, so callers check that first.
 */
#include "tests/iface/serial/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>

namespace vemotest {

PtyPair::PtyPair() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) return;
  char name[128];
  if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
    close(master_);
    master_ = -1;
    return;
  }
  path_ = name;
  slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) return;
  termios t;
  tcgetattr(slave_, &t);
  cfmakeraw(&t);  // no echo from the first byte on
  tcsetattr(slave_, TCSANOW, &t);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

void PtyPair::MakeCooked() {
  termios t;
  tcgetattr(slave_, &t);
  t.c_iflag |= ICRNL | IXON;
  t.c_oflag |= OPOST | ONLCR;
  t.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
  tcsetattr(slave_, TCSANOW, &t);
}

void PtyPair::CloseMaster() {
  if (master_ >= 0) close(master_);
  // The -1 keeps the destructor from closing the same number again, and ok() turns false.
  master_ = -1;
}

bool PtyPair::Send(const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // A write may take part of the data when the line's buffer is nearly full, so `done` marks
    // where the next one resumes.
    const ssize_t w = write(master_, bytes.data() + done, bytes.size() - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
    } else if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{master_, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      return false;
    }
  }
  return true;
}

bool PtyPair::Send(const std::string& text) { return Send(std::vector<uint8_t>(text.begin(), text.end())); }

std::vector<uint8_t> PtyPair::Receive(size_t n, int timeout_ms) {
  std::vector<uint8_t> out;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (out.size() < n) {
    // The deadline was fixed before the loop, so retries shorten the wait instead of restarting
    // it.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    uint8_t buf[4096];
    // Capped at what is still wanted: with n = 3 and 5 bytes waiting, 2 stay for the next call.
    const ssize_t r = read(master_, buf, std::min(sizeof buf, n - out.size()));
    if (r <= 0) {
      if (r < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      break;
    }
    out.insert(out.end(), buf, buf + r);
  }
  return out;
}

std::vector<uint8_t> PtyPair::Drain(int quiet_ms) {
  std::vector<uint8_t> out;
  for (;;) {
    pollfd p{master_, POLLIN, 0};
    // The quiet time starts anew after each chunk, so the whole call can last longer than
    // quiet_ms.
    if (poll(&p, 1, quiet_ms) <= 0) break;
    uint8_t buf[4096];
    const ssize_t r = read(master_, buf, sizeof buf);
    if (r <= 0) break;
    out.insert(out.end(), buf, buf + r);
  }
  return out;
}

}  // namespace vemotest
