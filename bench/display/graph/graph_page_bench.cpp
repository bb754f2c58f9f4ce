// Packets per second into the graph page with drawing on: a driver produces
// 8-byte packets for 8 variables (one variable per packet, in turn) at a
// paced rate or as fast as its reader takes them; the multiplexer routes
// them through 8 filters into the page's ring; the consumer thread runs the
// page's engine; a second thread plays the GUI thread and draws what the
// page asks for at the frame rate (25 fps): each sweep when its redraw is
// posted, or the rolling columns every frame, and the XY graph's 4 pairs.
//
// Reported per run: packets handled per second, packets the ring dropped
// because it was full, packets not handled otherwise (cleared at sweep ends:
// the page shows a sweep from the first packet after its end; and the last
// batch read while stopping), the longest time one packet waited
// in the consumer (a sweep end's frame-rate pause excluded: that wait is the
// design), and the longest frame the GUI thread drew.
//
// The limit, in the same program: the same driver, reader, filters and ring
// into a consumer that only counts (BM_BareConsumer).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/support/counting_consumer.h"
#include "display/graph/graph_engine.h"
#include "display/surface.h"
#include "display/graph/time_graph.h"
#include "display/graph/xy_plot.h"
#include "iface/data_filter.h"
#include "iface/iface_mux.h"
#include "platform/clock.h"
#include "tests/support/headless_graph_page.h"
#include "vars/variable.h"

namespace {

namespace pf = vemo::platform;
constexpr int kVars = 8;
constexpr auto kRun = std::chrono::milliseconds(2000);
constexpr auto kFrame = std::chrono::milliseconds(40);

// Packets [variable, value low, value high, 5 bytes], stamped with the
// monotonic clock in µs; `rate` per second (0: as many as the reader takes).
class PacedIface : public Iface {
 public:
  explicit PacedIface(double rate_) : rate(rate_) { name = "paced"; }
  int Read(PacketRec* recs, int* count) override {
    if (aborted.load()) return IFACE_NO_DATA;
    const uint64_t now = pf::PerfMicroseconds();
    int64_t n = *count;
    if (rate > 0) {
      const int64_t due = static_cast<int64_t>(static_cast<double>(now - startUs) * rate / 1e6) - made;
      n = std::min<int64_t>(n, due);
      if (n <= 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        return IFACE_NO_DATA;
      }
    }
    for (int64_t i = 0; i < n; ++i) {
      PacketRec& r = recs[i];
      const int64_t k = made + i;
      const int v = static_cast<int>(k % kVars);
      const int value = static_cast<int>(500 + 450 * std::sin(static_cast<double>(now) / 40000.0 + v));
      r.len = 8;
      r.data[0] = static_cast<uint8_t>(v);
      r.data[1] = static_cast<uint8_t>(value & 0xFF);
      r.data[2] = static_cast<uint8_t>(value >> 8);
      r.timestamp = now;
    }
    made += n;
    *count = static_cast<int>(n);
    return IFACE_OK;
  }
  int Write(const uint8_t*, int) override { return 0; }
  void SetConfig(const wxString&) override {}
  int Configure(wxWindow*) override { return 0; }
  int Open() override {
    aborted = false;
    startUs = pf::PerfMicroseconds();
    return 0;
  }
  void Close() override {}
  void Abort() override { aborted = true; }
  wxString GetConfig() override { return ""; }
  wxString GetDriverName() override { return "paced"; }
  uint64_t GetTimestamp() override { return pf::PerfMicroseconds(); }
  int GetMaxPacketSize() override { return 8; }
  int GetMaxPacketsPerRead() override { return 100; }
  uint64_t GetTimestampUnit() override { return 1; }

