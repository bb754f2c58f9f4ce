// The packet path at every rate: CPU use of the whole program while it
// acquires at 300, 1,000, 10,000 and 100,000 datagrams a second, against a
// bare receiver (one thread in a recvmmsg loop) fed the same datagrams in
// the same run.
//
// vemoview runs on a desktop of its own (Xvfb with openbox, started by the
// benchmark) with one UDP interface, eight variables on the time graph, four
// LEDs, the CSV data log (one variable, the datagram's sequence number) and
// the sniffer; the graph page is the page shown. Datagrams are sent at an
// even pace on absolute deadlines (one at a time up to 10,000 a second, ten
// together every 100 µs at 100,000).
//
//   build/rel/bench/app/rate_bench --benchmark_repetitions=3
//
// Counters, per rate: the CPU of vemoview and of the bare receiver in
// percent of one core (from /proc, over `kMeasureSeconds`), the limit the
// program must stay within, and what was lost: datagrams sent less those the
// kernel dropped at the program's socket, less the rows of the data log (one
// per datagram), less the packets the log reported lost.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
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
#include <algorithm>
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

constexpr int kSettleMs = 1500;      // the run reaches its rate before it is measured
constexpr int kMeasureSeconds = 5;
constexpr int kDatagramBytes = 21;   // 8 x U16LE, LED bits, U32LE sequence

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// CPU seconds of each thread of `pid`, by thread id.
std::map<std::string, double> ThreadCpu(pid_t pid) {
  std::map<std::string, double> out;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path().string() + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t open = text.find('('), close = text.rfind(')');
    if (close == std::string::npos || open == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
      if (i == 14) utime = std::stoull(f);
      if (i == 15) stime = std::stoull(f);
    }
    out[task.path().filename().string() + " " + text.substr(open + 1, close - open - 1)] =
        static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  return out;
}

// Percent of one core `pid` uses over `seconds`; the threads that used the
// most go to standard error.
double CpuPercent(pid_t pid, int seconds) {
  const double cpu0 = vemobench::CpuSeconds(pid);
  const auto threads0 = ThreadCpu(pid);
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
  const auto threads1 = ThreadCpu(pid);
  std::vector<std::pair<double, std::string>> used;
  for (const auto& [name, cpu] : threads1) {
    auto before = threads0.find(name);
    used.emplace_back(100 * (cpu - (before == threads0.end() ? 0 : before->second)) / elapsed, name);
  }
  std::sort(used.rbegin(), used.rend());
  for (size_t i = 0; i < used.size() && i < 6 && used[i].first > 0; ++i)
    std::fprintf(stderr, "  thread %s: %.1f %%\n", used[i].second.c_str(), used[i].first);
  return 100 * (vemobench::CpuSeconds(pid) - cpu0) / elapsed;
}

