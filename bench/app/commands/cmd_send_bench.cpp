// Periodic command sending at 1 ms for 10,000 ticks, the whole way: the
// command panel's tick on the multimedia timer's thread, the command built
// from its template with a formula parameter of t, the multiplexer (with a
// loop client taking the looped-back copy) and a real UDP interface, to a
// plain socket on the loopback address. Against it, in the same run, the
// bare timer service sending the same datagram with sendto from its tick.
//
// Each datagram carries t, the microseconds since the timer's start at which
// it was built; the timer's deadlines lie on the fixed grid start + k * 1 ms,
// so the datagram belongs to the grid point at or before t. Reported, in
// microseconds: the lateness against that grid point of the moment the
// kernel queued the datagram at the receiving socket (p50, p99, max), drift (median lateness of the last 1000 datagrams minus that of
// the first 1000: a schedule that slips shows up here), grid points without
// a datagram ("skipped": the timer does not make up a tick it could not run
// on time), and the longest gap between two datagrams as a multiple of the
// period. A tick later than a whole period counts as a skipped point plus a
// late one; the gap shows such stalls whole.
//
// Also the cost of building one command (eight parameters of every kind)
// against copying its template.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "app/commands/cmd_sender.h"
#include "bench/app/commands/time_command.h"
#include "bench/support/counting_consumer.h"
#include "display/timer_helper.h"
#include "iface/drivers/iface_factory.h"
#include "iface/iface_mux.h"
#include "platform/clock.h"
#include "platform/mm_timer.h"
#include "tests/support/udp_peer.h"

namespace pf = vemo::platform;
using namespace vemo::app;

namespace {

constexpr int kTicks = 10000;
constexpr uint64_t kPeriodUs = 1000;

// Receives `n` datagrams and reads the t each carries (U32LE in its first
// four bytes) and the moment the kernel queued it on the socket (its receive
// timestamp, so the receiving thread's own scheduling does not count),
// in monotonic microseconds.
class Receiver {
 public:
  explicit Receiver(int n) : want_(n) {
    const int on = 1;
    setsockopt(sock.fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    arrivals.reserve(static_cast<size_t>(n));
    timespec real{}, mono{};
    clock_gettime(CLOCK_REALTIME, &real);
    clock_gettime(CLOCK_MONOTONIC, &mono);
    realToMonoNs_ = Ns(mono) - Ns(real);
    thread_ = std::thread([this] {
      while (static_cast<int>(arrivals.size()) < want_) {
        uint8_t b[64];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        iovec iov{b, sizeof b};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t len = recvmsg(sock.fd, &msg, 0);
        if (len < 4) break;  // 2 s without a datagram: give up
        uint64_t at = pf::PerfCounter();
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c))
          if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec ts;
            std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
            at = Ns(ts) + realToMonoNs_;
          }
        arrivals.push_back(at / 1000);
        sentT.push_back(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
      }
    });
  }
  void Join() { thread_.join(); }
  vemotest::PlainSocket sock;
  std::vector<uint64_t> arrivals;
  std::vector<uint32_t> sentT;

 private:
  static uint64_t Ns(const timespec& t) { return static_cast<uint64_t>(t.tv_sec) * 1000000000ull + static_cast<uint64_t>(t.tv_nsec); }
  int want_;
  uint64_t realToMonoNs_ = 0;
  std::thread thread_;
};

double Median(std::vector<int64_t> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return static_cast<double>(v[v.size() / 2]);
}

void Report(benchmark::State& state, const Receiver& rx, uint64_t startUs) {
  const std::vector<uint64_t>& arrivals = rx.arrivals;
  std::vector<int64_t> late;
  uint64_t gap = 0;
  for (size_t k = 0; k < arrivals.size(); ++k) {
    const uint64_t slot = rx.sentT[k] / kPeriodUs;
    late.push_back(static_cast<int64_t>(arrivals[k] - (startUs + slot * kPeriodUs)));
    if (k > 0) gap = std::max(gap, arrivals[k] - arrivals[k - 1]);
  }
  state.counters["lost"] = static_cast<double>(kTicks - static_cast<int>(arrivals.size()));
  if (late.size() < 2000) return;
  const uint64_t slots = rx.sentT.back() / kPeriodUs - rx.sentT.front() / kPeriodUs + 1;
  state.counters["skipped"] = static_cast<double>(slots - arrivals.size());
  std::vector<int64_t> sorted = late;
  std::sort(sorted.begin(), sorted.end());
  state.counters["p50_us"] = static_cast<double>(sorted[sorted.size() / 2]);
  state.counters["p99_us"] = static_cast<double>(sorted[sorted.size() * 99 / 100]);
  state.counters["max_us"] = static_cast<double>(sorted.back());
  state.counters["drift_us"] = Median(std::vector<int64_t>(late.end() - 1000, late.end())) -
                               Median(std::vector<int64_t>(late.begin(), late.begin() + 1000));
  state.counters["max_gap_periods"] = static_cast<double>(gap) / static_cast<double>(kPeriodUs);
}

struct TickHandler : TimerHandler {
  CmdSender* sender = nullptr;
  std::atomic<int> ticks{0};
  void OnTimer(int) override {
    if (ticks.fetch_add(1, std::memory_order_relaxed) < kTicks) sender->Tick();
  }
};

