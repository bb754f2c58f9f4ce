#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace vemo::platform {

bool ParseIPv4(const std::string& text, uint32_t* addr_net) {
  uint32_t host = 0;
  size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= text.size() || text[i] != '.') return false;
      ++i;
    }
    size_t digits = 0;
    uint32_t v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      v = v * 10 + static_cast<uint32_t>(text[i] - '0');
      if (v > 255) return false;
      ++i;
      ++digits;
    }
    if (digits == 0) return false;
    host = (host << 8) | v;
  }
  if (i != text.size()) return false;
  *addr_net = htonl(host);
  return true;
}

UdpSocket::~UdpSocket() { Close(); }

int UdpSocket::Fail(const char* what) {
  last_error_ = std::string(what) + ": " + std::strerror(errno);
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  return -1;
}

int UdpSocket::Open(const std::string& ip, uint16_t port, int rcvbuf_bytes, int rcv_timeout_ms) {
  std::lock_guard<std::mutex> lock(send_mutex_);
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  ClearAbort();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (!ParseIPv4(ip, &addr.sin_addr.s_addr)) {
    errno = EINVAL;
    return Fail("address");
  }
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd_ < 0) return Fail("socket");
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return Fail("bind");
  // The kernel clamps the buffer to net.core.rmem_max without an error.
  if (::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &rcvbuf_bytes, sizeof rcvbuf_bytes) != 0)
    return Fail("setsockopt(SO_RCVBUF)");
  // Each datagram then carries the count of datagrams the kernel dropped
  // on this socket for want of room, so that loss can be shown.
  const int on = 1;
  if (::setsockopt(fd_, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on) != 0) return Fail("setsockopt(SO_RXQ_OVFL)");
  // Optional: the kernel's receive time of each datagram, so that a batch
  // taken at once still carries the times its datagrams arrived. Without it
  // a batch is stamped with the time it was taken.
  (void)::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  drop_counter_ = 0;
  kernel_drops_ = 0;
  timeout_ms_ = rcv_timeout_ms;
  bound_ip_ = ip;
  bound_port_ = port;
  last_error_.clear();
  return 0;
}

uint16_t UdpSocket::LocalPort() const {
  if (fd_ < 0) return 0;
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

// One non-blocking receive (`take`, returning a count or -1 with errno);
// when nothing waits, waits until the socket is readable, the time-out
// passes or Abort wakes it, and tries once more. Under load something is
// usually waiting already: one system call.
template <typename Take>
int UdpSocket::TakeOrWait(Take take) {
  if (fd_ < 0) return kFailed;
  if (aborted_.load()) return kAborted;
  ssize_t n = take();
  if (n >= 0) return static_cast<int>(n);
  if (errno != EAGAIN && errno != EWOULDBLOCK) return kFailed;
  switch (WaitReadable(fd_, wakeup_, timeout_ms_)) {
    case WaitResult::kReadable:
      break;
    case WaitResult::kTimeout:
      return kTimedOut;
    case WaitResult::kWoken:
      return kAborted;
    case WaitResult::kError:
      return kFailed;
  }
  n = take();
  if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? kTimedOut : kFailed;
  return static_cast<int>(n);
}

int UdpSocket::Receive(uint8_t* buf, int cap) {
  const size_t size = static_cast<size_t>(cap < 0 ? 0 : cap);
  return TakeOrWait([&] { return ::recvfrom(fd_, buf, size, MSG_DONTWAIT, nullptr, nullptr); });
}

void UdpSocket::NoteDropCounter(const msghdr& msg) {
  msghdr& m = const_cast<msghdr&>(msg);  // CMSG_NXTHDR takes no const
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SO_RXQ_OVFL || c->cmsg_len < CMSG_LEN(sizeof(uint32_t)))
      continue;
    uint32_t counter;
    std::memcpy(&counter, CMSG_DATA(c), sizeof counter);
    kernel_drops_ += static_cast<uint32_t>(counter - drop_counter_);  // wraps as the kernel's does
    drop_counter_ = counter;
  }
}