// Sends numbered datagrams to 127.0.0.1:`port` at `rate` a second on
// absolute deadlines until `stop`: one per deadline up to 10,000 a second,
// above that rate / 10,000 together.
void Pace(uint16_t port, int rate, const std::atomic<bool>& stop, std::atomic<long>* sent) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int burst = rate > 10000 ? rate / 10000 : 1;
  const long stepNs = 1000000000L / (rate / burst);
  std::vector<uint8_t> bytes(static_cast<size_t>(burst) * kDatagramBytes);
  std::vector<iovec> iov(static_cast<size_t>(burst));
  std::vector<mmsghdr> msgs(static_cast<size_t>(burst));
  for (int i = 0; i < burst; ++i) {
    iov[i] = {bytes.data() + i * kDatagramBytes, kDatagramBytes};
    msgs[i] = {};
    msgs[i].msg_hdr.msg_name = &to;
    msgs[i].msg_hdr.msg_namelen = sizeof to;
    msgs[i].msg_hdr.msg_iov = &iov[i];
    msgs[i].msg_hdr.msg_iovlen = 1;
  }
  timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  uint32_t seq = 0;
  while (!stop.load(std::memory_order_relaxed)) {
    for (int i = 0; i < burst; ++i, ++seq) {
      uint8_t* b = bytes.data() + i * kDatagramBytes;
      for (int v = 0; v < 8; ++v) {
        const uint16_t value = static_cast<uint16_t>((seq * (v + 1)) % 60000);
        b[2 * v] = static_cast<uint8_t>(value);
        b[2 * v + 1] = static_cast<uint8_t>(value >> 8);
      }
      b[16] = static_cast<uint8_t>((seq >> 8) & 0x0F);
      std::memcpy(b + 17, &seq, 4);
    }
    int done = 0;
    while (done < burst) {
      const int n = sendmmsg(fd, msgs.data() + done, static_cast<unsigned>(burst - done), 0);
      if (n <= 0) break;
      done += n;
    }
    sent->fetch_add(done, std::memory_order_relaxed);
    next.tv_nsec += stepNs;
    if (next.tv_nsec >= 1000000000L) {
      next.tv_nsec -= 1000000000L;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
  close(fd);
}

// The floor: a process whose one thread takes the datagrams in bursts
// (recvmmsg, waiting for the first) and does nothing with them.
pid_t BareReceiver(uint16_t port) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  int rcvbuf = 4 * 1024 * 1024;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  constexpr int kBatch = 64;
  static uint8_t bufs[kBatch][2048];
  iovec iov[kBatch];
  mmsghdr msgs[kBatch];
  for (;;) {
    for (int i = 0; i < kBatch; ++i) {
      iov[i] = {bufs[i], sizeof bufs[i]};
      msgs[i] = {};
      msgs[i].msg_hdr.msg_iov = &iov[i];
      msgs[i].msg_hdr.msg_iovlen = 1;
    }
    recvmmsg(fd, msgs, kBatch, MSG_WAITFORONE, nullptr);
  }
}

// Eight graph variables v0..v7 (bytes 0-15), LEDs l0..l3 on the bits of byte
// 16, the log variable "seq" (bytes 17-20).
std::string Settings(uint16_t port) {
  std::string sources;
  const char* colours[] = {"Red", "Green", "Blue", "Orange", "Red", "Green", "Blue", "Orange"};
  for (int i = 0; i < 8; ++i) {
    sources += "<src dst=\"Graph\" name=\"v" + std::to_string(i) + "\" color=\"" + colours[i] + "\" pkt.pos=\"" +
               std::to_string(2 * i) + "\" pkt.mask=\"0xffff\" pky.type=\"U16LE\" math=\"x\" src=\"udp\" group=\"\" "
               "xy=\"NONE\"/>\n";
  }
  for (int i = 0; i < 4; ++i) {
    sources += "<src dst=\"Led\" name=\"l" + std::to_string(i) + "\" color=\"Green\" pkt.pos=\"16\" pkt.mask=\"" +
               std::to_string(1 << i) + "\" pky.type=\"U8\" math=\"x\" src=\"udp\" group=\"bits\" xy=\"NONE\"/>\n";
  }
  sources += "<src dst=\"Log\" name=\"seq\" color=\"Blue\" pkt.pos=\"17\" pkt.mask=\"0xffffffff\" pky.type=\"U32LE\" "
             "math=\"x\" src=\"udp\" group=\"\" xy=\"NONE\"/>\n";
  std::string filters;  // one (empty) filter list per variable
  for (int i = 0; i < 13; ++i) filters += "<filter/>";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<VemoConf filename=\"rate\" version=\"V11\">\n"
         "<sourcepanel><sources>\n" + sources +
         "</sources><filters>" + filters + "</filters></sourcepanel>\n"
         "<graphpanel ymaxscale=\"60000\" yminscale=\"0\"/>\n"
         "<ifaces><interface name=\"udp\" config=\"UDP socket:127.0.0.1," +
         std::to_string(port) + ",127.0.0.1,9,0\"/></ifaces>\n</VemoConf>\n";
}

// The most of one core the program may use at `rate`.
double LimitPercent(int rate) {
  if (rate <= 300) return 3;
  if (rate <= 1000) return 5;
  if (rate <= 10000) return 25;
  return 80;
}

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