void BM_PeriodicSendThroughTheMultiplexer(benchmark::State& state) {
  for (auto _ : state) {
    Receiver rx(kTicks);
    IfaceMux mux;
    std::unique_ptr<Iface> udp(CreateIfaceFromConfig(
        wxString::Format("UDP socket:127.0.0.1,%d,127.0.0.1,%d,0", vemotest::FreePort(), rx.sock.Port()), "udp"));
    mux.AddRemoveIface(udp.get(), true);
    vemobench::CountingConsumer loop(&mux, CLIENT_LOOP);
    loop.RouteAll();
    loop.Start();
    std::unique_ptr<IfaceClient> client(mux.NewClient(CLIENT_SEND, "cmdpanel"));
    mux.Subscribe(client.get());

    CmdSender sender(client.get());
    TickHandler handler;
    handler.sender = &sender;
    TimerHelper timer(&handler, 0, false);
    sender.clock = [&timer] { return timer.ElapsedUs(); };
    uint64_t startUs;
    {
      std::lock_guard<std::mutex> lock(sender.mutex);
      sender.SetTickCopy(vemobench::TimeCommand());
      sender.RebuildPeriodicRows({true}, {1});
      timer.SetPeriod(1);
      timer.Start();
      startUs = timer.startTimeUs.load();
    }
    rx.Join();
    {
      std::lock_guard<std::mutex> lock(sender.mutex);
      timer.Stop();
    }
    mux.Unsubscribe(client.get());
    loop.Stop();
    Report(state, rx, startUs);
    state.counters["looped_back"] = static_cast<double>(loop.count.load());
  }
}
BENCHMARK(BM_PeriodicSendThroughTheMultiplexer)->Iterations(1)->Unit(benchmark::kSecond);

// The limit: the timer service's own tick sending the datagram directly.
struct BareSender {
  int fd = -1;
  sockaddr_in to{};
  uint64_t startUs = 0;
  std::atomic<int> ticks{0};
};

void BareTick(uint32_t, void* user, uint64_t) {
  auto* b = static_cast<BareSender*>(user);
  if (b->ticks.fetch_add(1, std::memory_order_relaxed) >= kTicks) return;
  uint8_t bytes[8] = {0, 0, 0, 0, 0xa5, 0xa5, 0xa5, 0xa5};
  const uint32_t t = static_cast<uint32_t>(pf::PerfMicroseconds() - b->startUs);
  std::memcpy(bytes, &t, sizeof t);
  sendto(b->fd, bytes, sizeof bytes, 0, reinterpret_cast<const sockaddr*>(&b->to), sizeof b->to);
}

void BM_BareTimerSendto(benchmark::State& state) {
  for (auto _ : state) {
    Receiver rx(kTicks);
    BareSender b;
    b.fd = socket(AF_INET, SOCK_DGRAM, 0);
    b.to.sin_family = AF_INET;
    b.to.sin_port = htons(rx.sock.Port());
    b.to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    pf::TimerBeginPeriod(1);
    b.startUs = pf::PerfMicroseconds();
    const uint32_t id = pf::TimerSetEvent(1, &BareTick, &b);
    rx.Join();
    pf::TimerKillEvent(id);
    pf::TimerEndPeriod(1);
    close(b.fd);
    Report(state, rx, b.startUs);
  }
}
BENCHMARK(BM_BareTimerSendto)->Iterations(1)->Unit(benchmark::kSecond);

// Building one 64-byte command with eight parameters (constants, formulas
// of t, a table), against copying its template alone.
struct BuildFixture {
  BuildFixture() {
    const std::string table = "/tmp/cmd_send_bench_table.txt";
    std::ofstream(table) << "0, 1\n500, 2\n1000, 3\n";
    CmdRowText cmd;
    for (int i = 0; i < 64; ++i) cmd.cells[kCmdString] += wxString::Format("%02x ", i);
    cmd.cells[kCmdDest] = "udp";
    const char* types[] = {"U8", "U16BE", "U16LE", "U32BE", "U32LE", "S16BE", "S32LE", "S8"};
    const wxString values[] = {"5", "t", "2*t+1", "sin(t/1000)*1000", wxString("file:") + table, "-7", "t/3", "none"};
    std::vector<ParamRowText> params;
    std::vector<std::shared_ptr<CmdParamSource>> sources;
    for (int i = 0; i < 8; ++i) {
      ParamRowText p;
      p.cells[kParamCmdNum] = "1";
      p.cells[kParamOffset] = wxString::Format("%d", i * 8);
      p.cells[kParamPktType] = types[i];
      p.cells[kParamMask] = "0xffffffff";
      p.cells[kParamShift] = "0";
      params.push_back(p);
      sources.push_back(std::make_shared<CmdParamSource>(INT32_MAX, INT32_MIN));
      sources.back()->Reparse(values[i]);
    }
    defs = CmdDefs({cmd}, params, sources);
  }
  CmdDefs defs;
};

void BM_BuildCommand(benchmark::State& state) {
  BuildFixture f;
  std::vector<uint8_t> out;
  uint64_t t = 0;
  for (auto _ : state) {
    f.defs.Build(0, t, &out);
    t += 1000;
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_BuildCommand);

void BM_CopyTemplate(benchmark::State& state) {
  BuildFixture f;
  const std::vector<uint8_t>& bytes = f.defs.Commands()[0].bytes;
  std::vector<uint8_t> out;
  for (auto _ : state) {
    out.assign(bytes.begin(), bytes.end());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_CopyTemplate);

}  // namespace
