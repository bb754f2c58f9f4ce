/*
 * Opens a raw CAN socket on one network device and moves frames between it and the caller's
 * records. The path starts at Open, which leaves the socket receiving nothing; each identifier
 * enabled later rebuilds the whole kernel filter list through FilterChanged. Read checks the same
 * filter again in user space, because the kernel list may be coarser, and Write retries while the
 * device is busy. Both waits also watch abort_, so another thread can end them. Apart from the
 * port, the device listing scans sysfs below a root kept under its own mutex.
 */
#include "platform/can_socketcan.h"

#include <linux/can.h>
#include <linux/can/raw.h>
#include <dirent.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>

#include "platform/can_netlink.h"
#include "platform/clock.h"

namespace vemo::platform {

namespace {

// Identifier/mask blocks covering [lo, hi]: each block is aligned to its own
// power-of-two size.
void AddRunFilters(uint32_t lo, uint32_t hi, std::vector<CanKernelFilter>* out) {
  // Takes the largest block that starts at lo and still ends by hi, then goes on behind it. For 5
  // to 12 the blocks are 5, 6-7, 8-11 and 12; the one at 8 stops at size 4 because 8-15 would
  // overrun hi.
  while (lo <= hi) {
    uint32_t size = 1;
    while (size < 2048 && (lo & (2 * size - 1)) == 0 && lo + 2 * size - 1 <= hi) size *= 2;
    // Matching the EFF flag keeps 29-bit frames out; the RTR flag is left
    // out of the mask so data and remote frames both pass.
    out->push_back({lo, (~(size - 1) & CAN_SFF_MASK) | CAN_EFF_FLAG});
    lo += size;
  }
}

// Measures how old the stamp is on the wall clock and goes back by that age on the monotonic
// clock: a stamp 2 ms old at monotonic 5,000,000 us gives 4,998,000. A result before the monotonic
// clock's zero becomes 0, as the return type is unsigned.
uint64_t WallToMonotonicUs(const timespec& wall) {
  timespec nowWall, nowMono;
  clock_gettime(CLOCK_REALTIME, &nowWall);
  clock_gettime(CLOCK_MONOTONIC, &nowMono);
  const int64_t wallNs = static_cast<int64_t>(wall.tv_sec) * 1000000000 + wall.tv_nsec;
  const int64_t nowWallNs = static_cast<int64_t>(nowWall.tv_sec) * 1000000000 + nowWall.tv_nsec;
  const int64_t nowMonoNs = static_cast<int64_t>(nowMono.tv_sec) * 1000000000 + nowMono.tv_nsec;
  const int64_t mono = nowMonoNs - (nowWallNs - wallNs);
  return mono > 0 ? static_cast<uint64_t>(mono) / 1000 : 0;
}

}  // namespace

std::vector<CanKernelFilter> BuildCanKernelFilters(const CanIdFilter& filter, size_t maxFilters, bool* userFilter) {
  std::vector<CanKernelFilter> out;
  *userFilter = false;
  uint32_t id = 0;
  while (id < 2048) {
    if (!filter.std11.test(id)) {
      ++id;
      continue;
    }
    // Extends the run to its last enabled identifier, so that neighbours share blocks instead of
    // taking a filter each.
    uint32_t end = id;
    while (end + 1 < 2048 && filter.std11.test(end + 1)) ++end;
    AddRunFilters(id, end, &out);
    id = end + 1;
  }
  // The 29-bit switch needs a filter of its own, so it counts against the limit beforehand: 512
  // blocks fit a limit of 512 alone, but with all29 set they make 513 and fall back to the single
  // 11-bit filter.
  const size_t reserve29 = filter.all29 ? 1 : 0;
  if (out.size() + reserve29 > maxFilters) {
    // Too many blocks: let every 11-bit frame through the kernel.
    out.assign(1, CanKernelFilter{0, CAN_EFF_FLAG});
    *userFilter = true;
  }
  // Added after the fallback, whose assign would otherwise wipe it out. Only the EFF flag is
  // compared, so every 29-bit identifier matches.
  if (filter.all29) out.push_back({CAN_EFF_FLAG, CAN_EFF_FLAG});
  return out;
}

std::vector<std::string> ListCanDevices(const std::string& sysfsNetRoot) {
  std::vector<std::string> names;
  DIR* dir = opendir(sysfsNetRoot.c_str());
  if (dir == nullptr) return names;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::ifstream type(sysfsNetRoot + "/" + name + "/type");
    int t = -1;
    // An entry whose type file is missing or holds no number is passed over like a device of
    // another type.
    if (type >> t && t == ARPHRD_CAN) names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

namespace {
std::mutex canListRootMutex;
std::string canListRoot;
}  // namespace

void SetCanDeviceListRoot(const std::string& sysfsNetRoot) {
  std::lock_guard<std::mutex> lock(canListRootMutex);
  canListRoot = sysfsNetRoot;
}

std::vector<std::string> ListSystemCanDevices() {
  std::string root;
  {
    // Only the copy is made under the lock; the directory scan runs without it.
    std::lock_guard<std::mutex> lock(canListRootMutex);
    root = canListRoot;
  }
  return ListCanDevices(root.empty() ? "/sys/class/net" : root);
}

bool SocketCanAvailable(std::string* reason) {
  const int fd = socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC, CAN_RAW);
  if (fd < 0) {
    *reason = std::string("this kernel offers no CAN sockets (AF_CAN: errno ") + std::to_string(errno) + ", " +
              std::strerror(errno) + ")";
    return false;
  }
  close(fd);
  return true;
}

SocketCanPort::SocketCanPort(int fd, int ifindex, std::string device, std::unique_ptr<NetlinkTransport> netlink)
    : fd_(fd), ifindex_(ifindex), device_(std::move(device)), netlink_(std::move(netlink)) {}

std::unique_ptr<SocketCanPort> SocketCanPort::Adopt(int fd, int ifindex, std::string device,
                                                    std::unique_ptr<NetlinkTransport> netlink) {
  // The constructor is private, which rules out std::make_unique here.
  return std::unique_ptr<SocketCanPort>(new SocketCanPort(fd, ifindex, std::move(device), std::move(netlink)));
}

SocketCanPort::~SocketCanPort() { close(fd_); }

int SocketCanPort::Open(const std::string& device, int rxQueueSize, std::unique_ptr<CanPort>* out,
                        std::string* error) {
  // IFNAMSIZ includes the terminating null, so a name of exactly that length is already too long.
  if (device.empty() || device.size() >= IFNAMSIZ) {
    *error = "invalid CAN device name \"" + device + "\"";
    return CAN_ERR_INVALID_PARAMETER;
  }
  const int fd = socket(PF_CAN, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, CAN_RAW);
  if (fd < 0) {
    *error = std::string("CAN socket: ") + std::strerror(errno);
    return CAN_ERR_NO_DEVICE;
  }
  const unsigned ifindex = if_nametoindex(device.c_str());
  sockaddr_can addr{};
  addr.can_family = AF_CAN;
  addr.can_ifindex = static_cast<int>(ifindex);
  // Nothing is received until identifiers are enabled.
  const int on = 1;
  const int rcvbuf = std::max(rxQueueSize, 64) * 256;  // kernel buffers cost ~256 bytes a frame
  // The order matters: index 0 would bind to all CAN devices, so it is ruled out first, and the
  // empty filter is in place before bind so that no unwanted frame gets queued.
  if (ifindex == 0 || setsockopt(fd, SOL_CAN_RAW, CAN_RAW_FILTER, nullptr, 0) != 0 ||
      setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    *error = "CAN device " + device + ": " + (ifindex == 0 ? "no such device" : std::strerror(errno));
    close(fd);
    return CAN_ERR_NO_DEVICE;
  }
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);  // the kernel may grant less
  *out = Adopt(fd, static_cast<int>(ifindex), device, std::make_unique<RouteNetlink>());
  return CAN_OK;
}

