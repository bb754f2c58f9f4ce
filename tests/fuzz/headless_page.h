#pragma once
// The graph page without its windows, for the targets that load the graph's
// settings and then draw with them: the time graph's core drawing into a
// small surface, the page's engine with a clock that only moves when a pause
// moves it, and graph variables of its own (variable i is the U8 at byte i
// of packets tagged i + 1). Header-only, no test framework.
#include <SDL/SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "display/graph/graph_engine.h"
#include "display/surface.h"
#include "display/graph/time_graph.h"
#include "vars/variable.h"

namespace vemofuzz {

class StillClock : public FrameClock {
 public:
  uint64_t TickMs() override { return now; }
  void Pause(uint32_t ms) override { now += ms; }
  void Interrupt() override {}
  void Rearm() override {}
  uint64_t now = 1000;
};

class QuietHost : public TimeGraphHost {
 public:
  void RefreshSurface() override {}
  void PostRedraw() override { posted = true; }
  bool IsGuiThread() const override { return true; }
  void SetScrollbar(int64_t, int64_t) override {}
  void SetScrollScale(int) override {}
  void EnableScrollbar(bool) override {}
  bool posted = false;
};

struct HeadlessPage {
  explicit HeadlessPage(int nVars) : graph(&host), engine(&graph, &clock) {
    surface = vemo::display::CreateSurface(146, 85);  // plot 100 x 60
    graph.SetSurface(surface);
    engine.SetMemoryReporter([](const std::string&) {});
    for (int i = 0; i < nVars; ++i) {
      vars.push_back(std::make_unique<Variable>());
      vars.back()->id = i + 1;
      vars.back()->pos = i;
      vars.back()->colour = static_cast<int32_t>(0x300000u * static_cast<uint32_t>(i + 1));
      engine.InsertVar(vars.back().get(), i);
    }
  }
  ~HeadlessPage() {
    graph.SetSurface(nullptr);
    SDL_FreeSurface(surface);
  }
  // The page's start, as GraphWrapper::Start orders it.
  void Start(bool rolling) {
    engine.SetRolling(rolling);
    engine.PrepareRun();
    graph.RefreshScales();
    graph.SetVariables(engine.Count(), engine.Colours().data(), engine.RunRolling());
    engine.BeginRun();
    graph.Reset();
  }
  // The GUI thread's part after packets: a posted sweep redraw, or the
  // rolling timer's redraw.
  void Draw() {
    if (engine.RunRolling()) {
      graph.RedrawRolling();
    } else if (host.posted) {
      host.posted = false;
      engine.graphRedraw.Handled();
      graph.OnRedrawEvent();
    }
  }
  void Stop() {
    engine.EndRun();
    graph.live = 0;
    if (engine.RunRolling()) graph.UpdateHistoryScroll();
    graph.RefreshScales();
  }

  StillClock clock;
  QuietHost host;
  TimeGraph graph;
  GraphEngine engine;
  SDL_Surface* surface = nullptr;
  std::vector<std::unique_ptr<Variable>> vars;
};

}  // namespace vemofuzz
