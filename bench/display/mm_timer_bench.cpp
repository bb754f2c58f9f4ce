// The periodic timer service at 1 ms and 10 ms over 10,000 ticks: lateness of
// each tick against its deadline (p50, p99, max), ticks skipped, and drift
// (the median lateness of the last 1000 ticks minus that of the first 1000;
// the deadlines themselves lie on a fixed grid, so lateness must not grow).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/mm_timer.h"

namespace pf = vemo::platform;

namespace {

constexpr int kTicks = 10000;

struct Log {
  std::vector<int64_t> lateNs;
  std::vector<uint64_t> deadlines;
  std::atomic<int> n{0};
};

void Tick(uint32_t, void* user, uint64_t deadline) {
  auto* log = static_cast<Log*>(user);
  const uint64_t now = pf::PerfCounter();
  const int i = log->n.load(std::memory_order_relaxed);
  if (i < kTicks) {
    log->lateNs[i] = static_cast<int64_t>(now - deadline);
    log->deadlines[i] = deadline;
    log->n.store(i + 1, std::memory_order_release);
  }
}

double Median(std::vector<int64_t> v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return static_cast<double>(v[v.size() / 2]);
}

void BM_MmTimer(benchmark::State& state) {
  const uint32_t periodMs = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    Log log;
    log.lateNs.assign(kTicks, 0);
    log.deadlines.assign(kTicks, 0);
    pf::TimerBeginPeriod(1);
    const uint32_t id = pf::TimerSetEvent(periodMs, &Tick, &log);
    while (log.n.load(std::memory_order_acquire) < kTicks) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pf::TimerKillEvent(id);
    pf::TimerEndPeriod(1);

    std::vector<int64_t> sorted = log.lateNs;
    std::sort(sorted.begin(), sorted.end());
    const uint64_t periodNs = periodMs * 1000000ull;
    const uint64_t slots = (log.deadlines.back() - log.deadlines.front()) / periodNs + 1;
    state.counters["p50_us"] = sorted[kTicks / 2] / 1000.0;
    state.counters["p99_us"] = sorted[kTicks * 99 / 100] / 1000.0;
    state.counters["max_us"] = sorted.back() / 1000.0;
    state.counters["skipped"] = static_cast<double>(slots - kTicks);
    std::vector<int64_t> first(log.lateNs.begin(), log.lateNs.begin() + 1000);
    std::vector<int64_t> last(log.lateNs.end() - 1000, log.lateNs.end());
    state.counters["drift_us"] = (Median(last) - Median(first)) / 1000.0;
  }
}
BENCHMARK(BM_MmTimer)->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