int SocketCanPort::SetBitrate(uint32_t bitrate, std::string* error) {
  return ApplyCanBitrate(*netlink_, ifindex_, device_, bitrate, error) == 0 ? CAN_OK : CAN_ERR_BITRATE;
}

void SocketCanPort::FilterChanged() {
  // Not used further: Read applies the exact filter to every frame in either case.
  bool userFilter = false;
  const std::vector<CanKernelFilter> kf = BuildCanKernelFilters(Filter(), kMaxKernelFilters, &userFilter);
  std::vector<can_filter> f(kf.size());
  for (size_t i = 0; i < kf.size(); ++i) f[i] = can_filter{kf[i].id, kf[i].mask};
  // Replaces the socket's whole filter list. A null list of length 0 means that nothing is
  // received.
  setsockopt(fd_, SOL_CAN_RAW, CAN_RAW_FILTER, f.empty() ? nullptr : f.data(),
             static_cast<socklen_t>(f.size() * sizeof(can_filter)));
}

int SocketCanPort::FlushRx() {
  can_frame frame;
  while (recv(fd_, &frame, sizeof frame, MSG_DONTWAIT) > 0) {
  }
  return CAN_OK;
}

int SocketCanPort::Read(CanRxRecord* records, int32_t* count, int timeoutMs) {
  const int32_t want = *count;
  *count = 0;
  if (want <= 0) return CAN_OK;
  // One copy serves the whole call; an identifier enabled meanwhile counts from the next Read.
  const CanIdFilter filter = Filter();
  const uint64_t deadline = TickCountMs() + static_cast<uint64_t>(std::max(timeoutMs, 0));
  int32_t got = 0;
  // Goes round again when everything that arrived was filtered out. The deadline stays fixed, so
  // unwanted traffic cannot prolong the wait.
  while (got == 0) {
    const uint64_t now = TickCountMs();
    const int wait = now >= deadline ? 0 : static_cast<int>(deadline - now);
    const WaitResult w = WaitReadable(fd_, abort_, wait);
    if (w == WaitResult::kWoken) return CAN_ERR_ABORTED;
    if (w == WaitResult::kError) return CAN_ERR_IO;
    if (w == WaitResult::kTimeout) return CAN_ERR_RX_TIMEOUT;
    while (got < want) {
      can_frame frame;
      char control[CMSG_SPACE(sizeof(timespec))];
      iovec iov{&frame, sizeof frame};
      // Set up anew for each frame, because recvmsg overwrites the control length.
      msghdr msg{};
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      const ssize_t n = recvmsg(fd_, &msg, MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) break;
        return got > 0 ? CAN_OK : CAN_ERR_IO;
      }
      if (n != static_cast<ssize_t>(sizeof frame) || (frame.can_id & CAN_ERR_FLAG) != 0) continue;
      const bool ext = (frame.can_id & CAN_EFF_FLAG) != 0;
      const uint32_t id = frame.can_id & (ext ? CAN_EFF_MASK : CAN_SFF_MASK);
      if (!filter.Passes(id, ext)) continue;
      CanRxRecord& r = records[got++];
      std::memset(&r, 0, sizeof r);
      // The flag keeps 11-bit 0x123 and 29-bit 0x123 apart for the caller.
      r.id = static_cast<int32_t>(id | (ext ? static_cast<uint32_t>(CAN_ID_29BIT) : 0u));
      // Bounds the copy below to the 8 data bytes.
      const uint8_t dlc = std::min<uint8_t>(frame.can_dlc, 8);
      r.len = static_cast<uint8_t>(dlc | ((frame.can_id & CAN_RTR_FLAG) != 0 ? CAN_LEN_RTR : 0));
      std::memcpy(r.data, frame.data, dlc);
      // Stands in when the message carries no kernel stamp.
      r.timestamp = CanNowUs();
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
          timespec ts;
          std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
          r.timestamp = WallToMonotonicUs(ts);
        }
      }
    }
  }
  *count = got;
  return CAN_OK;
}

