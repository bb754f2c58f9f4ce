// The XY graph pane in a real window: samples stored from a consumer thread,
// refresh requests from that thread and from the GUI thread, and what its
// surface shows afterwards.
#include "display/graph/xy_graph.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/thread.h>

#include <thread>

#include "display/sdl_panel.h"
#include "display/surface.h"
#include "tests/support/gui_util.h"
#include "vars/variable.h"

namespace {

using vemo::display::ReadPixelRgb;
using vemotest::Pump;

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;

// Pixels of `rgb` in the plot area (right of the vertical axis, so the blink
// square in the corner is not counted).
int CountOf(SDL_Surface* s, uint32_t rgb) {
  int n = 0;
  for (int y = 0; y < s->h; ++y)
    for (int x = 46; x < s->w; ++x) n += ReadPixelRgb(s, x, y) == rgb;
  return n;
}

class XyGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "XY", wxDefaultPosition, wxSize(500, 400));
    // A frame's only child fills it: the pane sits on a page panel instead.
    auto* page = new wxPanel(frame_);
    graph_ = new XyGraph(page, wxPoint(0, 0), wxSize(420, 320));
    frame_->Show();
    Pump(50);
    // "Y 1" (red, horizontal) with "X 1" (vertical); "Y 2" (blue) with "X 2".
    const struct {
      int pair;
      bool y;
      int colour;
    } defs[4] = {{0, true, 0xFF0000}, {0, false, 0x00FF00}, {1, false, 0x123456}, {1, true, 0x0000FF}};
    for (int i = 0; i < 4; ++i) {
      vars_[i].xyPair = defs[i].pair;
      vars_[i].xyAxisY = defs[i].y;
      vars_[i].colour = defs[i].colour;
      list_.Add(&vars_[i]);
    }
  }
  void TearDown() override { frame_->Destroy(); Pump(20); }

  void Start(bool rolling, int ringSize) {
    EXPECT_EQ(graph_->BuildPairs(list_), 0);
    graph_->SetAccumulate(rolling);
    graph_->SetBufferSize(ringSize);
    graph_->SetRanges(100, 0, 100, 0);
    graph_->SetRunning(true);
  }

  wxFrame* frame_ = nullptr;
  XyGraph* graph_ = nullptr;
  Variable vars_[4];
  VarsArr list_;
};

TEST_F(XyGraphTest, SurfaceInsideTheMargin) {
  EXPECT_EQ(graph_->sdlPanel->GetPosition(), wxPoint(10, 10));
  ASSERT_NE(graph_->sdlPanel->surface, nullptr);
  EXPECT_EQ(graph_->sdlPanel->surfaceWidth, 400);
  EXPECT_EQ(graph_->sdlPanel->surfaceHeight, 300);
  EXPECT_EQ(graph_->sdlPanel->cursorMode, 0);
  // Drawn at once: white with black axes.
  EXPECT_EQ(ReadPixelRgb(graph_->sdlPanel->surface, 200, 100), 0xFFFFFFu);
  EXPECT_EQ(ReadPixelRgb(graph_->sdlPanel->surface, 45, 100), 0x000000u);
  // Resizing the pane resizes the surface.
  graph_->SetSize(320, 220);
  Pump(50);
  EXPECT_EQ(graph_->sdlPanel->surfaceWidth, 300);
  EXPECT_EQ(graph_->sdlPanel->surfaceHeight, 200);
}

TEST_F(XyGraphTest, SweepEndFromTheConsumerThreadDrawsOnTheGuiThread) {
  Start(false, 1000);
  std::thread consumer([this] {
    const int32_t values[4] = {50, 50, 20, 80};
    const int32_t valid[4] = {1, 1, 1, 1};
    for (int i = 0; i < 10; ++i) graph_->AddSample(values, valid, 4);
    graph_->RequestRefresh();  // sweep end: flip and post
  });
  consumer.join();
  SDL_Surface* s = graph_->sdlPanel->surface;
  EXPECT_EQ(CountOf(s, kRed), 0);  // not drawn on the consumer thread
  Pump(100);
  EXPECT_EQ(CountOf(s, kRed), 6);  // 3 x 2 at (223, 138)
  EXPECT_EQ(ReadPixelRgb(s, 222, 137), kRed);
  EXPECT_GT(CountOf(s, kBlue), 0);
  EXPECT_EQ(ReadPixelRgb(s, 5, 295), kRed);  // the blink square
  {
    wxMutexLocker lock(*graph_->mutex);
    EXPECT_EQ(graph_->plot.Filling().pointCount, 0u);  // a new sweep begins
  }
  wxBitmap shown;
  EXPECT_TRUE(graph_->sdlPanel->RenderBitmap(&shown));
  vemotest::MaybeScreenshot(frame_, "xy_graph_sweep");
}

