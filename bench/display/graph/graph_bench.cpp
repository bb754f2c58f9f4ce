// One time-graph frame drawn into an 880 x 600 surface (the plot of a main
// window of the default size) for 1, 8 and 16 variables and 10k, 100k and 1M
// samples per variable.
//  - Sweep: the redraw of a finished sweep (RedrawFromHistory), fast painter,
//    on smooth data (a sine with a little noise) and on random data (every
//    sample anywhere on the axis), timed in turn with its limit: one plain
//    pass over the same samples in an array, keeping each variable's
//    minimum and maximum ("x_pass": the frame in such passes); and the same
//    frame with one SDL fill per rectangle for comparison.
//  - Rolling: the periodic redraw (RedrawRolling) after the samples went
//    through the column ring, and the redraw of the kept history after a stop.
//  - Rolling ingest: the consumer thread's cost per packet, against writing
//    the same entries to an array.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "display/surface.h"
#include "display/graph/time_graph.h"

namespace {

constexpr int kW = 880, kH = 600;
constexpr uint32_t kTimeBase = 1000000;

struct Setup {
  SDL_Surface* surface;
  std::unique_ptr<TimeGraph> graph;
  std::vector<uint32_t> colours;
  std::vector<SampleEntry> entries;  // what was added, in order (sweep only)
  Setup(int vars, int samples, bool rolling, bool random = false) {
    surface = vemo::display::CreateSurface(kW, kH);
    graph = std::make_unique<TimeGraph>();
    graph->SetSurface(surface);
    graph->ymax = 1100;
    graph->ymin = -1100;
    graph->timeBase = kTimeBase;
    graph->historySize = 0;
    graph->ComputeTimeStep();
    for (int i = 0; i < vars; ++i) colours.push_back(vemo::display::SurfacePixel(0x200000u * (i + 1) + 0x40u * i));
    graph->SetVariables(vars, colours.data(), rolling);
    graph->Reset();
    std::vector<int32_t> vals(vars), ok(vars, 1);
    uint32_t noise = 1;
    for (int k = 0; k < samples; ++k) {
      const int64_t t = static_cast<int64_t>(k) * kTimeBase / samples;
      for (int i = 0; i < vars; ++i) {
        noise = noise * 1103515245u + 12345u;
        vals[i] = random ? static_cast<int32_t>((noise >> 8) % 2201) - 1100
                         : static_cast<int32_t>(1000 * std::sin(k * 6.283 * 3 / samples + i * 0.4)) +
                               static_cast<int32_t>((noise >> 16) % 21) - 10;
        if (!rolling) entries.push_back(SampleEntry{vals[i], i, static_cast<uint64_t>(t)});
      }
      if (rolling)
        graph->AddSamplesRolling(vals.data(), static_cast<uint64_t>(t), static_cast<int>(kTimeBase), ok.data());
      else
        graph->AddSamples(vals.data(), t, ok.data());
    }
    if (!rolling) graph->EndSweep();
  }
  ~Setup() {
    graph.reset();
    SDL_FreeSurface(surface);
  }
};

void Args(benchmark::internal::Benchmark* b) {
  for (int vars : {1, 8, 16})
    for (int samples : {10000, 100000, 1000000}) b->Args({vars, samples});
  b->Unit(benchmark::kMillisecond);
}

void BM_SweepFrame(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int vars = static_cast<int>(state.range(0));
  Setup s(vars, static_cast<int>(state.range(1)), false, state.range(2) != 0);
  std::vector<int32_t> lo(static_cast<size_t>(vars)), hi(static_cast<size_t>(vars));
  double frameSecs = 0, passSecs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    s.graph->RedrawFromHistory(0);
    const auto t1 = Clock::now();
    std::fill(lo.begin(), lo.end(), INT32_MAX);
    std::fill(hi.begin(), hi.end(), INT32_MIN);
    for (const SampleEntry& e : s.entries) {
      const size_t i = static_cast<size_t>(e.variable);
      lo[i] = std::min(lo[i], e.value);
      hi[i] = std::max(hi[i], e.value);
    }
    benchmark::DoNotOptimize(lo.data());
    benchmark::DoNotOptimize(hi.data());
    const auto t2 = Clock::now();
    const double frame = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(frame);
    frameSecs += frame;
    passSecs += std::chrono::duration<double>(t2 - t1).count();
  }
  const double samples = static_cast<double>(state.range(0) * state.range(1));
  state.counters["ns_per_sample"] = frameSecs / static_cast<double>(state.iterations()) / samples * 1e9;
  state.counters["x_pass"] = frameSecs / passSecs;
  state.SetLabel(state.range(2) ? "random" : "smooth");
}
BENCHMARK(BM_SweepFrame)
    ->ArgsProduct({{1, 8, 16}, {10000, 100000, 1000000}, {0, 1}})
    ->ArgNames({"vars", "samples", "random"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SweepFramePlainFills(benchmark::State& state) {
  Setup s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), false);
  s.graph->fastDrawing = false;
  for (auto _ : state) s.graph->RedrawFromHistory(0);
}
BENCHMARK(BM_SweepFramePlainFills)->Args({1, 100000})->Args({8, 100000})->Args({16, 100000})->Unit(benchmark::kMillisecond);

