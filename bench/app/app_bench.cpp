// The whole program, as started by a user, on an X display (run it under
// xvfb-run; no window manager needed):
//  - start to first frame: from starting vemoview to its window drawn on
//    the screen (menus and tabs painted), against a bare toolkit frame of
//    the same size with a menu bar, a notebook of five empty pages, two
//    buttons and a status bar (bare_frame, the toolkit's own floor);
//    resident memory at that moment;
//  - idle: CPU time and thread wake-ups per second of the running program
//    with acquisition stopped, against the bare frame (no timer should run
//    when nothing changes);
//  - acquiring: CPU use of vemoview started with -t, its UDP interface fed
//    10,000 datagrams a second that reach the graph page, the LED panel and
//    the sniffer, against a bare receiver (one thread in a recvfrom loop)
//    fed the same; datagrams the kernel dropped at vemoview's socket;
//    resident memory at the end.
//
// Every program runs with HOME and XDG_CONFIG_HOME in a fresh temporary
// folder. CPU figures are percent of one core, from /proc.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/proc_stats.h"
#include "tests/support/udp_peer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

double Since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// A fresh HOME with an XDG_CONFIG_HOME inside; removed with the object.
struct TempHome {
  TempHome() {
    char templ[] = "/tmp/vemo-appbench-XXXXXX";
    if (mkdtemp(templ) != nullptr) path = templ;
    fs::create_directories(path + "/config/Vemo");
  }
  ~TempHome() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string path;
};

// A program started with its output discarded; killed with the object.
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& args, const TempHome& home) {
    std::vector<std::string> env;
    for (char** p = environ; *p != nullptr; ++p) {
      if (std::strncmp(*p, "HOME=", 5) != 0 && std::strncmp(*p, "XDG_CONFIG_HOME=", 16) != 0) env.push_back(*p);
    }
    env.push_back("HOME=" + home.path);
    env.push_back("XDG_CONFIG_HOME=" + home.path + "/config");
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  pid_t pid = -1;
};

// ---------------------------------------------------------------------------
// /proc

using vemobench::StatusValue;
using vemobench::UdpDrops;

double ResidentMiB(pid_t pid) {
  return static_cast<double>(StatusValue("/proc/" + std::to_string(pid) + "/status", "VmRSS:")) / 1024.0;
}

// Context switches of all threads of `pid` (each one a wake-up of a thread).
long Switches(pid_t pid) {
  long n = 0;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (const auto& task : fs::directory_iterator(dir, ec)) {
    const std::string status = task.path().string() + "/status";
    n += StatusValue(status, "voluntary_ctxt_switches:") + StatusValue(status, "nonvoluntary_ctxt_switches:");
  }
  return n;
}

// ---------------------------------------------------------------------------
// X

