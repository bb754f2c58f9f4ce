// The packet sniffer's page with large packets, on a real X display (part of
// sniffer_bench; run it under xvfb-run):
//  - GUI thread: the CPU time of the GUI thread, in per cent of one core,
//    while a driver delivers packets of state.range(0) bytes at
//    state.range(1) packets per second through the multiplexer into the
//    page and the program's own event loop runs (the grid refreshing once a
//    second), against the same page fed 8-byte packets at the same rate
//    (the page's own cost) in the same run; and with the ring holding 30
//    packets of 64 KB and no traffic;
//  - Stop: the time from a Stop posted to the event loop while the traffic
//    runs (as a click on "Stop" arrives) until it has returned and the grid
//    has drawn what it changed.
// Target: 64-KB packets at 1,000/s take at most 20 % of a core on the GUI
// thread and Stop takes effect within 200 ms.
#include <benchmark/benchmark.h>
#include <time.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/timer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

#include "app/sniffer/packet_grid.h"
#include "app/sniffer/sniffer_panel.h"
#include "bench/support/generator_iface.h"
#include "iface/iface.h"

namespace {

using Clock = std::chrono::steady_clock;

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Runs the program's event loop for `ms` milliseconds; returns the GUI
// thread's CPU seconds in that time.
double RunLoop(int ms) {
  wxGUIEventLoop loop;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.Exit(); });
  timer.StartOnce(ms);
  const double cpu0 = ThreadCpuSeconds();
  loop.Run();
  return ThreadCpuSeconds() - cpu0;
}

// The main window's size with the sniffer page in it.
struct LargePage {
  explicit LargePage(IfaceMux* mux) {
    frame = new wxFrame(nullptr, wxID_ANY, "Sniffer panel", wxPoint(0, 0), wxSize(920, 800));
    panel = new SnifferPanel(frame, wxPoint(0, 0), frame->GetClientSize(), mux);
    frame->Show();
    RunLoop(200);
  }
  ~LargePage() { delete frame; }
  wxFrame* frame;
  SnifferPanel* panel;
};

// The time from a Stop posted to the event loop to the moment it has
// returned and the grid has drawn what it changed, in seconds; -1 when that
// did not come within 60 s.
double PostedStop(SnifferPanel* p) {
  bool done = false;
  const auto t0 = Clock::now();
  p->CallAfter([&] {
    p->Stop();
    p->grid->grid->Update();  // the paints Stop asked for, at once
    done = true;
  });
  while (!done && Clock::now() - t0 < std::chrono::seconds(60)) wxTheApp->Yield(true);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  return done ? seconds : -1;
}

// state.range(0) bytes a packet at state.range(1) packets per second for
// 5 s; the GUI thread's CPU is taken over the last 4 s (after the grid has
// filled), then Stop is posted.
void BM_SnifferPagePaced(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const double rate = static_cast<double>(state.range(1));
  double gui = 0, stop = 0, dropped = 0;
  for (auto _ : state) {
    IfaceMux mux;
    // Packets of `size` bytes at `rate`, without end.
    vemobench::GeneratorIface gen(std::numeric_limits<int64_t>::max(), rate, size);
    mux.AddRemoveIface(&gen, true);
    LargePage page(&mux);
    SnifferPanel* p = page.panel;
    if (p->Start() != 0) state.SkipWithError("start failed");
    RunLoop(1000);
    const double cpu = RunLoop(4000);
    gui = std::max(gui, cpu / 4.0);
    const double s = PostedStop(p);
    if (s < 0) state.SkipWithError("Stop did not run");
    stop = std::max(stop, s);
    state.SetIterationTime(s);
    dropped += static_cast<double>(p->Client()->DroppedCount());
    mux.AddRemoveIface(&gen, false);
  }
  state.counters["bytes"] = size;
  state.counters["rate"] = rate;
  state.counters["gui_pct"] = 100.0 * gui;
  state.counters["stop_ms"] = 1000.0 * stop;
  state.counters["dropped"] = dropped;
}
BENCHMARK(BM_SnifferPagePaced)
    ->Args({65507, 1000})
    ->Args({65507, 50})
    ->Args({8, 1000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// 30 packets of 64 KB on the screen after a refresh, and no traffic: the
// GUI thread over 4 s of refreshes, then the time to Stop.
void BM_SnifferPageIdleLargeRows(benchmark::State& state) {
  double gui = 0, stop = 0;
  for (auto _ : state) {
    IfaceMux mux;  // no interface: the start opens nothing
    LargePage page(&mux);
    SnifferPanel* p = page.panel;
    if (p->Start() != 0) state.SkipWithError("start failed");
    std::vector<uint8_t> bytes(65507, 0x5A);
    for (uint32_t i = 0; i < 30; ++i)
      p->ring.Push(NewSniffedPacket("udp", 0, 1000 + i, i + 1, bytes.data(), static_cast<int>(bytes.size())));
    RunLoop(1500);
    gui = std::max(gui, RunLoop(4000) / 4.0);
    const double s = PostedStop(p);
    if (s < 0) state.SkipWithError("Stop did not run");
    stop = std::max(stop, s);
    state.SetIterationTime(s);
  }
  state.counters["gui_pct"] = 100.0 * gui;
  state.counters["stop_ms"] = 1000.0 * stop;
}
BENCHMARK(BM_SnifferPageIdleLargeRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