void BM_RollingFrame(benchmark::State& state) {
  Setup s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), true);
  for (auto _ : state) s.graph->RedrawRolling();
}
BENCHMARK(BM_RollingFrame)->Apply(Args);

void BM_RollingHistoryFrame(benchmark::State& state) {
  Setup s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), true);
  s.graph->live = 0;
  for (auto _ : state) s.graph->RedrawFromHistory(0);
}
BENCHMARK(BM_RollingHistoryFrame)->Apply(Args);

// The consumer thread's cost per packet in rolling mode: the values into the
// rolling history and the column ring (a history of 10 s, so the store grows
// as a long run makes it), against the least any store does: the same
// entries written to an array that is already there.
void BM_RollingIngest(benchmark::State& state) {
  const int vars = static_cast<int>(state.range(0));
  SDL_Surface* surface = vemo::display::CreateSurface(kW, kH);
  TimeGraph graph;
  graph.SetSurface(surface);
  graph.timeBase = kTimeBase;
  graph.historySize = 10000000;
  std::vector<uint32_t> colours(static_cast<size_t>(vars), vemo::display::SurfacePixel(0xFF0000));
  graph.SetVariables(vars, colours.data(), true);
  graph.Reset();
  std::vector<int32_t> vals(static_cast<size_t>(vars)), ok(static_cast<size_t>(vars), 1);
  uint64_t t = 0;
  for (auto _ : state) {
    for (int i = 0; i < vars; ++i) vals[static_cast<size_t>(i)] = static_cast<int32_t>((t >> 4) + i);
    graph.AddSamplesRolling(vals.data(), t, static_cast<int>(kTimeBase), ok.data());
    t += 10;
  }
  state.SetItemsProcessed(state.iterations() * vars);
  graph.SetSurface(nullptr);
  SDL_FreeSurface(surface);
}
BENCHMARK(BM_RollingIngest)->Arg(1)->Arg(8)->Arg(16);

void BM_RollingIngestLimit(benchmark::State& state) {
  const int vars = static_cast<int>(state.range(0));
  std::vector<SampleEntry> store(size_t{1} << 20);
  std::vector<int32_t> vals(static_cast<size_t>(vars));
  size_t at = 0;
  uint64_t t = 0;
  for (auto _ : state) {
    for (int i = 0; i < vars; ++i) vals[static_cast<size_t>(i)] = static_cast<int32_t>((t >> 4) + i);
    for (int i = 0; i < vars; ++i) {
      store[at] = SampleEntry{vals[static_cast<size_t>(i)], i, t};
      at = (at + 1) & (store.size() - 1);
    }
    benchmark::DoNotOptimize(store.data());
    t += 10;
  }
  state.SetItemsProcessed(state.iterations() * vars);
}
BENCHMARK(BM_RollingIngestLimit)->Arg(1)->Arg(8)->Arg(16);

}  // namespace

BENCHMARK_MAIN();