// A top-level window titled `title` that is mapped and painted: its menu bar
// and tabs show text (dark pixels) in the top 90 rows.
bool DrawnWindow(Display* d, const char* title) {
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &n)) return false;
  bool drawn = false;
  const Atom netName = XInternAtom(d, "_NET_WM_NAME", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
  for (unsigned i = 0; i < n && !drawn; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable || a.width < 400) continue;
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* name = nullptr;
    if (XGetWindowProperty(d, children[i], netName, 0, 256, False, utf8, &type, &format, &items, &after, &name) !=
            Success ||
        name == nullptr) {
      continue;
    }
    const bool match = std::strncmp(reinterpret_cast<char*>(name), title, std::strlen(title)) == 0;
    XFree(name);
    if (!match) continue;
    XImage* img = XGetImage(d, children[i], 0, 0, static_cast<unsigned>(a.width), 90, AllPlanes, ZPixmap);
    if (img == nullptr) continue;
    int dark = 0;
    for (int y = 0; y < 90; ++y) {
      for (int x = 0; x < a.width; ++x) {
        const unsigned long p = XGetPixel(img, x, y);
        if (((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100) ++dark;
      }
    }
    XDestroyImage(img);
    drawn = dark > 300;
  }
  if (children != nullptr) XFree(children);
  return drawn;
}

// Seconds from now until `title` shows drawn, at most `limit`; -1 on time-out.
double WaitForFrame(Display* d, const char* title, Clock::time_point t0, double limit = 30) {
  while (Since(t0) < limit) {
    if (DrawnWindow(d, title)) return Since(t0);
    SleepMs(2);
  }
  return -1;
}

// A connection to the display for one benchmark.
class XConnection {
 public:
  XConnection() : d(XOpenDisplay(nullptr)) {}
  ~XConnection() {
    if (d != nullptr) XCloseDisplay(d);
  }
  Display* const d;
};

const char* const kVemoTitle = "Vemo! Windows 64bit edition";
const char* const kBareTitle = "bare frame";

// ---------------------------------------------------------------------------

void BM_StartToFirstFrame(benchmark::State& state) {
  XConnection x;
  Display* d = x.d;
  if (d == nullptr) {
    state.SkipWithError("no X display: run under xvfb-run");
    return;
  }
  double vemo = 0, bare = 0, vemoRss = 0, bareRss = 0;
  for (auto _ : state) {
    TempHome home;
    double seconds;
    {
      const auto t0 = Clock::now();
      Child p(VEMOVIEW_PATH, {}, home);
      seconds = WaitForFrame(d, kVemoTitle, t0);
      vemoRss += ResidentMiB(p.pid);
    }
    SleepMs(300);
    const auto t1 = Clock::now();
    Child b(BARE_FRAME_PATH, {}, home);
    const double bareSeconds = WaitForFrame(d, kBareTitle, t1);
    bareRss += ResidentMiB(b.pid);
    if (seconds < 0 || bareSeconds < 0) {
      state.SkipWithError("no frame within 30 s");
      return;
    }
    state.SetIterationTime(seconds);
    vemo += seconds;
    bare += bareSeconds;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["vemoview_ms"] = 1000 * vemo / n;
  state.counters["bare_frame_ms"] = 1000 * bare / n;
  state.counters["ratio"] = vemo / bare;
  state.counters["vemoview_rss_MiB"] = vemoRss / n;
  state.counters["bare_rss_MiB"] = bareRss / n;
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// CPU percent and wake-ups per second of `pid` over `seconds`.
void Measure(pid_t pid, double seconds, double* cpuPercent, double* wakeups) {
  const double cpu0 = vemobench::CpuSeconds(pid);
  const long sw0 = Switches(pid);
  const auto t0 = Clock::now();
  SleepMs(static_cast<int>(seconds * 1000));
  const double elapsed = Since(t0);
  *cpuPercent = 100 * (vemobench::CpuSeconds(pid) - cpu0) / elapsed;
  *wakeups = static_cast<double>(Switches(pid) - sw0) / elapsed;
}

void BM_Idle(benchmark::State& state) {
  XConnection x;
  Display* d = x.d;
  if (d == nullptr) {
    state.SkipWithError("no X display: run under xvfb-run");
    return;
  }
  double cpu = 0, wake = 0, bareCpu = 0, bareWake = 0, rss = 0;
  for (auto _ : state) {
    TempHome home;
    {
      Child p(VEMOVIEW_PATH, {}, home);
      if (WaitForFrame(d, kVemoTitle, Clock::now()) < 0) {
        state.SkipWithError("no frame");
        return;
      }
      SleepMs(1000);  // settled
      double c, w;
      Measure(p.pid, 5, &c, &w);
      cpu += c;
      wake += w;
      rss += ResidentMiB(p.pid);
    }
    Child b(BARE_FRAME_PATH, {}, home);
    WaitForFrame(d, kBareTitle, Clock::now());
    SleepMs(1000);
    double c, w;
    Measure(b.pid, 5, &c, &w);
    bareCpu += c;
    bareWake += w;
    state.SetIterationTime(5);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["vemoview_cpu_pct"] = cpu / n;
  state.counters["vemoview_wakeups_per_s"] = wake / n;
  state.counters["bare_cpu_pct"] = bareCpu / n;
  state.counters["bare_wakeups_per_s"] = bareWake / n;
  state.counters["vemoview_rss_MiB"] = rss / n;
}
BENCHMARK(BM_Idle)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// Sends 12-byte datagrams to 127.0.0.1:`port` at `perSecond`, on absolute
// deadlines, until `stop`; counts what it sent.
void Pace(uint16_t port, int perSecond, const std::atomic<bool>& stop, long* sent) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  const long stepNs = 1000000000L / perSecond;
  uint8_t bytes[12] = {};
  for (long i = 0; !stop.load(); ++i) {
    bytes[0] = static_cast<uint8_t>(i);
    bytes[1] = static_cast<uint8_t>(i >> 8);
    bytes[8] = static_cast<uint8_t>((i >> 10) & 0x0F);
    if (sendto(fd, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == sizeof bytes) ++*sent;
    next.tv_nsec += stepNs;
    if (next.tv_nsec >= 1000000000L) {
      next.tv_nsec -= 1000000000L;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
  close(fd);
}

// Four variables on the graph page (bytes 0-7), four LEDs (bits of byte 8);
// the sniffer takes every datagram.
std::string BenchFile(uint16_t port) {
  std::string sources, filters;
  const char* colours[] = {"Red", "Green", "Blue", "Orange"};
  for (int i = 0; i < 4; ++i) {
    sources += "<src dst=\"Graph\" name=\"v" + std::to_string(i) + "\" color=\"" + colours[i] + "\" pkt.pos=\"" +
               std::to_string(2 * i) + "\" pkt.mask=\"0xffff\" pky.type=\"U16LE\" math=\"x\" src=\"udp\" group=\"\" xy=\"NONE\"/>";
    sources += "<src dst=\"Led\" name=\"l" + std::to_string(i) + "\" color=\"Green\" pkt.pos=\"8\" pkt.mask=\"" +
               std::to_string(1 << i) + "\" pky.type=\"U8\" math=\"x\" src=\"udp\" group=\"bits\" xy=\"NONE\"/>";
    filters += "<filter/><filter/>";
  }
  return "<?xml version=\"1.0\"?><VemoConf filename=\"bench\"><sourcepanel><sources>" + sources +
         "</sources><filters>" + filters +
         "</filters></sourcepanel><graphpanel ymaxscale=\"65535\" yminscale=\"0\"/><ifaces><interface name=\"udp\" "
         "config=\"UDP socket:127.0.0.1," +
         std::to_string(port) + ",127.0.0.1,9,0\"/></ifaces></VemoConf>";
}

// The floor: a process whose one thread receives the datagrams and does
// nothing with them.
pid_t BareReceiver(uint16_t port) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  uint8_t buf[2048];
  for (;;) recv(fd, buf, sizeof buf, 0);
}

void BM_Acquiring10kPerSecond(benchmark::State& state) {
  XConnection x;
  Display* d = x.d;
  if (d == nullptr) {
    state.SkipWithError("no X display: run under xvfb-run");
    return;
  }
  const int rate = 10000;
  double cpu = 0, wake = 0, bareCpu = 0, rss = 0, drops = 0, sentTotal = 0;
  for (auto _ : state) {
    TempHome home;
    const uint16_t port = vemotest::FreePort();
    const std::string file = home.path + "/bench.xvmo";
    std::ofstream(file) << BenchFile(port);
    {
      Child p(VEMOVIEW_PATH, {"-c", file, "-t"}, home);
      if (WaitForFrame(d, kVemoTitle, Clock::now()) < 0) {
        state.SkipWithError("no frame");
        return;
      }
      SleepMs(1000);
      std::atomic<bool> stop{false};
      long sent = 0;
      const long drops0 = UdpDrops(port);
      std::thread sender(Pace, port, rate, std::cref(stop), &sent);
      SleepMs(1000);  // the run settles at the rate
      double c, w;
      Measure(p.pid, 5, &c, &w);
      stop = true;
      sender.join();
      cpu += c;
      wake += w;
      rss += ResidentMiB(p.pid);
      drops += static_cast<double>(UdpDrops(port) - drops0);
      sentTotal += static_cast<double>(sent);
    }
    {
      const uint16_t barePort = vemotest::FreePort();
      const pid_t bare = BareReceiver(barePort);
      SleepMs(200);
      std::atomic<bool> stop{false};
      long sent = 0;
      std::thread sender(Pace, barePort, rate, std::cref(stop), &sent);
      SleepMs(1000);
      double c, w;
      Measure(bare, 5, &c, &w);
      stop = true;
      sender.join();
      kill(bare, SIGKILL);
      waitpid(bare, nullptr, 0);
      bareCpu += c;
    }
    state.SetIterationTime(5);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["vemoview_cpu_pct"] = cpu / n;
  state.counters["vemoview_wakeups_per_s"] = wake / n;
  state.counters["bare_receiver_cpu_pct"] = bareCpu / n;
  state.counters["vemoview_rss_MiB"] = rss / n;
  state.counters["kernel_drops"] = drops / n;
  state.counters["sent"] = sentTotal / n;
}
BENCHMARK(BM_Acquiring10kPerSecond)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