int UdpSocket::ReceiveBatch(uint8_t* const* bufs, const int* caps, int* lens, int n, uint64_t* arrived_ns) {
  if (n > kMaxBatch) n = kMaxBatch;
  if (n < 1) return kFailed;
  // Room for the drop counter and the receive time beside each datagram;
  // the kernel leaves the counter out of a datagram queued while nothing
  // was dropped yet.
  union Control {
    cmsghdr align;
    char bytes[CMSG_SPACE(sizeof(uint32_t)) + CMSG_SPACE(sizeof(timespec))];
  };
  iovec iov[kMaxBatch];
  mmsghdr msgs[kMaxBatch];
  Control control[kMaxBatch];
  for (int i = 0; i < n; ++i) {
    iov[i].iov_base = bufs[i];
    iov[i].iov_len = static_cast<size_t>(caps[i] < 0 ? 0 : caps[i]);
    msgs[i] = mmsghdr{};
    msgs[i].msg_hdr.msg_iov = &iov[i];
    msgs[i].msg_hdr.msg_iovlen = 1;
    msgs[i].msg_hdr.msg_control = control[i].bytes;
    msgs[i].msg_hdr.msg_controllen = sizeof control[i].bytes;
  }
  const int got = TakeOrWait(
      [&] { return static_cast<ssize_t>(::recvmmsg(fd_, msgs, static_cast<unsigned>(n), MSG_DONTWAIT, nullptr)); });
  for (int i = 0; i < got; ++i) lens[i] = static_cast<int>(msgs[i].msg_len);
  // The counts only grow: the last datagram's is the newest.
  if (got > 0) NoteDropCounter(msgs[got - 1].msg_hdr);
  if (arrived_ns != nullptr && got > 0) {
    // The kernel stamps with the wall clock: each stamp's age, measured on
    // the wall clock now, is taken back from the monotonic clock now.
    // The two clocks are read close together: a wall-clock reading between
    // two monotonic ones that lie within 20 µs (a thread preempted between
    // them tries again).
    auto ns = [](clockid_t id) {
      timespec t;
      clock_gettime(id, &t);
      return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    int64_t realNow = 0, monoNow = 0;
    for (int tries = 0; tries < 4; ++tries) {
      const int64_t before = ns(CLOCK_MONOTONIC);
      realNow = ns(CLOCK_REALTIME);
      const int64_t after = ns(CLOCK_MONOTONIC);
      monoNow = before + (after - before) / 2;
      if (after - before < 20000) break;
    }
    for (int i = 0; i < got; ++i) {
      int64_t age = 0;
      msghdr& m = msgs[i].msg_hdr;
      for (cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SO_TIMESTAMPNS || c->cmsg_len < CMSG_LEN(sizeof(timespec)))
          continue;
        timespec at;
        std::memcpy(&at, CMSG_DATA(c), sizeof at);
        age = realNow - (static_cast<int64_t>(at.tv_sec) * 1000000000 + at.tv_nsec);
      }
      // A stamp from the future (the wall clock was set back) or from
      // before the monotonic clock began counts as now.
      if (age < 0 || age > monoNow) age = 0;
      arrived_ns[i] = static_cast<uint64_t>(monoNow - age);
    }
  }
  return got;
}

int UdpSocket::SendTo(const std::string& ip, uint16_t port, const uint8_t* data, int len) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (len < 0 || !ParseIPv4(ip, &addr.sin_addr.s_addr)) return -1;
  std::lock_guard<std::mutex> lock(send_mutex_);
  if (fd_ < 0) return -1;
  const ssize_t n = ::sendto(fd_, data, static_cast<size_t>(len), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  return n == len ? 0 : -1;
}

void UdpSocket::Close() {
  std::lock_guard<std::mutex> lock(send_mutex_);
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace vemo::platform
