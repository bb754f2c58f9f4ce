// The time graph panel in a real frame under X: sweep drawing posted from a
// worker thread, a screenshot, a user's click, the history scroll bar and the
// time-base slider.
#include "display/graph/graph_panel.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/scrolbar.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <thread>

#include "display/surface.h"
#include "tests/support/gui_util.h"

namespace {

// Each test gets a visible frame holding one panel as large as its client area, with a fixed value
// axis of 0 to 100. The frame owns the panel, so destroying the frame is enough. The frame has to
// be really on screen, because the tests read pixels back from it and click on it.
class GraphPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wxInitAllImageHandlers();
    frame = new wxFrame(nullptr, wxID_ANY, "Var/Time graph", wxPoint(0, 0), wxSize(700, 500));
    panel = new GraphPanel(frame, wxID_ANY, wxPoint(0, 0), frame->GetClientSize());
    frame->Show();
    frame->Raise();
    // Shows the frame before any test grabs pixels or turns panel coordinates into screen
    // coordinates; both depend on a window that is already placed.
    vemotest::Pump(200);
    panel->graph.ymax = 100;
    panel->graph.ymin = 0;
    // Colours go to the panel in the surface's own pixel format, while the grabbed images are read
    // as plain RGB: 0xFF0000 comes back as 255, 0, 0 and 0x008000 as 0, 128, 0.
    colours[0] = vemo::display::SurfacePixel(0xFF0000);
    colours[1] = vemo::display::SurfacePixel(0x008000);
  }
  void TearDown() override {
    frame->Destroy();
    // Destroy on a top-level window only queues the deletion, so events must run once more or the
    // old frame would linger into the next test.
    vemotest::Pump(20);
  }
  // Whole frame as it is on the screen.
  static wxImage Grab(wxWindow* w) { return vemotest::GrabWindow(w); }
  wxFrame* frame;
  GraphPanel* panel;
  uint32_t colours[2];
};

TEST_F(GraphPanelTest, LayoutFollowsTheSize) {
  const wxSize c = panel->GetSize();
  // The integer division rounds the width down to a multiple of 4: a panel 698 wide gives 678 / 4
  // * 4 = 676.
  EXPECT_EQ(panel->sdlPanel->surfaceWidth, (c.x - 20) / 4 * 4);
  EXPECT_EQ(panel->sdlPanel->surfaceHeight, c.y - 90);
  EXPECT_EQ(panel->sdlPanel->clipRect.x, 45);
  EXPECT_EQ(panel->sdlPanel->clipRect.h, c.y - 90 - 24);
  // The rows below the plot where the toolkit's slider leaves room for
  // them: the scroll bar at most at c.y - 70, every control whole.
  EXPECT_EQ(panel->scrollPanel->wxWindow::GetPosition().x, 10);
  EXPECT_LE(panel->scrollPanel->wxWindow::GetPosition().y, c.y - 70);
  // 10 + c.y - 90 is c.y - 80, so together with the line above the bar's top must lie between c.y
  // - 80 and c.y - 70.
  EXPECT_GE(panel->scrollPanel->wxWindow::GetPosition().y, 10 + c.y - 90);
  EXPECT_EQ(vemotest::CutOffControls(panel), "");
  EXPECT_EQ(panel->timeBaseLabel->GetLabel(), "50000");
  EXPECT_EQ(panel->axisLabel->GetLabel(), "X axis max time");
  EXPECT_FALSE(panel->scrollPanel->bar->IsEnabled());
  // Zero leaves the time base at 50000, and a value above the upper bound is cut to 10000000,
  // which the label must show too.
  panel->SetTimeBase(0);
  EXPECT_EQ(panel->GetTimeBase(), 50000u);
  panel->SetTimeBase(20000000);
  EXPECT_EQ(panel->GetTimeBase(), 10000000u);
  EXPECT_EQ(panel->timeBaseLabel->GetLabel(), "10000000");
}

