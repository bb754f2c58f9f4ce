/*
 * Builds a private pair of linked virtual interfaces for tests, exchanges raw frames over them and
 * writes frames to capture files. EnterNamespace comes first: one attempt per process, its outcome
 * kept in globals under a mutex and handed to later callers. It relies on CreateVeth, which drives
 * the `ip` tool and then polls until both ends are running. Tests then open a RawSocket on an end
 * and pass it frames from MakeFrame. Apart from RawSocket's Send and Receive, failures come back
 * as text, with empty meaning success.
 */
#include "tests/iface/ethernet/netns.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <pcap/pcap.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace ethtest {

namespace {

// Runs a command from a fixed argument list (no shell); its output is
// discarded. Returns the exit status, or -1 when it could not run.
int Run(const std::vector<std::string>& args) {
  // posix_spawn rather than fork: the test may already run reader threads.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  // These pointers borrow the strings in `args`, which must stay alive until the spawn call
  // returns.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  // A signal may interrupt the wait, so it is repeated until the child is reaped.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Best effort: where the entry does not exist, as on a kernel without IPv6, setup simply carries
// on.
void WriteProc(const std::string& path, const char* value) {
  const int fd = open(path.c_str(), O_WRONLY);
  if (fd < 0) return;
  ssize_t n = write(fd, value, std::strlen(value));
  (void)n;
  close(fd);
}

bool IsRunning(const std::string& ifname) {
  // The socket carries no traffic; the ioctl just needs a descriptor to ask through.
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return false;
  ifreq req;
  std::memset(&req, 0, sizeof req);
  std::strncpy(req.ifr_name, ifname.c_str(), IFNAMSIZ - 1);
  const bool up = ioctl(s, SIOCGIFFLAGS, &req) == 0 && (req.ifr_flags & IFF_RUNNING) != 0;
  close(s);
  return up;
}

std::mutex g_mutex;
bool g_tried = false;
std::string g_error;
VethPair g_pair;

}  // namespace

std::string CreateVeth(const std::string& tag, VethPair* pair) {
  // Names unique per process and tag, within the 15 characters allowed.
  const std::string suffix = tag + std::to_string(getpid() % 1000000);
  // The prefix takes 3 characters and the process number up to 6, which leaves at most 6 for
  // `tag`.
  pair->a = "vea" + suffix;
  pair->b = "veb" + suffix;
  if (Run({"ip", "link", "add", pair->a, "type", "veth", "peer", "name", pair->b}) != 0)
    return "cannot create a veth pair with `ip link add` (iproute2 missing or no veth support)";
  for (const std::string& n : {pair->a, pair->b}) {
    // Keep the links quiet: no IPv6 neighbour or router traffic.
    WriteProc("/proc/sys/net/ipv6/conf/" + n + "/disable_ipv6", "1");
    if (Run({"ip", "link", "set", n, "up"}) != 0) return "cannot bring " + n + " up";
  }
  // An end reports running only once its peer is up too, so the state is polled for up to 3
  // seconds after both were set up.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!(IsRunning(pair->a) && IsRunning(pair->b))) {
    if (std::chrono::steady_clock::now() > deadline) return "veth pair did not come up";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return "";
}

// Naming one end is enough, since the kernel removes its peer with it.
void DeleteVeth(const VethPair& pair) { Run({"ip", "link", "del", pair.a}); }

std::string EnterNamespace(VethPair* pair) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_tried) {
    // Set before the attempt, so a failure is remembered too and later calls return the same text
    // without retrying.
    g_tried = true;
    if (geteuid() != 0) {
      g_error = "needs root to create a network namespace and veth links";
    } else if (unshare(CLONE_NEWNET) != 0) {
      g_error = std::string("unshare(CLONE_NEWNET) failed: ") + std::strerror(errno);
    } else {
      // Must precede the creation of the links, because new interfaces take their setting from
      // this default.
      WriteProc("/proc/sys/net/ipv6/conf/default/disable_ipv6", "1");
      g_error = CreateVeth("", &g_pair);
    }
  }
  if (g_error.empty()) *pair = g_pair;
  return g_error;
}

