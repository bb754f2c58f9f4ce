#pragma once
// The graph page's engine driven headless: a time graph core drawing into a
// 446 x 325 surface (plot width 400), a clock the test moves, an XY pane that
// records what it is handed, and variables of its own.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "display/graph/graph_engine.h"
#include "display/surface.h"
#include "display/graph/time_graph.h"
#include "vars/variable.h"

namespace vemotest {

// Milliseconds that move only when the test (or a pause) moves them.
class FakeClock : public FrameClock {
 public:
  uint64_t TickMs() override { return now; }
  void Pause(uint32_t ms) override {
    pauses.push_back(ms);
    now += ms;
  }
  void Interrupt() override {}
  void Rearm() override {}
  uint64_t now = 1000;
  std::vector<uint32_t> pauses;
};

// The time graph's window as the engine's sweep ends see it: off the GUI
// thread, posting through the engine's gate.
class GateHost : public TimeGraphHost {
 public:
  void RefreshSurface() override {}
  void PostRedraw() override {
    if (gate != nullptr && gate->Claim()) ++posted;
  }
  bool IsGuiThread() const override { return false; }
  void SetScrollbar(int64_t, int64_t) override {}
  void SetScrollScale(int) override {}
  void EnableScrollbar(bool) override {}
  RedrawGate* gate = nullptr;
  int posted = 0;
};

// An XY pane that records every sample and refresh request.
class RecordingXy : public XySink {
 public:
  void AddSample(const int32_t* values, const int32_t* valid, size_t count) override {
    std::lock_guard<std::mutex> lock(m);
    samples.emplace_back(values, values + count);
    flags.emplace_back(valid, valid + count);
  }
  void RequestRefresh() override {
    std::lock_guard<std::mutex> lock(m);
    ++refreshes;
  }
  std::mutex m;
  std::vector<std::vector<int32_t>> samples, flags;
  int refreshes = 0;
};

struct EngineFixture {
  explicit EngineFixture(int nVars = 2) : graph(&host), engine(&graph, &clock) {
    host.gate = &engine.graphRedraw;
    surface = vemo::display::CreateSurface(446, 325);
    graph.SetSurface(surface);
    graph.ymax = 100;
    graph.ymin = 0;
    for (int i = 0; i < nVars; ++i) {
      vars.push_back(std::make_unique<Variable>());
      vars.back()->id = i + 1;  // tag of the variable's packets
      vars.back()->pos = 0;     // U8 at byte 0, formula x
      vars.back()->colour = static_cast<int32_t>(0x100000u * static_cast<uint32_t>(i + 1));
      engine.InsertVar(vars.back().get(), i);
    }
  }
  ~EngineFixture() {
    graph.SetSurface(nullptr);
    SDL_FreeSurface(surface);
  }
  // The page's start: engine, then the time graph, then running.
  void Start(bool rolling = false) {
    engine.SetRolling(rolling);
    engine.PrepareRun();
    graph.SetVariables(engine.Count(), engine.Colours().data(), engine.RunRolling());
    ASSERT_EQ(engine.BeginRun(), 0);
    graph.Reset();
  }
  // One packet carrying `value` (one byte) for variable `var` (0-based).
  void Feed(int var, uint8_t value, uint64_t ts) { engine.OnPacket(&value, 1, ts, var + 1); }
  // The entries of a store, oldest first.
  static std::vector<SampleEntry> Entries(SampleHistory* s) {
    std::vector<SampleEntry> out;
    if (s == nullptr) return out;
    s->Rewind();
    SampleEntry e;
    while (s->Next(&e)) out.push_back(e);
    return out;
  }

  FakeClock clock;
  GateHost host;
  TimeGraph graph;
  GraphEngine engine;
  SDL_Surface* surface;
  std::vector<std::unique_ptr<Variable>> vars;
};

}  // namespace vemotest
