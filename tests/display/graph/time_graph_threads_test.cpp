// The consumer thread fills the time graph's stores while the GUI thread
// redraws: sweep ends posted, rolling redraws, history redraws.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "graph_fixture.h"

namespace {

// Each test runs a consumer thread that adds samples while the test's own thread keeps redrawing
// the same graph. The host takes the thread that creates it as the GUI thread and counts posted
// redraws in an atomic. The consumer holds the graph's mutex around its calls and sets `done`
// last, which ends the redraw loop. The consumer is joined before results are checked and the
// surface is freed.
struct OffThreadHost : TimeGraphHost {
  std::thread::id gui = std::this_thread::get_id();
  std::atomic<int> posted{0};
  void RefreshSurface() override {}
  void PostRedraw() override { posted.fetch_add(1); }
  bool IsGuiThread() const override { return std::this_thread::get_id() == gui; }
  void SetScrollbar(int64_t, int64_t) override {}
  void SetScrollScale(int) override {}
  void EnableScrollbar(bool) override {}
};

TEST(TimeGraphThreads, SweepsFilledWhileRedrawn) {
  OffThreadHost host;
  TimeGraph graph(&host);
  SDL_Surface* s = vemo::display::CreateSurface(446, 325);
  graph.SetSurface(s);
  graph.ymax = 100;
  graph.ymin = 0;
  const uint32_t colours[2] = {vemo::display::SurfacePixel(0xFF0000), vemo::display::SurfacePixel(0x00FF00)};
  graph.SetVariables(2, colours, false);
  graph.Reset();
  std::atomic<bool> done{false};
  std::thread consumer([&] {
    int32_t vals[2], ok[2] = {1, 1};
    for (int sweep = 0; sweep < 40; ++sweep) {
      for (int t = 0; t <= 50000; t += 100) {
        vals[0] = t % 100;
        vals[1] = 100 - t % 100;
        // Locked per sample, not per sweep, so a redraw can get in while a sweep is half filled.
        std::lock_guard<std::recursive_mutex> lock(graph.mutex);
        graph.AddSamples(vals, t, ok);
      }
      std::lock_guard<std::recursive_mutex> lock(graph.mutex);
      graph.EndSweep();
      std::this_thread::yield();
    }
    done = true;
  });
  int redraws = 0;
  // The body runs before `done` is tested, so at least one redraw happens even if the consumer
  // finishes first.
  do {
    graph.OnRedrawEvent();
    int mx, mn;
    graph.GetDataRange(&mx, &mn);
    ++redraws;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a GUI redraws at its frame rate
  } while (!done.load());
  consumer.join();
  // One post for each of the 40 EndSweep calls; after the join no more can arrive.
  EXPECT_EQ(host.posted.load(), 40);
  EXPECT_GT(redraws, 0);
  // The graph outlives the surface here, so it has to let go of the pointer before the memory is
  // freed.
  graph.SetSurface(nullptr);
  SDL_FreeSurface(s);
}

TEST(TimeGraphThreads, RollingFilledWhileRedrawn) {
  OffThreadHost host;
  TimeGraph graph(&host);
  SDL_Surface* s = vemo::display::CreateSurface(446, 325);
  graph.SetSurface(s);
  graph.ymax = 100;
  graph.ymin = 0;
  graph.historySize = 100000;
  const uint32_t colour = vemo::display::SurfacePixel(0xFF0000);
  graph.SetVariables(1, &colour, true);
  graph.Reset();
  std::atomic<bool> done{false};
  std::thread consumer([&] {
    const int32_t ok = 1;
    for (uint64_t t = 0; t < 2000000; t += 400) {
      // A sawtooth that climbs by one every 1000 units of time: t = 123400 gives 123 % 100 = 23.
      const int32_t v = static_cast<int32_t>(t / 1000 % 100);
      std::lock_guard<std::recursive_mutex> lock(graph.mutex);
      graph.AddSamplesRolling(&v, t, static_cast<int>(graph.timeBase), &ok);
      // Every hundredth sample sleeps, 50 times in all, so the run lasts at least 10 ms and
      // overlaps the redraw loop.
      if (t % 40000 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    done = true;
  });
  do {
    graph.RedrawRolling();
    // Flips the time base on each pass, so the consumer's samples arrive under both values.
    graph.ChangeTimeBase(graph.timeBase == 50000 ? 60000 : 50000);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (!done.load());
  consumer.join();
  graph.live = 0;
  graph.UpdateHistoryScroll();
  // Samples ran from 0 to 1999600, and the store must still span more than `historySize`.
  EXPECT_GT(graph.storeA->Span(), 100000u);
  graph.SetSurface(nullptr);
  SDL_FreeSurface(s);
}

}  // namespace
