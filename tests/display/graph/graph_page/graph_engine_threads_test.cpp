// The graph page's engine on its real threads, headless: a reader thread
// feeds the multiplexer, the consumer thread runs the engine, and this test's
// own thread plays the GUI thread: it takes the posted redraws up and draws
// the sweeps, the rolling columns and the XY points, and changes the
// settings meanwhile. Built for ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "display/graph/graph_engine.h"
#include "display/surface.h"
#include "display/graph/time_graph.h"
#include "display/graph/xy_plot.h"
#include "iface/data_filter.h"
#include "iface/iface_mux.h"
#include "tests/support/headless_graph_page.h"
#include "tests/support/memory_iface.h"
#include "vars/variable.h"

namespace {

using Clock = std::chrono::steady_clock;

using vemotest::EngineConsumer;
using vemotest::FlagHost;
using vemotest::LockedXy;

TEST(GraphEngineThreads, ConsumerAndGuiThreadsShareTheGraph) {
  IfaceMux mux;
  vemotest::MemoryIface mem("mem", 16, 64);
  ASSERT_EQ(mux.AddRemoveIface(&mem, true), 0);
  FlagHost host;
  TimeGraph graph(&host);
  SDL_Surface* surface = vemo::display::CreateSurface(446, 325);
  SDL_Surface* xySurface = vemo::display::CreateSurface(300, 200);
  graph.SetSurface(surface);
  graph.ymax = 100;
  graph.ymin = 0;
  GraphEngine engine(&graph);
  host.gate = &engine.graphRedraw;
  LockedXy xy;
  engine.SetXy(&xy);
  Variable vars[2];
  Filter filters[2];
  EngineConsumer consumer(&mux, &engine);
  engine.SetClient(consumer.Client());
  std::vector<XyMember> members;
  for (int i = 0; i < 2; ++i) {
    vars[i].id = i + 1;
    vars[i].pos = i + 1;
    vars[i].colour = i == 0 ? 0xFF0000 : 0x0000FF;
    engine.InsertVar(&vars[i], i);
    Sieve* s = filters[i].AddSieve();
    s->len = 1;
    s->mask = 0xFF;
    s->val = 0xA5;
    filters[i].tag_onpass = true;
    filters[i].tag_onpass_v = i + 1;
    filters[i].dest = consumer.Client();
    mux.AddFilter(&filters[i]);
    members.push_back(XyMember{0, i == 0, static_cast<uint32_t>(vars[i].colour)});
  }

  // Packets 100 µs apart by the interface clock, as fast as the reader takes
  // them, until the test ends.
  std::atomic<bool> feeding{true};
  std::thread feeder([&] {
    uint64_t ts = 0;
    while (feeding) {
      for (int k = 0; k < 64; ++k, ts += 100)
        mem.Inject({0xA5, static_cast<uint8_t>(ts / 1000 % 100), static_cast<uint8_t>(ts / 3000 % 100)}, ts);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });

  auto run = [&](bool rolling, int ms) {
    engine.SetRolling(rolling);
    engine.PrepareRun();
    {
      std::lock_guard<std::mutex> lock(xy.mutex);
      xy.plot.BuildPairs(members);
      xy.plot.accumulate = rolling ? 1 : 0;
      xy.plot.SetBufferSize(1000);
    }
    graph.SetVariables(engine.Count(), engine.Colours().data(), engine.RunRolling());
    ASSERT_EQ(engine.BeginRun(), 0);
    graph.Reset();
    consumer.Activate();
    int values = 0, frames = 0;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (int tick = 0; Clock::now() < end; ++tick) {
      if (host.posted.exchange(false)) {
        engine.graphRedraw.Handled();
        graph.OnRedrawEvent();
        ++frames;
      }
      if (xy.posted.exchange(false)) {
        engine.xyRefresh.Handled();
        std::lock_guard<std::mutex> lock(xy.mutex);
        xy.plot.Render(xySurface, nullptr, true);
        xy.plot.ResetRing();
      }
      if (rolling) {
        graph.RedrawRolling();
        int mx, mn;
        graph.GetDataRange(&mx, &mn);
        std::lock_guard<std::mutex> lock(xy.mutex);
        xy.plot.Render(xySurface, nullptr, false);
      }
      values += static_cast<int>(engine.ShownValue(0) >= 0) + static_cast<int>(engine.ShownRaw(1) >= 0);
      // The menus during a run: trigger, refresh rate, time base.
      if (tick % 10 == 0) {
        Trigger t;
        t.en = tick % 20 == 0;
        t.value = 50;
        t.position = 3000;
        engine.SetTrigger(t);
        engine.SetFps(tick % 3 == 0 ? 25 : 10);
        std::lock_guard<std::recursive_mutex> lock(graph.mutex);
        graph.ChangeTimeBase(tick % 40 == 0 ? 60000 : 50000);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    engine.EndRun();
    consumer.Deactivate();
    mux.Unsubscribe(consumer.Client());
    EXPECT_GT(values, 0);
    if (!rolling) {
      EXPECT_GT(frames, 0);
    }
  };
  run(false, 700);
  EXPECT_GT(engine.SweepCount(), 0u);
  run(true, 500);
  {
    std::lock_guard<std::recursive_mutex> lock(graph.mutex);
    EXPECT_GT(graph.latestTime, 0u);
  }

  feeding = false;
  feeder.join();
  for (Filter& f : filters) mux.RemoveFilter(&f);
  mux.AddRemoveIface(&mem, false);
  graph.SetSurface(nullptr);
  SDL_FreeSurface(surface);
  SDL_FreeSurface(xySurface);
}

}  // namespace