TEST_F(GraphPanelTest, SweepPostedFromWorkerThreadIsDrawnAndShown) {
  panel->graph.markerState = 1;
  panel->graph.markerLevel = 60;
  panel->graph.markerPosition = 10000;
  panel->graph.limitsEnabled = 1;
  panel->graph.limitMax = 90;
  panel->graph.limitMin = 10;
  panel->SetVariables(2, colours, false);
  panel->Reset();
  std::thread worker([&] {
    int32_t vals[2], ok[2] = {1, 1};
    // 1001 samples fill exactly one time base of 50000. The first curve swings between 20 and 80,
    // so it stays clear of the limits at 10 and 90; the second steps through 30, 31 and 32.
    for (int t = 0; t <= 50000; t += 50) {
      vals[0] = 50 + static_cast<int32_t>(30 * std::sin(t / 4000.0));
      vals[1] = 30 + (t / 5000) % 3;
      // The lock is taken anew for each sample and is already released when EndSweep runs, so the
      // GUI thread can get at the graph between samples.
      std::lock_guard<std::recursive_mutex> lock(panel->graph.mutex);
      panel->AddSamples(vals, t, ok);
    }
    panel->EndSweep();  // off the GUI thread: posts the redraw
  });
  worker.join();
  // The join only guarantees that the redraw has been posted; it is drawn when the GUI thread
  // handles its events here.
  vemotest::Pump(300);
  // The curve reached the screen in its own colour.
  const wxImage shot = Grab(frame);
  ASSERT_TRUE(shot.IsOk());
  shot.SaveFile(VEMO_SCREENSHOT_DIR "/graph_panel_sweep.png", wxBITMAP_TYPE_PNG);
  const wxImage graph = Grab(panel->sdlPanel);
  int red = 0, green = 0;
  // Columns start just right of the clip rectangle's left edge at 45, so only the plot is counted,
  // not the axis area.
  for (int y = 0; y < graph.GetHeight(); ++y)
    for (int x = 46; x < graph.GetWidth(); ++x) {
      const int r = graph.GetRed(x, y), g = graph.GetGreen(x, y), b = graph.GetBlue(x, y);
      red += r == 255 && g == 0 && b == 0;
      green += r == 0 && g == 128 && b == 0;
    }
  EXPECT_GT(red, 400);
  EXPECT_GT(green, 200);
}

TEST_F(GraphPanelTest, ClickAfterStopReportsItsPosition) {
  panel->SetVariables(1, colours, false);
  panel->Reset();
  EXPECT_EQ(panel->sdlPanel->cursorMode, 0);
  // The run flag is cleared before SetStopped. Until then the cursor mode is 0, in which the
  // surface panel ignores clicks.
  panel->graph.live = 0;
  panel->SetStopped();
  const int h = panel->graph.PlotHeight();
  const int w = panel->graph.PlotWidth();
  // The clip rectangle starts at x = 45, so this is the middle of the plot: about 25000 on a 50000
  // time base. The readout comes out slightly below that, hence the prefix 24 further down.
  const wxPoint target(45 + w / 2, h / 2);
  wxUIActionSimulator sim;
  // The simulator works in screen coordinates and moves the real pointer. The move is pumped
  // through before the click so that the press lands on the target.
  sim.MouseMove(panel->sdlPanel->ClientToScreen(target));
  vemotest::Pump(50);
  sim.MouseClick();
  vemotest::Pump(200);
  EXPECT_EQ(panel->sdlPanel->cursorX, target.x);
  EXPECT_EQ(panel->sdlPanel->cursorY, target.y);
  EXPECT_EQ(panel->selLabel->GetLabel(), wxString(panel->graph.ClickReadout(target.x, target.y)));
  EXPECT_TRUE(panel->selLabel->GetLabel().StartsWith("Sel X: (24"));
  // The crosshair colour is on screen at the click.
  const wxImage g = Grab(panel->sdlPanel);
  // Five pixels left of the click is still on the crosshair's horizontal arm. 48 and 240 are 0x30
  // and 0xF0.
  EXPECT_EQ(g.GetRed(target.x - 5, target.y), 48);
  EXPECT_EQ(g.GetBlue(target.x - 5, target.y), 240);
}