std::vector<uint8_t> MakeFrame(int len, uint8_t seq, uint16_t etherType) {
  // Shorter lengths are raised to 14, the size of the Ethernet header, so the fixed writes below
  // stay in bounds.
  std::vector<uint8_t> f(static_cast<size_t>(len < 14 ? 14 : len), 0);
  for (int i = 0; i < 6; ++i) f[static_cast<size_t>(i)] = 0xFF;
  const uint8_t src[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
  std::memcpy(&f[6], src, 6);
  f[12] = static_cast<uint8_t>(etherType >> 8);
  f[13] = static_cast<uint8_t>(etherType & 0xFF);
  // Payload values wrap at 256: with seq 250, byte 14 holds 250 and byte 20 holds 0.
  for (size_t i = 14; i < f.size(); ++i) f[i] = static_cast<uint8_t>(seq + (i - 14));
  return f;
}

RawSocket::~RawSocket() {
  if (fd_ >= 0) close(fd_);
}

std::string RawSocket::Open(const std::string& ifname, uint16_t etherType) {
  fd_ = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(etherType));
  if (fd_ < 0) return std::string("packet socket: ") + std::strerror(errno);
  ifindex_ = static_cast<int>(if_nametoindex(ifname.c_str()));
  sockaddr_ll addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sll_family = AF_PACKET;
  addr.sll_protocol = htons(etherType);
  addr.sll_ifindex = ifindex_;
  // Index 0 means the name was not found; binding with it would listen on every interface, so it
  // counts as an error.
  if (ifindex_ == 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    return std::string("bind to ") + ifname + ": " + std::strerror(errno);
  return "";
}

bool RawSocket::Send(const std::vector<uint8_t>& frame) {
  for (;;) {
    const ssize_t n = send(fd_, frame.data(), frame.size(), 0);
    if (n == static_cast<ssize_t>(frame.size())) return true;
    // A full transmit queue is temporary, so the send is retried after a short pause, with no
    // limit on attempts.
    if (n < 0 && (errno == ENOBUFS || errno == EAGAIN)) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      continue;
    }
    return false;
  }
}

std::vector<uint8_t> RawSocket::Receive(int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  // A time-out and a poll error both give an empty vector; a negative timeout waits without limit.
  if (poll(&p, 1, timeoutMs) <= 0) return {};
  std::vector<uint8_t> buf(65536);
  const ssize_t n = recv(fd_, buf.data(), buf.size(), 0);
  if (n <= 0) return {};
  buf.resize(static_cast<size_t>(n));
  return buf;
}

std::string WriteSavefile(const std::string& path, const std::vector<SavedFrame>& frames) {
  // No device is opened: this handle only supplies the link type and snapshot length for the file
  // header.
  pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);
  if (dead == nullptr) return "pcap_open_dead failed";
  pcap_dumper_t* d = pcap_dump_open(dead, path.c_str());
  if (d == nullptr) {
    // The message lives inside the handle, so it is copied before the handle is closed.
    std::string e = pcap_geterr(dead);
    pcap_close(dead);
    return e;
  }
  for (const SavedFrame& f : frames) {
    pcap_pkthdr h;
    std::memset(&h, 0, sizeof h);
    h.ts.tv_sec = static_cast<time_t>(f.sec);
    h.ts.tv_usec = f.usec;
    h.caplen = static_cast<bpf_u_int32>(f.bytes.size());
    h.len = h.caplen;
    pcap_dump(reinterpret_cast<u_char*>(d), &h, f.bytes.data());
  }
  pcap_dump_close(d);
  pcap_close(dead);
  return "";
}

std::string TempPath(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. Name "x" in process 42 then gives /tmp/x-42.pcap; repeating a
  // name repeats the path.
  const std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  return dir + "/" + name + "-" + std::to_string(getpid()) + ".pcap";
}

}  // namespace ethtest
