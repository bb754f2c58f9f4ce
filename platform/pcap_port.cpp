#include "platform/pcap_port.h"

#include <net/if.h>
#include <net/if_arp.h>
#include <pcap/pcap.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace vemo::pcapio {

namespace {

// The hardware type of a network device of this process's network namespace;
// -1 when there is no such device (pseudo-devices of the capture library).
int HardwareType(int sock, const char* name) {
  if (sock < 0 || std::strlen(name) >= IFNAMSIZ) return -1;
  ifreq req;
  std::memset(&req, 0, sizeof req);
  std::strncpy(req.ifr_name, name, IFNAMSIZ - 1);
  if (ioctl(sock, SIOCGIFHWADDR, &req) != 0) return -1;
  return req.ifr_hwaddr.sa_family;
}

}  // namespace

std::vector<Device> ListEthernetDevices(std::string* error) {
  std::vector<Device> out;
  char errbuf[PCAP_ERRBUF_SIZE] = "";
  pcap_if_t* all = nullptr;
  if (pcap_findalldevs(&all, errbuf) != 0) {
    if (error != nullptr) *error = errbuf;
    return out;
  }
  // The library lists netfilter, USB, D-Bus and Bluetooth monitors and "any"
  // beside the network devices; asking the kernel for the hardware type
  // keeps only the devices that capture Ethernet frames (the loopback
  // device, too: it captures with Ethernet headers).
  const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  for (pcap_if_t* d = all; d != nullptr; d = d->next) {
    const int type = HardwareType(sock, d->name);
    if (type != ARPHRD_ETHER && type != ARPHRD_LOOPBACK) continue;
    out.push_back(Device{d->name, d->description != nullptr ? d->description : ""});
  }
  if (sock >= 0) close(sock);
  pcap_freealldevs(all);
  return out;
}

PcapPort::PcapPort() = default;

PcapPort::~PcapPort() { Close(); }

int PcapPort::OpenLive(const std::string& device, const LiveOptions& options, const std::string& filter) {
  std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
  BeginOpen(lock);
  char errbuf[PCAP_ERRBUF_SIZE] = "";
  pcap_t* p = pcap_create(device.c_str(), errbuf);
  if (p == nullptr) {
    error_ = errbuf;
    return PORT_ERROR;
  }
  pcap_set_snaplen(p, options.snapLen);
  pcap_set_promisc(p, options.promiscuous ? 1 : 0);
  pcap_set_timeout(p, options.timeoutMs);
  if (options.bufferBytes > 0 && pcap_set_buffer_size(p, options.bufferBytes) != 0) {
    error_ = "cannot set the capture buffer size";
    pcap_close(p);
    return PORT_BUFFER;
  }
  const int act = pcap_activate(p);
  if (act < 0) {  // positive results are warnings (no promiscuous mode...)
    // The library's own text has the detail (a missing permission...);
    // the status text names the kind of failure when there is none.
    const std::string status = pcap_statustostr(act);
    const std::string detail = pcap_geterr(p);
    error_ = detail.empty() || detail == status ? status : status + ": " + detail;
    pcap_close(p);
    return PORT_ERROR;
  }
  if (pcap_setnonblock(p, 1, errbuf) != 0) {
    error_ = errbuf;
    pcap_close(p);
    return PORT_ERROR;
  }
  pcap_ = p;
  file_ = false;
  timeoutMs_ = options.timeoutMs;
  bpf_u_int32 net = 0;
  bpf_u_int32 mask = 0;
  // A device without an IPv4 address has no netmask.
  if (pcap_lookupnet(device.c_str(), &net, &mask, errbuf) != 0) mask = PCAP_NETMASK_UNKNOWN;
  if (ApplyFilterLocked(filter, mask) != 0) {
    CloseLocked();
    return PORT_ERROR;
  }
  return 0;
}

int PcapPort::OpenFile(const std::string& path, const std::string& filter) {
  std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
  BeginOpen(lock);
  char errbuf[PCAP_ERRBUF_SIZE] = "";
  pcap_t* p = pcap_open_offline(path.c_str(), errbuf);
  if (p == nullptr) {
    error_ = errbuf;
    return PORT_ERROR;
  }
  pcap_ = p;
  file_ = true;
  timeoutMs_ = 0;
  if (ApplyFilterLocked(filter, PCAP_NETMASK_UNKNOWN) != 0) {
    CloseLocked();
    return PORT_ERROR;
  }
  return 0;
}

