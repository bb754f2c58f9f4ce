#include "platform/can_userbus.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/clock.h"

namespace vemo::platform {

namespace {

constexpr int kJoinWaitMs = 2000;

// Abstract-namespace address (leading NUL, no file on disk).
socklen_t AbstractAddress(const std::string& name, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  const size_t n = std::min(name.size(), sizeof addr->sun_path - 1);
  std::memcpy(addr->sun_path + 1, name.data(), n);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

int NewSocket() { return socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

// Binds a new socket to `name`; -1 (errno set) when the name is taken.
int BindName(const std::string& name) {
  const int fd = NewSocket();
  if (fd < 0) return -1;
  sockaddr_un addr;
  const socklen_t len = AbstractAddress(name, &addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    const int e = errno;
    close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

// Connects to the endpoint listening on `name`: the new descriptor, or -1
// when nobody listens there.
int ConnectName(const std::string& name) {
  sockaddr_un addr;
  const socklen_t len = AbstractAddress(name, &addr);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int fd = NewSocket();
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0) return fd;
    const int e = errno;
    close(fd);
    // A full backlog: the listener has not accepted yet; give it a moment.
    if (e != EAGAIN) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

// The sender's bit rate travels in the reserved bytes of each record, in
// kbit/s, so that endpoints set to another rate ignore it as a CAN
// controller would.
uint16_t RateTag(uint32_t bitrate) { return static_cast<uint16_t>(bitrate / 1000); }

}  // namespace

bool UserBusPort::ValidBusName(const std::string& bus) {
  if (bus.empty() || bus.size() > 64) return false;
  for (char c : bus) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

UserBusPort::Conn::~Conn() { close(fd); }

UserBusPort::UserBusPort(int listenFd, int slot, int rxQueueSize, std::string prefix)
    : listenFd_(listenFd), slot_(slot), prefix_(std::move(prefix)) {
  ring_.resize(static_cast<size_t>(std::max(rxQueueSize, kFramesPerMessage)));
  fresh_.reserve(ring_.size());
}

UserBusPort::~UserBusPort() {
  {
    std::lock_guard<std::mutex> lock(connMutex_);
    conns_.clear();
  }
  close(listenFd_);
}

int UserBusPort::Open(const std::string& bus, int net, int rxQueueSize, std::unique_ptr<CanPort>* out,
                      std::string* error) {
  if (!ValidBusName(bus) || net < 0) {
    *error = "invalid bus name \"" + bus + "\"";
    return CAN_ERR_INVALID_PARAMETER;
  }
  const std::string prefix =
      "vemo-canbus/" + std::to_string(getuid()) + "/" + bus + "/" + std::to_string(net) + "/";

  // The join lock makes joins one at a time, so that a newcomer finds every
  // endpoint that joined before it and no endpoint joins behind its back.
  int lockFd = -1;
  const uint64_t deadline = TickCountMs() + kJoinWaitMs;
  while ((lockFd = BindName(prefix + "join")) < 0) {
    if (errno != EADDRINUSE || TickCountMs() > deadline) {
      *error = std::string("cannot join the bus: ") + std::strerror(errno);
      return CAN_ERR_NO_DEVICE;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  int listenFd = -1;
  int slot = 0;
  for (; slot < kMaxEndpoints; ++slot) {
    listenFd = BindName(prefix + std::to_string(slot));
    if (listenFd >= 0 || errno != EADDRINUSE) break;
  }
  if (listenFd < 0 || listen(listenFd, kMaxEndpoints) != 0) {
    *error = slot >= kMaxEndpoints ? "the bus has no free endpoint slot"
                                   : std::string("cannot listen: ") + std::strerror(errno);
    if (listenFd >= 0) close(listenFd);
    close(lockFd);
    return CAN_ERR_NO_DEVICE;
  }
  std::unique_ptr<UserBusPort> port(new UserBusPort(listenFd, slot, rxQueueSize, prefix));
  for (int other = 0; other < kMaxEndpoints; ++other) {
    if (other == slot) continue;
    const int fd = ConnectName(prefix + std::to_string(other));
    if (fd >= 0) port->conns_.push_back(std::make_shared<Conn>(fd));
  }
  close(lockFd);
  // The endpoints already on the bus look for newcomers once per millisecond
  // tick: after two ticks every frame they send reaches this one too.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  *out = std::move(port);
  return CAN_OK;
}

void UserBusPort::AcceptPending() {
  bool added = false;
  {
    std::lock_guard<std::mutex> lock(connMutex_);
    for (;;) {
      const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) break;
      ucred cred{};
      socklen_t len = sizeof cred;
      // Only endpoints of the same user join: anyone on the machine can reach
      // an abstract socket name.
      if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
        close(fd);
        continue;
      }
      conns_.push_back(std::make_shared<Conn>(fd));
      added = true;
    }
  }
  if (added) changed_.Signal();
}

void UserBusPort::AcceptPendingPerTick() {
  const uint64_t now = TickCountMs();
  if (lastAcceptMs_.exchange(now) == now) return;
  AcceptPending();
  DropDead();  // a sender that never reads still lets go of peers that left
}

void UserBusPort::DropDead() {
  std::lock_guard<std::mutex> lock(connMutex_);
  conns_.erase(std::remove_if(conns_.begin(), conns_.end(), [](const std::shared_ptr<Conn>& c) { return c->dead.load(); }),
               conns_.end());
}

std::vector<std::shared_ptr<UserBusPort::Conn>> UserBusPort::Connections() {
  std::lock_guard<std::mutex> lock(connMutex_);
  return conns_;
}

int UserBusPort::PeerCount() {
  AcceptPending();
  for (const auto& c : Connections()) {
    pollfd p{c->fd, 0, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0) c->dead.store(true);
  }
  DropDead();
  std::lock_guard<std::mutex> lock(connMutex_);
  return static_cast<int>(conns_.size());
}

int UserBusPort::SetBitrate(uint32_t bitrate, std::string*) {
  bitrate_.store(bitrate);
  return CAN_OK;
}

int UserBusPort::FlushRx() {
  // Frames still in the sockets count as received too: discard them.
  std::lock_guard<std::mutex> lock(rxMutex_);
  for (const auto& c : Connections()) {
    while (!c->dead.load()) {
      char buf[kFramesPerMessage * sizeof(CanRxRecord)];
      const ssize_t n = recv(c->fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) continue;
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) c->dead.store(true);
      if (n < 0 && errno == EINTR) continue;
      break;
    }
  }
  head_ = 0;
  count_ = 0;
  return CAN_OK;
}

bool UserBusPort::Drain(Conn* c, const CanIdFilter& filter) {
  const uint16_t myRate = RateTag(bitrate_.load());
  CanRxRecord msg[kFramesPerMessage];
  for (;;) {
    std::lock_guard<std::mutex> lock(rxMutex_);
    // Leave frames in the socket rather than losing them when the queue
    // cannot take a whole message.
    if (ring_.size() - count_ - fresh_.size() < static_cast<size_t>(kFramesPerMessage)) return true;
    const ssize_t n = recv(c->fd, msg, sizeof msg, MSG_DONTWAIT);
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN;
    }
    const size_t frames = static_cast<size_t>(n) / sizeof(CanRxRecord);
    for (size_t i = 0; i < frames; ++i) {
      CanRxRecord& r = msg[i];
      uint16_t rate;
      std::memcpy(&rate, r.reserved, sizeof rate);
      if (rate != myRate) continue;
      const bool ext = (r.id & CAN_ID_29BIT) != 0;
      const uint32_t id = static_cast<uint32_t>(r.id) & (ext ? 0x1FFFFFFFu : 0x7FFu);
      if (!filter.Passes(id, ext)) continue;
      std::memset(r.reserved, 0, sizeof r.reserved);
      fresh_.push_back(r);
    }
  }
}

void UserBusPort::Commit(bool severalSenders) {
  std::lock_guard<std::mutex> lock(rxMutex_);
  // Frames of different senders sit in different sockets: put them back in
  // bus order. Each sender's own frames are in order already.
  if (severalSenders)
    std::stable_sort(fresh_.begin(), fresh_.end(),
                     [](const CanRxRecord& a, const CanRxRecord& b) { return a.timestamp < b.timestamp; });
  for (const CanRxRecord& r : fresh_) {
    ring_[(head_ + count_) % ring_.size()] = r;
    ++count_;
  }
  fresh_.clear();
}

int UserBusPort::Deliver(CanRxRecord* records, int32_t* count) {
  std::lock_guard<std::mutex> lock(rxMutex_);
  const size_t n = std::min(count_, static_cast<size_t>(*count));
  for (size_t i = 0; i < n; ++i) {
    records[i] = ring_[head_];
    head_ = (head_ + 1) % ring_.size();
  }
  count_ -= n;
  *count = static_cast<int32_t>(n);
  return CAN_OK;
}

int UserBusPort::Read(CanRxRecord* records, int32_t* count, int timeoutMs) {
  if (*count <= 0) {
    *count = 0;
    return CAN_OK;
  }
  const uint64_t deadline = TickCountMs() + static_cast<uint64_t>(std::max(timeoutMs, 0));
  std::vector<pollfd> fds;
  std::vector<std::shared_ptr<Conn>> conns;
  bool first = true;
  for (;;) {
    if (aborted_.load()) return CAN_ERR_ABORTED;
    {
      std::lock_guard<std::mutex> lock(rxMutex_);
      if (count_ > 0) break;
    }
    AcceptPendingPerTick();
    DropDead();
    conns = Connections();
    const CanIdFilter filter = Filter();
    bool any = false;
    if (first) {
      // Whatever is already waiting needs no poll.
      for (const auto& c : conns) {
        if (!Drain(c.get(), filter)) c->dead.store(true);
      }
      Commit(conns.size() > 1);
      first = false;
      std::lock_guard<std::mutex> lock(rxMutex_);
      if (count_ > 0) break;
    }
    fds.clear();
    fds.push_back({abort_.fd(), POLLIN, 0});
    fds.push_back({changed_.fd(), POLLIN, 0});
    fds.push_back({listenFd_, POLLIN, 0});
    for (const auto& c : conns) fds.push_back({c->fd, POLLIN, 0});
    const uint64_t now = TickCountMs();
    const int wait = now >= deadline ? 0 : static_cast<int>(deadline - now);
    const int rc = poll(fds.data(), fds.size(), wait);
    if (rc < 0 && errno != EINTR) return CAN_ERR_IO;
    if (rc > 0) {
      if (fds[0].revents != 0) return CAN_ERR_ABORTED;
      if (fds[1].revents != 0) changed_.Reset();
      if (fds[2].revents != 0) AcceptPending();
      int readable = 0;
      for (size_t i = 0; i < conns.size(); ++i) {
        if (fds[i + 3].revents == 0) continue;
        any = true;
        ++readable;
        if (!Drain(conns[i].get(), filter)) conns[i]->dead.store(true);
      }
      Commit(readable > 1);
      std::lock_guard<std::mutex> lock(rxMutex_);
      if (count_ > 0) break;
    }
    if (rc == 0 || (!any && TickCountMs() >= deadline)) {
      std::lock_guard<std::mutex> lock(rxMutex_);
      if (count_ == 0) {
        *count = 0;
        return CAN_ERR_RX_TIMEOUT;
      }
      break;
    }
  }
  return Deliver(records, count);
}

bool UserBusPort::SendTo(Conn* c, const void* msg, size_t bytes, int timeoutMs) {
  for (;;) {
    const ssize_t n = send(c->fd, msg, bytes, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) {
      c->congested.store(false);
      return true;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) {
      c->dead.store(true);
      return false;
    }
    // A receiver that stayed full for a whole time-out gets no more waits
    // until it takes frames again.
    if (c->congested.load()) return false;
    const WaitResult w = WaitWritable(c->fd, abort_, timeoutMs);
    if (w != WaitResult::kReadable) {
      if (w == WaitResult::kTimeout) c->congested.store(true);
      return false;
    }
  }
}

int UserBusPort::Write(const CanTxRecord* records, int32_t* count, int timeoutMs) {
  const int32_t total = *count;
  *count = 0;
  if (total < 0) return CAN_ERR_INVALID_PARAMETER;
  if (aborted_.load()) return CAN_ERR_ABORTED;
  AcceptPendingPerTick();
  const auto conns = Connections();
  const uint16_t rate = RateTag(bitrate_.load());
  CanRxRecord msg[kFramesPerMessage];
  int32_t done = 0;
  while (done < total) {
    const int32_t n = std::min<int32_t>(total - done, kFramesPerMessage);
    const uint64_t ts = CanNowUs();
    for (int32_t i = 0; i < n; ++i) {
      const CanTxRecord& t = records[done + i];
      CanRxRecord& r = msg[i];
      std::memset(&r, 0, sizeof r);
      const bool ext = (t.id & CAN_ID_29BIT) != 0;
      r.id = ext ? (t.id & (CAN_ID_29BIT | 0x1FFFFFFF)) : (t.id & 0x7FF);
      r.len = static_cast<uint8_t>(t.len & (0x0F | CAN_LEN_RTR));
      std::memcpy(r.reserved, &rate, sizeof rate);
      const int dlc = std::min(t.len & 0x0F, 8);
      if ((t.len & CAN_LEN_RTR) == 0) std::memcpy(r.data, t.data, static_cast<size_t>(dlc));
      r.timestamp = ts;
    }
    const size_t bytes = static_cast<size_t>(n) * sizeof(CanRxRecord);
    for (const auto& c : conns) {
      if (c->dead.load()) continue;
      if (!SendTo(c.get(), msg, bytes, timeoutMs) && !c->dead.load()) dropped_.fetch_add(static_cast<uint64_t>(n));
    }
    done += n;
  }
  *count = done;
  return CAN_OK;
}

}  // namespace vemo::platform
