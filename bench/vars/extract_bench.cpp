// Variable::Extract over a batch of packets: variables per second for several
// value types, with and without a formula.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "alloc_count.h"
#include "vars/variable.h"

namespace {

constexpr int kPackets = 1024;
constexpr int kPacketLen = 16;

const std::vector<std::vector<uint8_t>>& Packets() {
  static const std::vector<std::vector<uint8_t>> p = [] {
    // The fixed seed gives the same packet bytes in every run, so timings of different runs
    // compare the same input.
    std::mt19937 rng(7);
    std::vector<std::vector<uint8_t>> v(kPackets, std::vector<uint8_t>(kPacketLen));
    for (auto& pk : v)
      for (auto& b : pk) b = static_cast<uint8_t>(rng());
    return v;
  }();
  return p;
}

const char* const kTypes[] = {"U8", "S16LE", "U16BE", "S32BE", "U32LE", "FP32LE", "FP32BE"};
const char* const kFormulas[] = {"x", "x*0.01-40", "sqrt(abs(x))*2+1"};

void BM_Extract(benchmark::State& state) {
  Variable v;
  v.SetType(kTypes[state.range(0)]);
  v.SetExpression(kFormulas[state.range(1)]);
  v.pos = 3;
  v.mask = 0xFFFFFFFFu;
  // Fetched before the allocation counter is read: the first call builds the 1024 vectors, and
  // those allocations must not count as the loop's.
  const auto& packets = Packets();
  int64_t sum = 0;
  const uint64_t allocs = g_allocations.load();
  for (auto _ : state) {
    for (const auto& p : packets) {
      v.Extract(p.data(), kPacketLen);
      sum += v.value;
    }
  }
  benchmark::DoNotOptimize(sum);
  // One item is one Extract call, so 10 iterations report 10 * 1024 = 10240 items.
  state.SetItemsProcessed(state.iterations() * kPackets);
  state.counters["allocs_per_var"] = static_cast<double>(g_allocations.load() - allocs) /
                                    static_cast<double>(state.iterations() * kPackets);
  state.SetLabel(std::string(kTypes[state.range(0)]) + " " + kFormulas[state.range(1)]);
}

// Indexes into kTypes and kFormulas, giving 7 * 3 = 21 runs. A new entry in either array runs only
// once its index is added here.
BENCHMARK(BM_Extract)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 1, 2}});

}  // namespace

BENCHMARK_MAIN();