  const double rate;
  int64_t made = 0;  // reader thread only; read after it stopped
  uint64_t startUs = 0;
  std::atomic<bool> aborted{false};
};

// Eight variables (U16LE at byte 1) and their filters (byte 0 = the index).
struct Routing {
  Routing(IfaceMux* m, IfaceClient* dest) : mux(m) {
    for (int i = 0; i < kVars; ++i) {
      vars[i].id = i + 1;
      vars[i].pos = 1;
      vars[i].SetType("U16LE");
      vars[i].colour = static_cast<int32_t>(0x1F0000u * static_cast<uint32_t>(i + 1) + 0x60u * i);
      vars[i].xyPair = i / 2;  // 4 pairs: Y 1 with X 1, ...
      vars[i].xyAxisY = i % 2 == 0;
      Sieve* s = filters[i].AddSieve();
      s->len = 1;
      s->mask = 0xFF;
      s->val = static_cast<uint64_t>(i);
      filters[i].tag_onpass = true;
      filters[i].tag_onpass_v = i + 1;
      filters[i].dest = dest;
      mux->AddFilter(&filters[i]);
    }
  }
  ~Routing() {
    for (Filter& f : filters) mux->RemoveFilter(&f);
  }
  IfaceMux* mux;
  Variable vars[kVars];
  Filter filters[kVars];
};

using vemotest::EngineConsumer;
using vemotest::FlagHost;
using vemotest::LockedXy;

// range(0): 0 sweep, 1 rolling; range(1): packets per second (0: as fast as
// the reader takes them); range(2): the time base in µs; range(3): points per
// XY ring (0: no XY graph).
void BM_GraphPage(benchmark::State& state) {
  const bool rolling = state.range(0) != 0;
  const double rate = static_cast<double>(state.range(1));
  const uint32_t timeBase = static_cast<uint32_t>(state.range(2));
  const int xyPoints = static_cast<int>(state.range(3));
  for (auto _ : state) {
    IfaceMux mux;
    PacedIface gen(rate);
    mux.AddRemoveIface(&gen, true);
    FlagHost host;
    TimeGraph graph(&host);
    SDL_Surface* surface = vemo::display::CreateSurface(1046, 625);  // a 1000 x 600 plot
    SDL_Surface* xySurface = vemo::display::CreateSurface(600, 400);
    graph.SetSurface(surface);
    graph.ymax = 1000;
    graph.ymin = 0;
    graph.timeBase = timeBase;
    graph.historySize = rolling ? 1000000 : 0;
    graph.ComputeTimeStep();
    GraphEngine engine(&graph);
    host.gate = &engine.graphRedraw;
    LockedXy xy;
    if (xyPoints > 0) engine.SetXy(&xy);
    EngineConsumer consumer(&mux, &engine);
    engine.SetClient(consumer.Client());
    Routing routing(&mux, consumer.Client());
    std::vector<XyMember> members;
    for (int i = 0; i < kVars; ++i) {
      engine.InsertVar(&routing.vars[i], i);
      members.push_back(XyMember{routing.vars[i].xyPair, routing.vars[i].xyAxisY,
                                 static_cast<uint32_t>(routing.vars[i].colour)});
    }
    // The page's start.
    engine.SetRolling(rolling);
    engine.PrepareRun();
    xy.plot.BuildPairs(members);
    xy.plot.accumulate = rolling ? 1 : 0;
    xy.plot.SetBufferSize(std::max(xyPoints, 1));
    graph.SetVariables(engine.Count(), engine.Colours().data(), rolling);
    engine.BeginRun();
    graph.Reset();
    consumer.Activate();

    // The GUI thread: draws at most once per frame what the page asked for.
    std::atomic<bool> running{true};
    std::atomic<int64_t> frames{0}, longestFrameUs{0};
    std::thread gui([&] {
      auto next = std::chrono::steady_clock::now();
      while (running) {
        next += kFrame;
        std::this_thread::sleep_until(next);
        const uint64_t t0 = pf::PerfMicroseconds();
        bool drew = false;
        if (rolling) {
          graph.RedrawRolling();
          if (xyPoints > 0) {
            std::lock_guard<std::mutex> lock(xy.mutex);
            xy.plot.Render(xySurface, nullptr, true);
          }
          drew = true;
        } else {
          if (host.posted.exchange(false)) {
            engine.graphRedraw.Handled();
            graph.OnRedrawEvent();
            drew = true;
          }
          if (xy.posted.exchange(false)) {
            engine.xyRefresh.Handled();
            std::lock_guard<std::mutex> lock(xy.mutex);
            xy.plot.Render(xySurface, nullptr, true);
            xy.plot.ResetRing();
          }
        }
        if (drew) {
          frames.fetch_add(1);
          longestFrameUs.store(std::max<int64_t>(longestFrameUs.load(),
                                                 static_cast<int64_t>(pf::PerfMicroseconds() - t0)));
        }
      }
    });

    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kRun);
    // The page's stop, then what is still queued is counted as not handled.
    engine.EndRun();
    consumer.Deactivate();
    mux.Unsubscribe(consumer.Client());
    const auto t1 = std::chrono::steady_clock::now();
    running = false;
    gui.join();
    const double seconds = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(seconds);
    const double handled = static_cast<double>(consumer.handled.load());
    const double dropped = static_cast<double>(consumer.Client()->DroppedCount());
    const double queued = static_cast<double>(consumer.Client()->GetCount());
    state.counters["handled/s"] = handled / seconds;
    state.counters["offered/s"] = static_cast<double>(gen.made) / seconds;
    state.counters["ring_dropped"] = dropped;
    // Cleared at sweep ends, and the reader's last batch read while stopping.
    state.counters["not_handled"] = static_cast<double>(gen.made) - handled - dropped - queued;
    state.counters["longest_wait_ms"] = static_cast<double>(consumer.longestNs.load()) / 1e6;
    state.counters["frames"] = static_cast<double>(frames.load());
    state.counters["longest_frame_ms"] = static_cast<double>(longestFrameUs.load()) / 1e3;
    state.counters["sweeps"] = static_cast<double>(engine.SweepCount());
    state.SetItemsProcessed(static_cast<int64_t>(handled));
    engine.SetXy(nullptr);
    mux.AddRemoveIface(&gen, false);
    graph.SetSurface(nullptr);
    SDL_FreeSurface(surface);
    SDL_FreeSurface(xySurface);
  }
}
BENCHMARK(BM_GraphPage)
    ->ArgNames({"rolling", "rate", "timebase_us", "xy_points"})
    // Paced: the page's default XY buffer (1000 points per pair).
    ->Args({0, 200000, 50000, 1000})
    ->Args({0, 200000, 1000000, 1000})
    ->Args({1, 200000, 1000000, 1000})
    ->Args({0, 400000, 1000000, 1000})
    ->Args({1, 400000, 1000000, 1000})
    // An XY graph of 10000 points per pair, redrawn every rolling frame.
    ->Args({1, 200000, 1000000, 10000})
    // As fast as the reader takes them.
    ->Args({0, 0, 50000, 1000})
    ->Args({0, 0, 1000000, 1000})
    ->Args({1, 0, 1000000, 1000})
    ->Args({1, 0, 1000000, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The limit: the same road into a consumer that only counts.
void BM_BareConsumer(benchmark::State& state) {
  for (auto _ : state) {
    IfaceMux mux;
    PacedIface gen(0);
    mux.AddRemoveIface(&gen, true);
    vemobench::CountingConsumer consumer(&mux, CLIENT_RX | CLIENT_LOOP);
    Routing routing(&mux, consumer.Client());
    const auto t0 = std::chrono::steady_clock::now();
    consumer.Start();
    std::this_thread::sleep_for(kRun);
    consumer.Stop();
    const auto t1 = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(seconds);
    state.counters["handled/s"] = static_cast<double>(consumer.count.load()) / seconds;
    state.counters["offered/s"] = static_cast<double>(gen.made) / seconds;
    state.counters["ring_dropped"] = static_cast<double>(consumer.Client()->DroppedCount());
    state.SetItemsProcessed(static_cast<int64_t>(consumer.count.load()));
    mux.AddRemoveIface(&gen, false);
  }
}
BENCHMARK(BM_BareConsumer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
