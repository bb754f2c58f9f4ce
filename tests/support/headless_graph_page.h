#pragma once
// The graph page without its windows, for threading tests and benchmarks: the
// engine's consumer thread, a time graph window that marks posted redraws
// for a loop playing the GUI thread, and an XY pane that keeps its plot under
// its own mutex as the XY graph does. Header-only, no test framework.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "display/graph/graph_engine.h"
#include "display/graph/time_graph.h"
#include "display/graph/xy_plot.h"
#include "iface/client_thread.h"
#include "iface/iface_mux.h"
#include "platform/clock.h"

namespace vemotest {

// Posts by raising `posted`; the GUI loop takes it up (gate->Handled, then
// TimeGraph::OnRedrawEvent).
class FlagHost : public TimeGraphHost {
 public:
  void RefreshSurface() override {}
  void PostRedraw() override {
    if (gate->Claim()) posted = true;
  }
  bool IsGuiThread() const override { return std::this_thread::get_id() == gui; }
  void SetScrollbar(int64_t, int64_t) override {}
  void SetScrollScale(int) override {}
  void EnableScrollbar(bool) override {}
  std::thread::id gui = std::this_thread::get_id();  // the constructing thread
  RedrawGate* gate = nullptr;
  std::atomic<bool> posted{false};
};

class LockedXy : public XySink {
 public:
  void AddSample(const int32_t* values, const int32_t* valid, size_t count) override {
    std::lock_guard<std::mutex> lock(mutex);
    plot.AddSample(values, valid, count);
  }
  void RequestRefresh() override {
    std::lock_guard<std::mutex> lock(mutex);
    plot.Flip();
    posted = true;
  }
  std::mutex mutex;
  XyPlot plot;
  std::atomic<bool> posted{false};
};

// The page's consumer thread: every packet to the engine. Also notes how
// many packets it handled and the longest time one took, a sweep end's
// frame-rate pause excluded.
class EngineConsumer : public ClientThread {
 public:
  EngineConsumer(IfaceMux* mux, GraphEngine* e) : engine(e) {
    client = mux->NewClient(CLIENT_RX | CLIENT_LOOP, "Graph");
    client->SetQueueSize(65536);
  }
  ~EngineConsumer() override {
    EndThread();
    delete client;
  }
  IfaceClient* Client() { return client; }
  std::atomic<uint64_t> handled{0};
  std::atomic<uint64_t> longestNs{0};

 protected:
  void OnPacket(const uint8_t* data, int len, int, int, uint64_t timestamp, int tag) override {
    const uint64_t sweeps = engine->SweepCount();
    const uint64_t t0 = vemo::platform::PerfCounter();
    engine->OnPacket(data, len, timestamp, tag);
    const uint64_t took = vemo::platform::PerfCounter() - t0;
    handled.fetch_add(1, std::memory_order_relaxed);
    if (engine->SweepCount() == sweeps && took > longestNs.load(std::memory_order_relaxed))
      longestNs.store(took, std::memory_order_relaxed);
  }

 private:
  GraphEngine* engine;
};

}  // namespace vemotest