int PcapPort::ApplyFilterLocked(const std::string& filter, uint32_t netmask) {
  // An empty expression passes every frame: nothing to install.
  if (filter.find_first_not_of(" \t\r\n") == std::string::npos) return 0;
  bpf_program prog;
  // The netmask only matters to "ip broadcast"; without one that expression
  // fails to compile and says so.
  if (pcap_compile(pcap_, &prog, filter.c_str(), 1, netmask) != 0) {
    error_ = std::string("capture filter: ") + pcap_geterr(pcap_);
    return PORT_ERROR;
  }
  const int rc = pcap_setfilter(pcap_, &prog);
  if (rc != 0) error_ = std::string("capture filter: ") + pcap_geterr(pcap_);
  pcap_freecode(&prog);
  return rc == 0 ? 0 : PORT_ERROR;
}

void PcapPort::Close() {
  // Wake first: a reader waiting in poll does not hold the mutex, and must
  // not keep waiting on a descriptor that is about to be closed.
  wakeup_.Signal();
  pcap_t* p = nullptr;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    WaitForIdle(lock);
    p = pcap_;
    pcap_ = nullptr;
  }
  // Closing a live capture waits for the kernel to retire the socket (tens
  // of milliseconds on a busy machine). Nobody can reach the handle any
  // more, so that wait happens outside the mutex and a reader sees the
  // capture closed at once.
  if (p != nullptr) pcap_close(p);
}

void PcapPort::BeginOpen(std::unique_lock<std::mutex>& lock) {
  wakeup_.Signal();  // a reader waiting on the old capture leaves its wait
  lock.lock();
  WaitForIdle(lock);
  CloseLocked();
  wakeup_.Reset();
  error_.clear();
}

void PcapPort::WaitForIdle(std::unique_lock<std::mutex>& lock) {
  idle_.wait(lock, [this] { return waiters_ == 0; });
}

void PcapPort::CloseLocked() {
  if (pcap_ != nullptr) pcap_close(pcap_);
  pcap_ = nullptr;
}

bool PcapPort::IsOpen() {
  std::lock_guard<std::mutex> lock(mutex_);
  return pcap_ != nullptr;
}

int PcapPort::NextLocked(Frame* frame) {
  if (pcap_ == nullptr) return PORT_CLOSED;
  pcap_pkthdr* hdr = nullptr;
  const u_char* bytes = nullptr;
  const int rc = pcap_next_ex(pcap_, &hdr, &bytes);
  if (rc == 1) {
    frame->data = bytes;
    frame->capLen = hdr->caplen;
    frame->ts = hdr->ts;
    return 1;
  }
  if (rc == 0) return file_ ? PORT_NO_DATA : 0;
  if (rc == PCAP_ERROR_BREAK) return PORT_NO_DATA;  // end of a capture file
  error_ = pcap_geterr(pcap_);
  return PORT_ERROR;
}

int PcapPort::FdLocked() { return pcap_ != nullptr ? pcap_get_selectable_fd(pcap_) : -1; }

int PcapPort::Wait(int fd, int timeoutMs) {
  if (fd < 0) return PORT_NO_DATA;
  switch (platform::WaitReadable(fd, wakeup_, timeoutMs)) {
    case platform::WaitResult::kReadable:
      return 0;
    case platform::WaitResult::kError:
      return PORT_ERROR;
    default:
      return PORT_NO_DATA;
  }
}

int PcapPort::Send(const uint8_t* data, int len) {
  if (len < 0 || (data == nullptr && len > 0)) return -1;
  uint8_t padded[kMinFrame];
  const uint8_t* out = data;
  int outLen = len;
  if (len < kMinFrame) {
    if (len > 0) std::memcpy(padded, data, static_cast<size_t>(len));
    std::memset(padded + len, 0, static_cast<size_t>(kMinFrame - len));
    out = padded;
    outLen = kMinFrame;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (pcap_ == nullptr || file_) return -1;
  if (pcap_sendpacket(pcap_, out, outLen) != 0) {
    error_ = pcap_geterr(pcap_);
    return -1;
  }
  return 0;
}

uint64_t PcapPort::KernelDrops() {
  std::lock_guard<std::mutex> lock(mutex_);
  pcap_stat st;
  if (pcap_ == nullptr || file_ || pcap_stats(pcap_, &st) != 0) return 0;
  return st.ps_drop;
}

std::string PcapPort::LastError() {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

}  // namespace vemo::pcapio
