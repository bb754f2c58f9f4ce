// Periodic sending keeps its count: for a given time (5 s; --count_seconds=N
// for longer, 30 for the figure in the README) the command panel's whole
// path (its tick on the multimedia timer's thread through TimerHelper, the
// command built from its template, the multiplexer and a real UDP
// interface) sends one command every 1 ms to a socket on the loopback
// address, while in the same process and at the same time a bare loop on
// absolute deadlines (clock_nanosleep with TIMER_ABSTIME, the deadline
// advanced by the period each turn, so a late wake-up sends at once what
// fell due) sends a datagram every 1 ms to another socket. Both ask for the
// same scheduling (a real-time priority where the process may, a 1 ns
// timer slack).
//
// Reported for each: the ticks that passed (whole periods from its start to
// its stop), the datagrams that arrived, and their difference (the target:
// within one either way); and the ticks the timer gave up (older than its
// catch-up bound) during the run.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <wx/init.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "app/commands/cmd_sender.h"
#include "bench/app/commands/time_command.h"
#include "display/timer_helper.h"
#include "iface/drivers/iface_factory.h"
#include "iface/iface_mux.h"
#include "platform/clock.h"
#include "platform/mm_timer.h"
#include "tests/support/udp_peer.h"

namespace pf = vemo::platform;
using namespace vemo::app;

namespace {

int g_seconds = 5;  // --count_seconds
constexpr uint64_t kPeriodNs = 1000000;

// Counts the datagrams arriving at its socket until Finish(), after which
// it drains what is still queued.
class Counter {
 public:
  Counter() {
    const int buf = 4 << 20;
    setsockopt(sock.fd, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
    thread_ = std::thread([this] {
      uint8_t b[256];
      for (;;) {
        pollfd p{sock.fd, POLLIN, 0};
        const int r = poll(&p, 1, 100);
        if (r > 0) {
          while (recv(sock.fd, b, sizeof b, MSG_DONTWAIT) >= 0) count.fetch_add(1, std::memory_order_relaxed);
        } else if (r == 0 && finish.load()) {
          return;  // finished, and 100 ms without a datagram
        }
      }
    });
  }
  uint64_t Finish() {
    finish = true;
    thread_.join();
    return count.load();
  }
  vemotest::PlainSocket sock;
  std::atomic<uint64_t> count{0};
  std::atomic<bool> finish{false};

 private:
  std::thread thread_;
};

// The bare loop: one datagram per absolute deadline.
struct DeadlineLoop {
  std::atomic<bool> stop{false};
  uint64_t startNs = 0, stopNs = 0;
  void Run(uint16_t port) {
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    sched_param sp{};
    sp.sched_priority = 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    startNs = static_cast<uint64_t>(next.tv_sec) * 1000000000ull + static_cast<uint64_t>(next.tv_nsec);
    for (;;) {
      next.tv_nsec += static_cast<long>(kPeriodNs);
      if (next.tv_nsec >= 1000000000L) {
        next.tv_nsec -= 1000000000L;
        ++next.tv_sec;
      }
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
      }
      if (stop.load(std::memory_order_relaxed)) break;
      sendto(fd, bytes, sizeof bytes, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    stopNs = pf::PerfCounter();
    close(fd);
  }
};

struct TickHandler : TimerHandler {
  CmdSender* sender = nullptr;
  void OnTimer(int) override { sender->Tick(); }
};

void BM_PeriodicCountBesideDeadlineLoop(benchmark::State& state) {
  for (auto _ : state) {
    Counter ours, bare;
    IfaceMux mux;
    std::unique_ptr<Iface> udp(CreateIfaceFromConfig(
        wxString::Format("UDP socket:127.0.0.1,%d,127.0.0.1,%d,0", vemotest::FreePort(), ours.sock.Port()), "udp"));
    mux.AddRemoveIface(udp.get(), true);
    std::unique_ptr<IfaceClient> client(mux.NewClient(CLIENT_SEND, "cmdpanel"));
    mux.Subscribe(client.get());
    CmdSender sender(client.get());
    TickHandler handler;
    handler.sender = &sender;
    TimerHelper timer(&handler, 0, false);
    sender.clock = [&timer] { return timer.ElapsedUs(); };

    DeadlineLoop loop;
    const uint64_t skippedBefore = pf::TimerSkippedTicks();
    std::thread loopThread([&] { loop.Run(bare.sock.Port()); });
    uint64_t startNs;
    {
      std::lock_guard<std::mutex> lock(sender.mutex);
      sender.SetTickCopy(vemobench::TimeCommand());
      sender.RebuildPeriodicRows({true}, {1});
      timer.SetPeriod(1);
      startNs = pf::PerfCounter();
      timer.Start();
    }
    std::this_thread::sleep_for(std::chrono::seconds(g_seconds));
    uint64_t stopNs;
    {
      std::lock_guard<std::mutex> lock(sender.mutex);
      stopNs = pf::PerfCounter();
      timer.Stop();
    }
    loop.stop = true;
    loopThread.join();
    mux.Unsubscribe(client.get());
    mux.AddRemoveIface(udp.get(), false);

    const double oursTicks = static_cast<double>((stopNs - startNs) / kPeriodNs);
    const double bareTicks = static_cast<double>((loop.stopNs - loop.startNs) / kPeriodNs);
    const double oursSent = static_cast<double>(ours.Finish());
    const double bareSent = static_cast<double>(bare.Finish());
    state.counters["ticks"] = oursTicks;
    state.counters["sent"] = oursSent;
    state.counters["sent-ticks"] = oursSent - oursTicks;
    state.counters["loop_ticks"] = bareTicks;
    state.counters["loop_sent"] = bareSent;
    state.counters["loop_sent-ticks"] = bareSent - bareTicks;
    state.counters["given_up"] = static_cast<double>(pf::TimerSkippedTicks() - skippedBefore);
  }
}

}  // namespace

int main(int argc, char** argv) {
  wxInitializer wx;
  // --count_seconds=N (default 5) is ours; the rest goes to the benchmark.
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--count_seconds=", 16) == 0) g_seconds = std::max(1, std::atoi(argv[i] + 16));
    else rest.push_back(argv[i]);
  }
  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  if (benchmark::ReportUnrecognizedArguments(n, rest.data())) return 1;
  benchmark::RegisterBenchmark("BM_PeriodicCountBesideDeadlineLoop", BM_PeriodicCountBesideDeadlineLoop)
      ->Iterations(1)
      ->Unit(benchmark::kSecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