int SocketCanPort::Write(const CanTxRecord* records, int32_t* count, int timeoutMs) {
  const int32_t total = *count;
  *count = 0;
  for (int32_t i = 0; i < total; ++i) {
    const CanTxRecord& t = records[i];
    can_frame frame;
    std::memset(&frame, 0, sizeof frame);
    const bool ext = (t.id & CAN_ID_29BIT) != 0;
    // Bits beyond the identifier's width are cut off: 0x923 without the 29-bit flag goes out as
    // 0x123.
    frame.can_id = ext ? ((static_cast<uint32_t>(t.id) & CAN_EFF_MASK) | CAN_EFF_FLAG)
                       : (static_cast<uint32_t>(t.id) & CAN_SFF_MASK);
    if ((t.len & CAN_LEN_RTR) != 0) frame.can_id |= CAN_RTR_FLAG;
    // Length codes 9 to 15 are sent as 8.
    frame.can_dlc = static_cast<uint8_t>(std::min(t.len & 0x0F, 8));
    std::memcpy(frame.data, t.data, frame.can_dlc);
    // Each frame gets the full time-out, so a batch may wait longer in total.
    const uint64_t deadline = TickCountMs() + static_cast<uint64_t>(std::max(timeoutMs, 0));
    for (;;) {
      if (send(fd_, &frame, sizeof frame, MSG_DONTWAIT) == static_cast<ssize_t>(sizeof frame)) break;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != ENOBUFS) return CAN_ERR_IO;
      // ENOBUFS: the device's transmit queue is full, and poll() does not
      // tell when it drains: retry every millisecond until the time-out.
      if (TickCountMs() >= deadline) return CAN_ERR_TX_TIMEOUT;
      // This poll is both the one-millisecond pause and the check for an abort.
      pollfd p{abort_.fd(), POLLIN, 0};
      if (poll(&p, 1, 1) > 0) return CAN_ERR_ABORTED;
    }
    // Counted only once the socket has taken the frame: when the third one fails, *count is 2.
    ++*count;
  }
  return CAN_OK;
}

}  // namespace vemo::platform
