#pragma once
// SocketCAN backend: one CAN_RAW socket bound to a CAN network device.
//
// Enabled identifiers become kernel filters (CAN_RAW_FILTER): runs of
// consecutive 11-bit identifiers are merged and split into aligned
// identifier/mask blocks; when they need more filters than the kernel takes,
// every 11-bit identifier passes the kernel and the rest is filtered here.
// Frames are stamped by the kernel (SO_TIMESTAMPNS, wall clock) and
// converted to the monotonic microseconds every backend uses. The bit rate
// is set and read back through rtnetlink (platform/can_netlink.h): the call
// succeeds only when the device then runs at that rate.
#include <memory>
#include <string>
#include <vector>

#include "platform/can_netlink.h"
#include "platform/can_port.h"
#include "platform/wakeup.h"

namespace vemo::platform {

struct CanKernelFilter {
  uint32_t id;
  uint32_t mask;
};

// The kernel filters for `filter`, at most `maxFilters`. `userFilter` is set
// when the filters pass more than `filter` (the rest is filtered in user
// space).
std::vector<CanKernelFilter> BuildCanKernelFilters(const CanIdFilter& filter, size_t maxFilters, bool* userFilter);

// True when this kernel offers CAN sockets; otherwise `reason` says why.
bool SocketCanAvailable(std::string* reason);

// The CAN network devices present: the entries of `sysfsNetRoot` (by
// default /sys/class/net) whose hardware type is CAN (280), sorted by name.
// A root that cannot be read gives an empty list.
std::vector<std::string> ListCanDevices(const std::string& sysfsNetRoot = "/sys/class/net");
// Where ListSystemCanDevices() looks; tests point it at a folder of their
// own. An empty text restores /sys/class/net.
void SetCanDeviceListRoot(const std::string& sysfsNetRoot);
std::vector<std::string> ListSystemCanDevices();

class SocketCanPort : public CanPort {
 public:
  static constexpr size_t kMaxKernelFilters = 512;

  static int Open(const std::string& device, int rxQueueSize, std::unique_ptr<CanPort>* out, std::string* error);
  // Takes over `fd`, a CAN_RAW socket bound to `device` (interface index
  // `ifindex`) as Open leaves it; the bit rate goes through `netlink` (Open
  // gives the port the kernel's routing socket, RouteNetlink).
  static std::unique_ptr<SocketCanPort> Adopt(int fd, int ifindex, std::string device,
                                              std::unique_ptr<NetlinkTransport> netlink);
  ~SocketCanPort() override;

  // CAN_OK only when the device runs at `bitrate` afterwards (see
  // platform/can_netlink.h); else CAN_ERR_BITRATE and `error` says why.
  int SetBitrate(uint32_t bitrate, std::string* error) override;
  int FlushRx() override;
  int Read(CanRxRecord* records, int32_t* count, int timeoutMs) override;
  int Write(const CanTxRecord* records, int32_t* count, int timeoutMs) override;
  void Abort() override { abort_.Signal(); }
  void FilterChanged() override;

 private:
  SocketCanPort(int fd, int ifindex, std::string device, std::unique_ptr<NetlinkTransport> netlink);

  const int fd_;
  const int ifindex_;
  const std::string device_;
  const std::unique_ptr<NetlinkTransport> netlink_;
  Wakeup abort_;
};

}  // namespace vemo::platform