TEST_F(GraphPanelTest, WindowResizedDuringARollingRunKeepsTheNewestSampleAtTheRightEdge) {
  panel->SetVariables(1, colours, true);
  panel->Reset();
  // Feeds one sample every 50 time units, both ends included, so the next call must start 50 after
  // the latest time to keep the timestamps rising without a duplicate.
  auto feed = [this](uint64_t from, uint64_t to) {
    const int32_t ok = 1;
    for (uint64_t t = from; t <= to; t += 50) {
      const int32_t v = t % 20000 < 10000 ? 20 : 80;  // a square wave
      std::lock_guard<std::recursive_mutex> lock(panel->graph.mutex);
      panel->AddSamplesRolling(&v, t, static_cast<int>(panel->GetTimeBase()), &ok);
    }
  };
  // 120000 is more than two time bases of 50000, so the view has long been rolling before the
  // first resize.
  feed(0, 120000);
  panel->RedrawRolling();
  // One size is narrower than the initial 700 and one is wider, so both a shrinking and a growing
  // plot are covered.
  for (const wxSize size : {wxSize(450, 400), wxSize(800, 450)}) {
    frame->SetSize(size);
    vemotest::Pump(100);
    const int w = panel->graph.PlotWidth();
    // Checked before new samples arrive: the resize alone must have redrawn all columns of the new
    // width.
    EXPECT_EQ(panel->graph.drawnColumns, w) << size.x;
    // Both arguments are evaluated before the call, so the range stays fixed while latestTime
    // advances: after 120000 it runs from 120050 to 125000, 100 samples.
    feed(panel->graph.latestTime + 50, panel->graph.latestTime + 5000);
    panel->RedrawRolling();
    const wxImage g = Grab(panel->sdlPanel);
    // The newest shown column, w + 44, carries the curve (value 20 or 80).
    int red = 0;
    // The plot covers columns 45 to 45 + w - 1, which makes w + 44 its last one.
    for (int y = 0; y < panel->graph.PlotHeight(); ++y) red += g.GetRed(w + 44, y) == 255 && g.GetGreen(w + 44, y) == 0;
    EXPECT_GE(red, 2) << size.x;
  }
  vemotest::SaveScreenshot(frame, VEMO_SCREENSHOT_DIR "/graph_panel_rolling_resized.png");
}

TEST_F(GraphPanelTest, HistoryScrollBarAndSliderMoveTheView) {
  panel->graph.historySize = 200000;
  panel->SetVariables(1, colours, true);
  panel->Reset();
  int32_t ok = 1;
  // Feeds twice the history size, so the store has to drop old samples. The value climbs by one
  // every 4000 time units and wraps after 99.
  for (uint64_t t = 0; t <= 400000; t += 20) {
    int32_t v = static_cast<int32_t>(t / 4000 % 100);
    std::lock_guard<std::recursive_mutex> lock(panel->graph.mutex);
    panel->AddSamplesRolling(&v, t, static_cast<int>(panel->GetTimeBase()), &ok);
  }
  panel->RedrawRolling();
  vemotest::Pump(50);
  // Stop: the history becomes scrollable, newest view first.
  panel->graph.live = 0;
  panel->SetStopped();
  panel->UpdateHistoryScroll();
  EXPECT_TRUE(panel->scrollPanel->bar->IsEnabled());
  const uint64_t newest = panel->graph.viewStart;
  EXPECT_EQ(newest, 400000u - 50000u);
  const uint64_t first = panel->graph.storeA->FirstTs();
  // The store keeps the history plus one time base, 200000 + 50000, so the oldest sample may be no
  // later than 150000.
  EXPECT_GE(400000u - first, 250000u);
  // The user drags the thumb to the left end.
  panel->scrollPanel->bar->SetThumbPosition(0);
  wxScrollEvent ev(wxEVT_SCROLL_THUMBTRACK, ScrollPanel::kBarId, 0, wxHORIZONTAL);
  ev.SetEventObject(panel->scrollPanel->bar);
  panel->scrollPanel->bar->ProcessWindowEvent(ev);
  vemotest::Pump(50);
  EXPECT_LE(panel->graph.viewStart, first);
  EXPECT_LT(panel->graph.viewStart, newest);
  Grab(frame).SaveFile(VEMO_SCREENSHOT_DIR "/graph_panel_history.png", wxBITMAP_TYPE_PNG);

  // The slider: a larger time base, its label follows, the view redraws.
  panel->slider->SetValue(100000);
  wxScrollEvent sev(wxEVT_SCROLL_THUMBRELEASE, GraphPanel::kSliderId, 100000, wxHORIZONTAL);
  sev.SetEventObject(panel->slider);
  panel->slider->ProcessWindowEvent(sev);
  EXPECT_EQ(panel->GetTimeBase(), 100000u);
  EXPECT_EQ(panel->timeBaseLabel->GetLabel(), "100000");
  // The window grows with the time base: 200000 of history + 100000 = 300000.
  EXPECT_EQ(panel->graph.storeA->Window(), 300000u);  // history kept
  EXPECT_EQ(panel->sdlPanel->cursorX, -1);
}

}  // namespace