TEST_F(XyGraphTest, PointsOfTheNextSweepArrivingBeforeTheDrawAreKeptForIt) {
  Start(false, 1000);
  const int32_t valid[4] = {1, 1, 0, 0};
  auto add = [this, &valid](int32_t x, int32_t y) {
    const int32_t values[4] = {x, y, 0, 0};
    graph_->AddSample(values, valid, 4);
  };
  std::thread consumer([&] {
    for (int i = 0; i < 5; ++i) add(5 + i, 5);  // an older sweep of five points
    graph_->RequestRefresh();
  });
  consumer.join();
  Pump(100);
  SDL_Surface* s = graph_->sdlPanel->surface;
  EXPECT_EQ(CountOf(s, kRed), 5 * 6);
  // A sweep of three points ends; two points of the next sweep come in
  // before the GUI thread gets to draw.
  consumer = std::thread([&] {
    for (int i = 0; i < 3; ++i) add(50 + i, 50);
    graph_->RequestRefresh();
    add(90, 90);
    add(91, 90);
  });
  consumer.join();
  Pump(100);
  EXPECT_EQ(CountOf(s, kRed), 3 * 6);  // the closed sweep, nothing of the older one
  consumer = std::thread([&] {
    add(92, 90);
    graph_->RequestRefresh();
  });
  consumer.join();
  Pump(100);
  EXPECT_EQ(CountOf(s, kRed), 3 * 6);  // the early two points were kept
  EXPECT_EQ(ReadPixelRgb(s, 367, 27), kRed);
}

TEST_F(XyGraphTest, APointBufferLargerThanTheMemoryIsCutAndSaysSo) {
  vemotest::MessageBoxCatcher boxes;
  EXPECT_EQ(graph_->BuildPairs(list_), 0);
  graph_->plot.SetMemoryBudget(24 * 2 * 2 * 1000);  // two pairs, two sets, 1000 points
  EXPECT_EQ(graph_->SetBufferSize(16777215), 1000u);
  EXPECT_EQ(graph_->SetBufferSize(16777215), 1000u);  // the same setting at the next start
  EXPECT_EQ(graph_->SetBufferSize(500), 500u);
  Pump(100);
  ASSERT_EQ(boxes.messages.size(), 1u);
  EXPECT_EQ(boxes.messages[0], "XY points buffer size 16777215 is more than the memory allows: 1000 points are kept");
  EXPECT_EQ(boxes.captions[0], "Error");
}

TEST_F(XyGraphTest, RollingTickRedrawsAndKeepsThePoints) {
  Start(true, 5);
  const int32_t valid[4] = {1, 1, 0, 0};
  for (int i = 0; i < 7; ++i) {
    const int32_t values[4] = {10 * i, 10 * i, 0, 0};
    graph_->AddSample(values, valid, 4);
  }
  graph_->RequestRefresh();  // GUI thread: drawn at once
  SDL_Surface* s = graph_->sdlPanel->surface;
  EXPECT_EQ(CountOf(s, kRed), 5 * 6);
  graph_->RequestRefresh();
  EXPECT_EQ(CountOf(s, kRed), 5 * 6);  // rolling: the ring is kept
  wxMutexLocker lock(*graph_->mutex);
  EXPECT_EQ(graph_->plot.Filling().pointCount, 5u);
  EXPECT_EQ(graph_->plot.Filling().oldestIndex, 2u);
}

TEST_F(XyGraphTest, NothingDrawnWhileStopped) {
  Start(true, 10);
  graph_->SetRunning(false);
  const int32_t values[4] = {50, 50, 0, 0};
  const int32_t valid[4] = {1, 1, 0, 0};
  graph_->AddSample(values, valid, 4);
  graph_->RequestRefresh();
  Pump(50);
  EXPECT_EQ(CountOf(graph_->sdlPanel->surface, kRed), 0);
}

TEST_F(XyGraphTest, SixthPairIsNotBuilt) {
  Variable extra[6];
  VarsArr list;
  extra[0].xyPair = 2;
  extra[0].xyAxisY = true;
  list.Add(&extra[0]);
  for (int i = 1; i < 6; ++i) {
    extra[i].xyPair = 2;
    list.Add(&extra[i]);
  }
  list.Add(&vars_[0]);
  list.Add(&vars_[1]);
  EXPECT_EQ(graph_->BuildPairs(list), 1);
  wxMutexLocker lock(*graph_->mutex);
  EXPECT_EQ(graph_->plot.pairCount, 5);
}

}  // namespace
