/*
 * Lets one thread interrupt another's poll() through an eventfd counter. Signal makes the counter
 * non-zero, and both public waits poll it beside the device descriptor. Waiting never reads the
 * counter, so each later wait returns kWoken until Reset drains it.
 */
#include "platform/wakeup.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/clock.h"

namespace vemo::platform {

Wakeup::Wakeup() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Wakeup::~Wakeup() {
  if (fd_ >= 0) close(fd_);
}

void Wakeup::Signal() {
  if (fd_ < 0) return;
  uint64_t one = 1;
  ssize_t r = write(fd_, &one, sizeof one);
  (void)r;  // EAGAIN only when the counter is saturated: still signalled
}

void Wakeup::Reset() {
  if (fd_ < 0) return;
  uint64_t v;
  // The first read takes the whole count and zeroes it; the next fails with EAGAIN, which ends the
  // loop.
  while (read(fd_, &v, sizeof v) > 0) {
  }
}

bool Wakeup::IsSignalled() const {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

namespace {
WaitResult Wait(int fd, short events, const Wakeup& wakeup, int timeout_ms) {
  // Fixed once, so interruptions don't stretch the wait: 1000 ms interrupted after 300 leaves 700.
  const uint64_t deadline = TickCountMs() + (timeout_ms > 0 ? static_cast<uint64_t>(timeout_ms) : 0);
  for (;;) {
    // poll() skips a negative descriptor, so without an eventfd only `fd` and the time-out end the
    // wait.
    pollfd p[2] = {{wakeup.fd(), POLLIN, 0}, {fd, events, 0}};
    int wait_ms = timeout_ms;
    if (timeout_ms > 0) {
      const uint64_t now = TickCountMs();
      wait_ms = now >= deadline ? 0 : static_cast<int>(deadline - now);
    }
    const int n = poll(p, 2, wait_ms);
    if (n < 0) {
      if (errno == EINTR) continue;
      return WaitResult::kError;
    }
    // Tested first: a wake-up wins over waiting data.
    if (p[0].revents & POLLIN) return WaitResult::kWoken;
    // Errors and hang-ups count as ready, leaving the caller's own read or write to report them.
    if (p[1].revents & (events | POLLERR | POLLHUP)) {
      if ((p[1].revents & POLLNVAL) != 0) return WaitResult::kError;
      return WaitResult::kReadable;
    }
    if (p[1].revents & POLLNVAL) return WaitResult::kError;
    if (n == 0) return WaitResult::kTimeout;
  }
}
}  // namespace

WaitResult WaitReadable(int fd, const Wakeup& wakeup, int timeout_ms) {
  return Wait(fd, POLLIN, wakeup, timeout_ms);
}

WaitResult WaitWritable(int fd, const Wakeup& wakeup, int timeout_ms) {
  return Wait(fd, POLLOUT, wakeup, timeout_ms);
}

}  // namespace vemo::platform
