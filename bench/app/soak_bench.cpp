// The long run of the whole program, as a test bench runs it for hours:
// vemoview on a desktop of its own (Xvfb with openbox), acquiring from its
// UDP interface at 100,000 datagrams a second into every page (four
// variables on the time graph, the numeric table and an XY pair, four LEDs,
// the sniffer) and the CSV data log, while the command panel sends its
// command every millisecond (periodic sending) to a socket of this program.
//
//   xvfb-run is not needed (the run starts its own X server):
//   build/rel/bench/app/soak_bench --soak_minutes=60
//
// What it reports, per minute and at the end:
//  - resident memory of the program (VmRSS), sampled once a minute; the
//    growth after the warm-up (the first `kWarmupMinutes`) is the figure
//    that must stay flat;
//  - datagrams sent, datagrams the kernel dropped at the program's socket
//    (/proc/net/udp), rows in the CSV log (one row per datagram carrying the
//    logged variable), the packets the data log reported lost to its full
//    queue (status bar, and a line on standard error at the stop), so that
//    sent - dropped - rows - reported is what the program lost without
//    saying so; commands received from the periodic sending;
//  - a screenshot of the window at the end (status bar: RX ok, TX ok, RX
//    bad, TX bad as the user sees them) in the working folder,
//    soak_end.png.
// The program is closed at the end as a user closes it and must end
// cleanly.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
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
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/app/run_output.h"
#include "bench/support/proc_stats.h"
#include "tests/app/acceptance/main_window_spots.h"
#include "tests/app/acceptance/x_session.h"
#include "tests/support/udp_peer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 100000;       // datagrams a second
constexpr int kBurst = 100;         // sent together every millisecond
constexpr int kWarmupMinutes = 5;   // resident memory settles within these
int g_minutes = 1;                  // --soak_minutes

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// 100 datagrams every millisecond on absolute deadlines (sendmmsg), each
// 13 bytes: four little-endian 16-bit values (ramps), a byte of LED bits, a
// little-endian 32-bit sequence number.
void Pace(uint16_t port, const std::atomic<bool>& stop, std::atomic<long>* sent) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  uint8_t bytes[kBurst][13] = {};
  iovec iov[kBurst];
  mmsghdr msgs[kBurst] = {};
  for (int i = 0; i < kBurst; ++i) {
    iov[i] = {bytes[i], sizeof bytes[i]};
    msgs[i].msg_hdr.msg_name = &to;
    msgs[i].msg_hdr.msg_namelen = sizeof to;
    msgs[i].msg_hdr.msg_iov = &iov[i];
    msgs[i].msg_hdr.msg_iovlen = 1;
  }
  timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  uint32_t seq = 0;
  while (!stop.load(std::memory_order_relaxed)) {
    for (int i = 0; i < kBurst; ++i, ++seq) {
      uint8_t* b = bytes[i];
      for (int v = 0; v < 4; ++v) {
        const uint16_t value = static_cast<uint16_t>((seq * (v + 1)) % 60000);
        b[2 * v] = static_cast<uint8_t>(value);
        b[2 * v + 1] = static_cast<uint8_t>(value >> 8);
      }
      b[8] = static_cast<uint8_t>((seq >> 12) & 0x0F);
      std::memcpy(b + 9, &seq, 4);
    }
    int done = 0;
    while (done < kBurst) {
      const int n = sendmmsg(fd, msgs + done, static_cast<unsigned>(kBurst - done), 0);
      if (n <= 0) break;
      done += n;
    }
    sent->fetch_add(done, std::memory_order_relaxed);
    next.tv_nsec += 1000000L * kBurst / (kRate / 1000);
    if (next.tv_nsec >= 1000000000L) {
      next.tv_nsec -= 1000000000L;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
  close(fd);
}

// Counts the datagrams reaching `fd` (the periodic command's destination).
void Drain(int fd, const std::atomic<bool>& stop, std::atomic<long>* got) {
  timeval tv{0, 100000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  uint8_t buf[2048];
  while (!stop.load(std::memory_order_relaxed)) {
    if (recv(fd, buf, sizeof buf, 0) > 0) got->fetch_add(1, std::memory_order_relaxed);
  }
}

// The bench: graph variables v0..v3 (v0 and v1 also the XY pair 1), LEDs
// l0..l3 on the bits of byte 8, the log variable "seq" (bytes 9-12); the
// command "ping" sent every millisecond to 127.0.0.1:`cmdPort`.
std::string SoakSettings(uint16_t port, uint16_t cmdPort) {
  std::string sources;
  const char* colours[] = {"Red", "Green", "Blue", "Orange"};
  const char* xy[] = {"X 1", "Y 1", "NONE", "NONE"};
  for (int i = 0; i < 4; ++i) {
    sources += "<src dst=\"Graph\" name=\"v" + std::to_string(i) + "\" color=\"" + colours[i] + "\" pkt.pos=\"" +
               std::to_string(2 * i) + "\" pkt.mask=\"0xffff\" pky.type=\"U16LE\" math=\"x\" src=\"udp\" group=\"\" xy=\"" +
               xy[i] + "\"/>\n";
    sources += "<src dst=\"Led\" name=\"l" + std::to_string(i) + "\" color=\"Green\" pkt.pos=\"8\" pkt.mask=\"" +
               std::to_string(1 << i) + "\" pky.type=\"U8\" math=\"x\" src=\"udp\" group=\"bits\" xy=\"NONE\"/>\n";
  }
  sources += "<src dst=\"Log\" name=\"seq\" color=\"Blue\" pkt.pos=\"9\" pkt.mask=\"0xffffffff\" pky.type=\"U32LE\" "
             "math=\"x\" src=\"udp\" group=\"\" xy=\"NONE\"/>\n";
  std::string filters;  // one (empty) filter list per variable
  for (int i = 0; i < 9; ++i) filters += "<filter/>";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<VemoConf filename=\"soak\" version=\"V11\">\n"
         "<general xy_enabled=\"1\" show_advanced=\"1\" num_enabled=\"1\" rolling=\"0\"/>\n"
         "<sourcepanel><sources>\n" + sources +
         "</sources><filters>" + filters + "</filters></sourcepanel>\n"
         "<commandpanel periodic_en=\"true\" periodic_val=\"1\">\n"
         "<parameter name=\"level\" cmdnum=\"1\" offset=\"2\" pkttype=\"U16BE\" valmask=\"0xffff\" rangemax=\"1000\" "
         "rangemin=\"0\" shift=\"0\" grp=\"\" defaultval=\"42\" enabled=\"true\" toggle_pushed=\"true\"/>\n"
         "<cmdstring name=\"ping\" cmdstring=\"AA 55 00 00\" interf=\"udp\"/>\n"
         "</commandpanel>\n"
         "<graphpanel ymaxscale=\"60000\" yminscale=\"0\"/>\n"
         "<ifaces><interface name=\"udp\" config=\"UDP socket:127.0.0.1," +
         std::to_string(port) + ",127.0.0.1," + std::to_string(cmdPort) + ",0\"/></ifaces>\n</VemoConf>\n";
}

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

void BM_Soak(benchmark::State& state) {
  vemotest::XSession x;
  if (!x.Ok()) {
    state.SkipWithError("no X server or window manager (Xvfb, openbox)");
    return;
  }
  char templ[] = "/tmp/vemo-soak-XXXXXX";
  if (mkdtemp(templ) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string dir = templ;
  fs::create_directories(dir + "/home");
  fs::create_directories(dir + "/config/Vemo");
  vemotest::PlainSocket cmdSink;
  const uint16_t port = vemotest::FreePort();
  std::ofstream(dir + "/soak.xvmo") << SoakSettings(port, cmdSink.Port());
  const std::string csv = dir + "/soak log.csv";

  for (auto _ : state) {
    vemotest::Process p(VEMOVIEW_PATH, {"-c", dir + "/soak.xvmo"},
                        {{"HOME", dir + "/home"}, {"XDG_CONFIG_HOME", dir + "/config"}, {"DISPLAY", x.Display()},
                         {"NO_AT_BRIDGE", "1"}},
                        dir + "/vemoview.log");
    vemotest::XWindow w;
    if (!x.WaitForWindow([&](const vemotest::XWindow& win) { return win.pid == p.Pid() && win.title.find("soak") != std::string::npos; },
                         30000, &w)) {
      state.SkipWithError(("no main window: " + p.Output()).c_str());
      return;
    }
    SleepMs(1000);
    Rect c;
    x.ClientRect(w.id, &c.x, &c.y, &c.w, &c.h);
    auto click = [&](vemotest::Spot s) { x.Click(c.x + s.x, c.y + s.y); };
    auto clickBR = [&](vemotest::Spot s) { x.Click(c.x + c.w - s.x, c.y + c.h - s.y); };

    // The data log, switched on in its dialog.
    click(vemotest::kSettingsMenu);
    SleepMs(500);
    click(vemotest::kDataLogItem);
    vemotest::XWindow logDialog;
    if (!x.WaitForWindow([](const vemotest::XWindow& win) { return win.title == "Data logging"; }, 5000, &logDialog)) {
      x.Screenshot("soak_no_dialog.png");
      state.SkipWithError("no data-log dialog (soak_no_dialog.png)");
      return;
    }
    Rect d;
    x.ClientRect(logDialog.id, &d.x, &d.y, &d.w, &d.h);
    x.Type(csv);
    x.Click(d.x + vemotest::kLogEnable.x, d.y + vemotest::kLogEnable.y);
    x.Click(d.x + vemotest::kLogOk.x, d.y + vemotest::kLogOk.y);
    x.WaitForWindowGone(logDialog.id, 3000);
    SleepMs(300);
    clickBR(vemotest::kStartFromBottomRight);
    SleepMs(1000);
    click(vemotest::kTabGraph);

    std::atomic<bool> stop{false};
    std::atomic<long> sent{0}, commands{0};
    const long drops0 = vemobench::UdpDrops(port);
    std::thread drain(Drain, cmdSink.fd, std::cref(stop), &commands);
    std::thread sender(Pace, port, std::cref(stop), &sent);
    const auto t0 = Clock::now();
    std::vector<double> rss;
    double peakWarm = 0, lastWarm = 0;
    std::printf("minute  rss_MiB  sent        kernel_drops  log_bytes     commands\n");
    for (int m = 1; m <= g_minutes; ++m) {
      std::this_thread::sleep_until(t0 + std::chrono::minutes(m));
      const double r = static_cast<double>(vemobench::StatusValue("/proc/" + std::to_string(p.Pid()) + "/status", "VmRSS:")) / 1024.0;
      rss.push_back(r);
      if (m == kWarmupMinutes || (m < kWarmupMinutes && m == g_minutes)) lastWarm = r;
      if (m > kWarmupMinutes) peakWarm = std::max(peakWarm, r);
      std::error_code ec;
      std::printf("%6d  %7.1f  %-10ld  %-12ld  %-12lld  %ld\n", m, r, sent.load(), vemobench::UdpDrops(port) - drops0,
                  static_cast<long long>(fs::file_size(csv, ec)), commands.load());
      std::fflush(stdout);
      if (!p.Running()) break;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    stop = true;
    sender.join();
    SleepMs(2000);  // the program empties its queues
    const long drops = vemobench::UdpDrops(port) - drops0;  // while its socket is open
    x.Screenshot("soak_end.png");
    clickBR(vemotest::kStopFromBottomRight);
    SleepMs(2000);
    drain.join();
    const long rows = vemobench::CountLines(csv) - 1;  // less the header
    x.Close(w.id);
    int status = -1;
    const bool ended = p.Wait(60000, &status);
    const bool clean = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const long logLost = vemobench::LogQueueDrops(p.Output());

    state.SetIterationTime(seconds);
    state.counters["minutes"] = static_cast<double>(rss.size());
    state.counters["sent"] = static_cast<double>(sent.load());
    state.counters["kernel_drops"] = static_cast<double>(drops);
    state.counters["log_rows"] = static_cast<double>(rows);
    state.counters["log_queue_drops"] = static_cast<double>(logLost);
    state.counters["lost_unreported"] = static_cast<double>(sent.load() - drops - rows - logLost);
    state.counters["commands_per_s"] = static_cast<double>(commands.load()) / seconds;
    state.counters["rss_first_MiB"] = rss.empty() ? 0 : rss.front();
    state.counters["rss_last_MiB"] = rss.empty() ? 0 : rss.back();
    state.counters["rss_growth_after_warmup_MiB"] = g_minutes > kWarmupMinutes ? peakWarm - lastWarm : 0;
    state.counters["clean_exit"] = clean ? 1 : 0;
    if (!clean) std::fprintf(stderr, "vemoview did not end cleanly (status %d):\n%s\n", status, p.Output().c_str());
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace

int main(int argc, char** argv) {
  // --soak_minutes=N (default 1) is ours; the rest goes to the benchmark.
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--soak_minutes=", 15) == 0) {
      g_minutes = std::max(1, std::atoi(argv[i] + 15));
    } else {
      rest.push_back(argv[i]);
    }
  }
  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  if (benchmark::ReportUnrecognizedArguments(n, rest.data())) return 1;
  benchmark::RegisterBenchmark("BM_Soak", BM_Soak)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