void BM_PacketPathAtRate(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  vemotest::XSession x;
  if (!x.Ok()) {
    state.SkipWithError("no X server or window manager (Xvfb, openbox)");
    return;
  }
  char templ[] = "/tmp/vemo-rate-XXXXXX";
  if (mkdtemp(templ) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string dir = templ;
  fs::create_directories(dir + "/home");
  fs::create_directories(dir + "/config/Vemo");
  const uint16_t port = vemotest::FreePort();
  std::ofstream(dir + "/rate.xvmo") << Settings(port);
  const std::string csv = dir + "/rate.csv";

  for (auto _ : state) {
    double cpu = 0;
    long sent = 0, drops = 0, rows = 0, logLost = 0;
    {
      vemotest::Process p(VEMOVIEW_PATH, {"-c", dir + "/rate.xvmo"},
                          {{"HOME", dir + "/home"}, {"XDG_CONFIG_HOME", dir + "/config"}, {"DISPLAY", x.Display()},
                           {"NO_AT_BRIDGE", "1"}},
                          dir + "/vemoview.log");
      vemotest::XWindow w;
      if (!x.WaitForWindow([&](const vemotest::XWindow& win) {
            return win.pid == p.Pid() && win.title.find("rate") != std::string::npos;
          }, 30000, &w)) {
        state.SkipWithError(("no main window: " + p.Output()).c_str());
        return;
      }
      SleepMs(1000);
      Rect c;
      x.ClientRect(w.id, &c.x, &c.y, &c.w, &c.h);
      auto click = [&](vemotest::Spot s) { x.Click(c.x + s.x, c.y + s.y); };
      auto clickBR = [&](vemotest::Spot s) { x.Click(c.x + c.w - s.x, c.y + c.h - s.y); };
      click(vemotest::kSettingsMenu);
      SleepMs(500);
      click(vemotest::kDataLogItem);
      vemotest::XWindow logDialog;
      if (!x.WaitForWindow([](const vemotest::XWindow& win) { return win.title == "Data logging"; }, 5000,
                           &logDialog)) {
        state.SkipWithError("no data-log dialog");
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
      SleepMs(500);

      std::atomic<bool> stop{false};
      std::atomic<long> sentCount{0};
      const long drops0 = vemobench::UdpDrops(port);
      std::thread sender(Pace, port, rate, std::cref(stop), &sentCount);
      SleepMs(kSettleMs);
      cpu = CpuPercent(p.Pid(), kMeasureSeconds);
      stop = true;
      sender.join();
      SleepMs(1000);  // the program empties its queues
      drops = vemobench::UdpDrops(port) - drops0;
      clickBR(vemotest::kStopFromBottomRight);
      SleepMs(1500);
      sent = sentCount.load();
      rows = vemobench::CountLines(csv) - 1;  // less the header
      x.Close(w.id);
      int status = -1;
      if (!p.Wait(30000, &status)) p.Kill();
      logLost = vemobench::LogQueueDrops(p.Output());
    }
    double bareCpu = 0;
    {
      const uint16_t barePort = vemotest::FreePort();
      const pid_t bare = BareReceiver(barePort);
      SleepMs(200);
      std::atomic<bool> stop{false};
      std::atomic<long> bareSent{0};
      std::thread sender(Pace, barePort, rate, std::cref(stop), &bareSent);
      SleepMs(kSettleMs);
      bareCpu = CpuPercent(bare, kMeasureSeconds);
      stop = true;
      sender.join();
      kill(bare, SIGKILL);
      waitpid(bare, nullptr, 0);
    }
    state.SetIterationTime(kMeasureSeconds);
    state.counters["vemoview_cpu_pct"] = cpu;
    state.counters["bare_cpu_pct"] = bareCpu;
    state.counters["limit_pct"] = LimitPercent(rate);
    state.counters["sent"] = static_cast<double>(sent);
    state.counters["kernel_drops"] = static_cast<double>(drops);
    state.counters["log_rows"] = static_cast<double>(rows);
    state.counters["log_lost"] = static_cast<double>(logLost);
    state.counters["lost_unreported"] = static_cast<double>(sent - drops - rows - logLost);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_PacketPathAtRate)
    ->Arg(300)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
