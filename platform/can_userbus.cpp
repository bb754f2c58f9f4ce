#include "platform/can_userbus.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "platform/clock.h"

namespace vemo::platform {

namespace {

// Every message starts with this header; a frames message carries `frames`
// receive records after it.
constexpr uint32_t kWireMagic = 0x31424356;  // "VCB1"
enum WireKind : uint16_t { kWireFrames = 1, kWireHello = 2 };
struct WireHeader {
  uint32_t magic;
  uint16_t kind;
  uint16_t frames;
  uint32_t lost;      // frames for the receiver the sender could not deliver since its last message
  uint32_t rateKbit;  // the sender's bit rate: receivers at another rate ignore its frames, as a controller would
};
static_assert(sizeof(WireHeader) == 16, "wire header layout");

constexpr int kConnectTries = 200;

int NewSocket() { return socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

// Messages in flight on a connection are charged to the sender's buffer
// until the receiver's thread takes them; the default holds a few hundred.
// As much as the system allows without privileges (it caps the value
// silently), so that a receiver's thread that is not scheduled for a while
// loses nothing its queue could hold.
void WidenSendBuffer(int fd) {
  const int bytes = 4 * 1024 * 1024;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

// Whether the process at the other end of `fd` runs as this user: for a
// connection we made, the listener's owner; for one we accepted, the
// connector's.
bool SameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred && cred.uid == geteuid();
}

// Connects to the endpoint listening on `name`: the descriptor, or -1 with
// *err the reason (ENOENT nobody there, ECONNREFUSED a socket left behind).
int ConnectTo(const UserBusFolder& folder, const std::string& name, int* err) {
  sockaddr_un addr;
  const socklen_t len = folder.Address(name, &addr);
  for (int attempt = 0; attempt < kConnectTries; ++attempt) {
    const int fd = NewSocket();
    if (fd < 0) {
      *err = errno;
      return -1;
    }
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0) {
      WidenSendBuffer(fd);
      return fd;
    }
    *err = errno;
    close(fd);
    // A full backlog: the listener has not accepted yet; give it a moment.
    if (*err != EAGAIN) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

uint32_t RateKbit(uint32_t bitrate) { return bitrate / 1000; }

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

std::string UserBusPort::EntryName(const std::string& bus, int net, int slot) {
  return bus + "@" + std::to_string(net) + "." + (slot < 0 ? std::string("lock") : std::to_string(slot));
}

UserBusPort::Conn::~Conn() { close(fd); }

UserBusPort::UserBusPort(int rxQueueSize, std::string bus, int net) : bus_(std::move(bus)), net_(net) {
  ring_.resize(static_cast<size_t>(std::max(rxQueueSize, 1)));
  fresh_.reserve(kFramesPerMessage * 4);
}

int UserBusPort::Open(const std::string& bus, int net, int rxQueueSize, std::unique_ptr<CanPort>* out,
                      std::string* error) {
  if (!ValidBusName(bus) || net < 0) {
    *error = "invalid bus name \"" + bus + "\"";
    return CAN_ERR_INVALID_PARAMETER;
  }
  std::unique_ptr<UserBusPort> port(new UserBusPort(rxQueueSize, bus, net));
  if (port->folder_.Open(error) != 0) return CAN_ERR_NO_DEVICE;
  const UserBusFolder& folder = port->folder_;

  // The join lock makes joins and leaves one at a time, so that a newcomer
  // finds every endpoint that joined before it and none joins behind its
  // back.
  UserBusLock lock;
  if (lock.Acquire(folder, EntryName(bus, net, -1), kJoinWaitMs, error) != 0) {
    *error = "cannot join the bus: " + *error;
    return CAN_ERR_NO_DEVICE;
  }

  int slot = -1;
  for (int k = 0; k < kMaxEndpoints; ++k) {
    const std::string name = EntryName(bus, net, k);
    int err = 0;
    const int fd = ConnectTo(folder, name, &err);
    if (fd >= 0) {
      // A socket of somebody else (only possible where the folder was
      // tampered with) is neither talked to nor taken over.
      if (SameUser(fd)) port->conns_.push_back(std::make_shared<Conn>(fd));
      else close(fd);
      continue;
    }
    // Nobody listens on a socket that an endpoint left behind when its
    // process ended: the slot is free again.
    if (err == ECONNREFUSED) folder.Remove(name);
    if (slot < 0 && (err == ENOENT || err == ECONNREFUSED) && !folder.Exists(name)) slot = k;
  }
  if (slot < 0) {
    *error = "the bus has no free endpoint slot";
    return CAN_ERR_NO_DEVICE;
  }
  const int listenFd = NewSocket();
  sockaddr_un addr;
  const socklen_t len = folder.Address(EntryName(bus, net, slot), &addr);
  if (listenFd < 0 || bind(listenFd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      listen(listenFd, kMaxEndpoints) != 0) {
    *error = std::string("cannot listen on the bus: ") + std::strerror(errno);
    if (listenFd >= 0) close(listenFd);
    return CAN_ERR_NO_DEVICE;
  }
  port->listenFd_ = listenFd;
  port->slot_ = slot;
  try {
    port->pump_ = std::thread(&UserBusPort::Pump, port.get());
  } catch (const std::system_error& e) {
    *error = std::string("cannot start the endpoint's thread: ") + e.what();
    return CAN_ERR_IO;  // the destructor leaves the bus again
  }
  // Every endpoint already there greets the newcomer once it has taken it
  // into its list: from then on every frame it sends reaches this one. One
  // that does not answer in time (a stopped process) gets frames all the
  // same; it just may miss the first ones it sends.
  {
    std::unique_lock<std::mutex> lk(port->connMutex_);
    port->greetedCv_.wait_for(lk, std::chrono::milliseconds(kJoinWaitMs), [&] { return port->AllGreeted(); });
  }
  *out = std::move(port);
  return CAN_OK;
}

UserBusPort::~UserBusPort() {
  stop_.Signal();
  if (pump_.joinable()) pump_.join();
  Leave();
  {
    std::lock_guard<std::mutex> lock(connMutex_);
    conns_.clear();
  }
  if (listenFd_ >= 0) close(listenFd_);
}

void UserBusPort::Leave() {
  if (slot_ < 0) return;
  // Under the join lock, so that a newcomer never takes a half-gone
  // endpoint for a live one. The socket goes before its descriptor is
  // closed: a socket nobody listens on is always one left behind.
  UserBusLock lock;
  std::string error;
  const bool locked = lock.Acquire(folder_, EntryName(bus_, net_, -1), kJoinWaitMs, &error) == 0;
  folder_.Remove(EntryName(bus_, net_, slot_));
  if (!locked) return;
  bool last = true;
  for (int k = 0; k < kMaxEndpoints && last; ++k) last = !folder_.Exists(EntryName(bus_, net_, k));
  lock.Release(last);  // the last endpoint of a bus takes its lock file along
}

bool UserBusPort::AllGreeted() {
  for (const auto& c : conns_)
    if (!c->greeted && !c->dead.load()) return false;
  return true;
}

std::vector<std::shared_ptr<UserBusPort::Conn>> UserBusPort::Connections() {
  std::lock_guard<std::mutex> lock(connMutex_);
  return conns_;
}

int UserBusPort::PeerCount() {
  int live = 0;
  for (const auto& c : Connections()) {
    // A peer that left hangs its connection up; the endpoint's thread
    // notices that too, but perhaps not yet.
    pollfd p{c->fd, 0, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0) c->dead.store(true);
    if (!c->dead.load()) ++live;
  }
  return live;
}

uint64_t UserBusPort::Overruns() {
  std::lock_guard<std::mutex> lock(rxMutex_);
  return overruns_;
}

void UserBusPort::Pump() {
  std::vector<pollfd> fds;
  for (;;) {
    const std::vector<std::shared_ptr<Conn>> conns = Connections();
    fds.clear();
    fds.push_back({stop_.fd(), POLLIN, 0});
    fds.push_back({listenFd_, POLLIN, 0});
    for (const auto& c : conns) fds.push_back({c->fd, POLLIN, 0});
    const int rc = poll(fds.data(), fds.size(), -1);
    if (rc < 0) {
      if (errno == EINTR) continue;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // out of memory for the poll: try again
      continue;
    }
    if (fds[0].revents != 0) return;
    if (fds[1].revents != 0) AcceptAll();
    int readable = 0;
    bool gone = false;
    for (size_t i = 0; i < conns.size(); ++i) {
      if (fds[i + 2].revents == 0) continue;
      ++readable;
      if (!Drain(conns[i].get())) {
        conns[i]->dead.store(true);
        gone = true;
      }
    }
    Commit(readable > 1);
    if (gone) {
      std::lock_guard<std::mutex> lock(connMutex_);
      conns_.erase(std::remove_if(conns_.begin(), conns_.end(),
                                  [](const std::shared_ptr<Conn>& c) { return c->dead.load(); }),
                   conns_.end());
      greetedCv_.notify_all();
    }
  }
}

void UserBusPort::AcceptAll() {
  for (;;) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Only endpoints of this user join: nothing is read from or sent to
    // anybody else.
    if (!SameUser(fd)) {
      close(fd);
      continue;
    }
    WidenSendBuffer(fd);
    const WireHeader hello{kWireMagic, kWireHello, 0, 0, RateKbit(bitrate_.load())};
    std::lock_guard<std::mutex> lock(connMutex_);
    // Greeted while no sender has it in its copy of the list yet, so the
    // greeting is the first message on the connection. A new connection's
    // buffer is empty: the greeting always fits.
    auto c = std::make_shared<Conn>(fd);
    if (send(fd, &hello, sizeof hello, MSG_DONTWAIT | MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof hello))
      c->dead.store(true);
    conns_.push_back(std::move(c));
  }
}

bool UserBusPort::Drain(Conn* c) {
  alignas(8) uint8_t buf[sizeof(WireHeader) + kFramesPerMessage * sizeof(CanRxRecord)];
  // A bounded number of messages per round, so that one busy sender does
  // not keep the others waiting.
  for (int i = 0; i < 64; ++i) {
    const ssize_t n = recv(c->fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      Take(c, buf, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
  return true;
}

void UserBusPort::Take(Conn* c, const uint8_t* msg, size_t len) {
  WireHeader h;
  if (len < sizeof h) return;
  std::memcpy(&h, msg, sizeof h);
  if (h.magic != kWireMagic) return;
  if (h.kind == kWireHello) {
    std::lock_guard<std::mutex> lock(connMutex_);
    c->greeted = true;
    greetedCv_.notify_all();
    return;
  }
  if (h.kind != kWireFrames || len != sizeof h + h.frames * sizeof(CanRxRecord)) return;
  if (h.rateKbit != RateKbit(bitrate_.load())) return;
  roundLost_ += h.lost;
  const CanIdFilter filter = Filter();
  for (size_t i = 0; i < h.frames; ++i) {
    CanRxRecord r;
    std::memcpy(&r, msg + sizeof h + i * sizeof r, sizeof r);
    const bool ext = (r.id & CAN_ID_29BIT) != 0;
    const uint32_t id = static_cast<uint32_t>(r.id) & (ext ? 0x1FFFFFFFu : 0x7FFu);
    if (!filter.Passes(id, ext)) continue;
    std::memset(r.reserved, 0, sizeof r.reserved);
    fresh_.push_back(r);
  }
}

void UserBusPort::Commit(bool severalSenders) {
  if (fresh_.empty() && roundLost_ == 0) return;
  // Frames of different senders sit in different sockets: put them back in
  // bus order. Each sender's own frames are in order already.
  if (severalSenders)
    std::stable_sort(fresh_.begin(), fresh_.end(),
                     [](const CanRxRecord& a, const CanRxRecord& b) { return a.timestamp < b.timestamp; });
  {
    std::lock_guard<std::mutex> lock(rxMutex_);
    for (const CanRxRecord& r : fresh_) {
      if (r.timestamp < flushedBeforeUs_) continue;
      if (count_ == ring_.size()) {
        // The queue is full: the frame is lost, as in an adapter's FIFO.
        ++overruns_;
        overrunPending_ = true;
        continue;
      }
      ring_[(head_ + count_) % ring_.size()] = r;
      ++count_;
    }
    if (roundLost_ > 0) {
      overruns_ += roundLost_;
      overrunPending_ = true;
    }
  }
  fresh_.clear();
  roundLost_ = 0;
  rxCv_.notify_all();
}

int UserBusPort::SetBitrate(uint32_t bitrate, std::string*) {
  bitrate_.store(bitrate);
  return CAN_OK;
}

int UserBusPort::FlushRx() {
  std::lock_guard<std::mutex> lock(rxMutex_);
  // Frames still on their way count as received too: whatever went on the
  // bus before now is discarded when it arrives.
  flushedBeforeUs_ = CanNowUs();
  head_ = 0;
  count_ = 0;
  overrunPending_ = false;
  return CAN_OK;
}

void UserBusPort::Abort() {
  {
    std::lock_guard<std::mutex> lock(rxMutex_);
    aborted_.store(true);
  }
  rxCv_.notify_all();
}

int UserBusPort::Read(CanRxRecord* records, int32_t* count, int timeoutMs) {
  const int32_t want = *count;
  *count = 0;
  if (want <= 0) return CAN_OK;
  std::unique_lock<std::mutex> lock(rxMutex_);
  const bool ready = rxCv_.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                                    [this] { return aborted_.load() || count_ > 0 || overrunPending_; });
  if (aborted_.load()) return CAN_ERR_ABORTED;
  if (!ready) return CAN_ERR_RX_TIMEOUT;
  if (overrunPending_) {
    overrunPending_ = false;
    return CAN_ERR_OVERRUN;
  }
  const size_t n = std::min(count_, static_cast<size_t>(want));
  for (size_t i = 0; i < n; ++i) {
    records[i] = ring_[head_];
    head_ = (head_ + 1) % ring_.size();
  }
  count_ -= n;
  *count = static_cast<int32_t>(n);
  return CAN_OK;
}

int UserBusPort::Write(const CanTxRecord* records, int32_t* count, int) {
  const int32_t total = *count;
  *count = 0;
  if (total < 0) return CAN_ERR_INVALID_PARAMETER;
  if (aborted_.load()) return CAN_ERR_ABORTED;
  const auto conns = Connections();
  WireHeader h{kWireMagic, kWireFrames, 0, 0, RateKbit(bitrate_.load())};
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
      const int dlc = std::min(t.len & 0x0F, 8);
      if ((t.len & CAN_LEN_RTR) == 0) std::memcpy(r.data, t.data, static_cast<size_t>(dlc));
      r.timestamp = ts;
    }
    h.frames = static_cast<uint16_t>(n);
    for (const auto& c : conns) {
      if (c->dead.load()) continue;
      // The frames this peer missed before travel with the next message
      // that reaches it.
      h.lost = c->lost.exchange(0);
      iovec iov[2] = {{&h, sizeof h}, {msg, static_cast<size_t>(n) * sizeof(CanRxRecord)}};
      msghdr m{};
      m.msg_iov = iov;
      m.msg_iovlen = 2;
      ssize_t sent;
      do {
        sent = sendmsg(c->fd, &m, MSG_DONTWAIT | MSG_NOSIGNAL);
      } while (sent < 0 && errno == EINTR);
      if (sent >= 0) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) {
        // The receiver cannot take them now: lost, never waited for.
        c->lost.fetch_add(h.lost + static_cast<uint32_t>(n));
        dropped_.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
      } else {
        c->dead.store(true);
      }
    }
    done += n;
  }
  *count = done;
  return CAN_OK;
}

}  // namespace vemo::platform
