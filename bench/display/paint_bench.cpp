// Putting a time-graph frame on the screen. The paint of the SDL panel (the
// surface's pixels into its kept image and onto the window, until the X
// server has drawn it, from the start of the paint event) is timed in turn
// with the frame itself (the redraw of
// a finished sweep into the same 880 x 600 surface, 8 variables of 10,000
// and 100,000 samples): "paint_ms" and "frame_ms" are the medians of the
// iterations, "ratio" = paint / frame (target <= 1.5), "paints" the paint
// events per iteration (1: nothing was skipped). Needs an X display: run it
// under xvfb-run -a -s "-screen 0 1280x1024x24".
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "display/graph/time_graph.h"
#include "display/sdl_panel.h"
#include "display/surface.h"

namespace {

constexpr int kW = 880, kH = 600;
constexpr uint32_t kTimeBase = 1000000;

void Pump(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    wxTheApp->Yield(true);
    wxMilliSleep(5);
  }
}

double Median(std::vector<double>& v) {
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

void BM_PaintVsFrame(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int vars = 8;
  const int samples = static_cast<int>(state.range(0));
  auto* frame = new wxFrame(nullptr, wxID_ANY, "paint", wxPoint(0, 0), wxSize(kW + 40, kH + 80));
  auto* panel = new SdlPanel(frame, wxPoint(0, 0), wxSize(kW, kH));
  int paints = 0;
  Clock::time_point paintStart;
  panel->Bind(wxEVT_PAINT, [&](wxPaintEvent& e) {
    ++paints;
    paintStart = Clock::now();
    e.Skip();  // on to the panel's own paint
  });
  frame->Show();
  Pump(300);

  TimeGraph graph;
  graph.SetSurface(panel->surface);
  graph.ymax = 1100;
  graph.ymin = -1100;
  graph.timeBase = kTimeBase;
  graph.historySize = 0;
  graph.ComputeTimeStep();
  std::vector<uint32_t> colours;
  for (int i = 0; i < vars; ++i) colours.push_back(vemo::display::SurfacePixel(0x200000u * (i + 1) + 0x40u * i));
  graph.SetVariables(vars, colours.data(), false);
  graph.Reset();
  std::vector<int32_t> vals(vars), ok(vars, 1);
  uint32_t noise = 1;
  for (int k = 0; k < samples; ++k) {
    const int64_t t = static_cast<int64_t>(k) * kTimeBase / samples;
    for (int i = 0; i < vars; ++i) {
      noise = noise * 1103515245u + 12345u;
      vals[i] = static_cast<int32_t>(1000 * std::sin(k * 6.283 * 3 / samples + i * 0.4)) +
                static_cast<int32_t>((noise >> 16) % 21) - 10;
    }
    graph.AddSamples(vals.data(), t, ok.data());
  }
  graph.EndSweep();

  Display* dpy = static_cast<Display*>(wxGetDisplay());
  std::vector<double> frameMs, paintMs;
  const int paints0 = paints;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    graph.RedrawFromHistory(0);
    const auto t1 = Clock::now();
    // GTK paints on its next frame: the paint is timed from the start of the
    // paint event until the X server has drawn what it sent.
    const int before = paints;
    panel->Refresh(false);
    const auto limit = Clock::now() + std::chrono::seconds(5);
    while (paints == before && Clock::now() < limit) wxTheApp->Yield(true);
    if (dpy) XSync(dpy, False);
    const auto t2 = Clock::now();
    frameMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    paintMs.push_back(std::chrono::duration<double, std::milli>(t2 - (paints == before ? t1 : paintStart)).count());
  }
  const double f = Median(frameMs), p = Median(paintMs);
  state.counters["frame_ms"] = f;
  state.counters["paint_ms"] = p;
  state.counters["ratio"] = p / f;
  state.counters["paints"] = static_cast<double>(paints - paints0) / static_cast<double>(state.iterations());
  graph.SetSurface(nullptr);
  frame->Destroy();
  Pump(50);
}
BENCHMARK(BM_PaintVsFrame)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
