// The graph page as a user runs it, under X: fed from a real UDP interface
// through the multiplexer, in sweep and rolling mode, with its panes and its
// settings dialogs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wx/grid.h>
#include <wx/scrolbar.h>
#include <wx/spinctrl.h>

#include <atomic>
#include <thread>

#include "display/graph/numeric_panel.h"
#include "display/sdl_panel.h"
#include "display/surface.h"
#include "display/graph/xy_graph.h"
#include "iface/udp/udp_iface.h"
#include "page_fixture.h"
#include "tests/support/memory_iface.h"

namespace {

using vemo::display::ReadPixelRgb;
using vemotest::GraphPageFixture;
using vemotest::kPressRgb;
using vemotest::kTempRgb;
using vemotest::Pump;

// Sends one datagram [0xA5, temp, press] to 127.0.0.1:port every 500 µs
// until stopped.
class Sender {
 public:
  explicit Sender(uint16_t port) : thread([this, port] { Run(port); }) {}
  ~Sender() {
    stop = true;
    thread.join();
  }
  std::atomic<uint8_t> temp{20}, press{70};
  std::atomic<int> sent{0};

 private:
  void Run(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    while (!stop) {
      const uint8_t bytes[3] = {vemotest::kMarker, temp.load(), press.load()};
      sendto(fd, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      ++sent;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    close(fd);
  }
  std::atomic<bool> stop{false};
  std::thread thread;
};

// Pixels of `rgb` in row `y` of the plot area (right of the value axis).
int CountInRow(SDL_Surface* s, int y, uint32_t rgb) {
  int n = 0;
  for (int x = 46; x < s->w; ++x) n += ReadPixelRgb(s, x, y) == rgb;
  return n;
}

// The best count of `rgb` over rows y - 1 .. y + 2 (a held value is two rows
// high, a sample's block three).
int BestRowCount(SDL_Surface* s, int y, uint32_t rgb) {
  int best = 0;
  for (int r = y - 1; r <= y + 2; ++r)
    if (r >= 0 && r < s->h) best = std::max(best, CountInRow(s, r, rgb));
  return best;
}

// The first spin control among `w`'s descendants.
wxSpinCtrl* FindSpin(wxWindow* w) {
  for (wxWindow* c : w->GetChildren()) {
    if (auto* spin = dynamic_cast<wxSpinCtrl*>(c)) return spin;
    if (wxSpinCtrl* spin = FindSpin(c)) return spin;
  }
  return nullptr;
}

class GraphPageTest : public GraphPageFixture {};

// Sweep mode, fed by datagrams of constant values: each curve is a line at
// its value's row, the numeric table shows both values in the limit
// colours, and the XY graph plots the pair (Temp across, Press up).
TEST_F(GraphPageTest, SweepFromUdpDrawsCurvesValuesAndPairs) {
  UdpIface udp;
  udp.name = "bench udp";
  udp.SetConfig("127.0.0.1,0,127.0.0.1,9,0");  // port 0: the kernel picks one
  ASSERT_EQ(mux->AddRemoveIface(&udp, true), 0);
  LoadSettings("xscale=\"50000\" yminscale=\"0\" ymaxscale=\"100\" fps=\"25\"");
  page->numericPanel->limitsEnabled = true;
  page->numericPanel->limitMax = 60;
  page->numericPanel->limitMin = 30;
  page->ShowXyGraph(true);
  ASSERT_EQ(page->Start(), 0);
  ASSERT_NE(udp.BoundPort(), 0);
  TimeGraph& g = page->graphPanel->graph;
  SDL_Surface* surface = page->graphPanel->sdlPanel->surface;
  ASSERT_NE(surface, nullptr);
  const int w = g.PlotWidth();
  {
    Sender sender(udp.BoundPort());
    // Several sweeps reach the screen.
    EXPECT_TRUE(PumpUntil([&] {
      std::lock_guard<std::recursive_mutex> lock(g.mutex);
      return BestRowCount(surface, g.ValueRow(20), kTempRgb) > w * 8 / 10 &&
             BestRowCount(surface, g.ValueRow(70), kPressRgb) > w * 8 / 10;
    }));
    Pump(300);
    vemotest::SaveScreenshot(frame, VEMO_SCREENSHOT_DIR "/graph_page_sweep.png");
  }
  {
    std::lock_guard<std::recursive_mutex> lock(g.mutex);
    // No curve at a value no packet carried.
    EXPECT_LE(CountInRow(surface, g.ValueRow(45), kTempRgb), 2);
    EXPECT_LE(CountInRow(surface, g.ValueRow(45), kPressRgb), 2);
  }
  // What the screen shows of the time graph has both lines too.
  const wxImage shown = vemotest::GrabWindow(page->graphPanel->sdlPanel);
  ASSERT_TRUE(shown.IsOk());
  int redOnScreen = 0;
  for (int x = 46; x < shown.GetWidth(); ++x)
    for (int y = g.ValueRow(20) - 1; y <= g.ValueRow(20) + 2; ++y)
      redOnScreen += shown.GetRed(x, y) == 255 && shown.GetGreen(x, y) == 0 && shown.GetBlue(x, y) == 0;
  EXPECT_GT(redOnScreen, w * 8 / 10);

  // The numeric table: decimal, hexadecimal, and the limit colours (20 below
  // the lower limit: blue; 70 above the upper: red).
  wxGrid* grid = page->numericPanel->grid;
  EXPECT_TRUE(PumpUntil([&] { return grid->GetCellValue(1, NumericPanel::kValue) == "70"; }));
  EXPECT_EQ(grid->GetCellValue(0, NumericPanel::kName), "Temp");
  EXPECT_EQ(grid->GetCellValue(0, NumericPanel::kValue), "20");
  EXPECT_EQ(grid->GetCellValue(0, NumericPanel::kRaw), "20");
  EXPECT_EQ(grid->GetCellValue(0, NumericPanel::kValueHex), "0x14");
  EXPECT_EQ(grid->GetCellValue(1, NumericPanel::kRawHex), "0x46");
  EXPECT_EQ(grid->GetCellBackgroundColour(0, NumericPanel::kValue), *wxBLUE);
  EXPECT_EQ(grid->GetCellBackgroundColour(1, NumericPanel::kValue), *wxRED);
  EXPECT_EQ(grid->GetCellBackgroundColour(0, NumericPanel::kName), wxColour(255, 0, 0));

  // The XY graph: the pair's point at (20, 70) in Temp's colour.
  XyGraph* xy = page->xyGraph;
  ASSERT_NE(xy, nullptr);
  SDL_Surface* xs = xy->sdlPanel->surface;
  ASSERT_NE(xs, nullptr);
  const int xw = xs->w - 46, xh = xs->h - 25;
  const int px = static_cast<int>(20 * (xw / 100.0) + 46), py = xh - 70 * xh / 100;
  // A point is a few pixels wide, centred on its place.
  auto pointNear = [&](int x, int y) {
    wxMutexLocker lock(*xy->mutex);
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if (ReadPixelRgb(xs, x + dx, y + dy) == kTempRgb) return true;
    return false;
  };
  EXPECT_TRUE(PumpUntil([&] { return pointNear(px, py); }));
  EXPECT_FALSE(pointNear(static_cast<int>(70 * (xw / 100.0) + 46), xh - 20 * xh / 100));

  page->Stop();
  int index = 0;
  EXPECT_FALSE(mux->FindClient(page->GetClient(), &index));
  EXPECT_FALSE(mux->IsRunning());
  mux->AddRemoveIface(&udp, false);
}

// Rolling mode: the refresh timer draws the latest time base, the trigger
// markers are hidden, a mode chosen during the run waits for the next start,
// and after the stop the kept history can be scrolled.
TEST_F(GraphPageTest, RollingRunRedrawsAndKeepsItsHistory) {
  vemotest::MemoryIface mem("mem", 16, 8);
  ASSERT_EQ(mux->AddRemoveIface(&mem, true), 0);
  LoadSettings("xscale=\"50000\" yminscale=\"0\" ymaxscale=\"100\" xybufsz=\"200000\" fps=\"25\"");
  Trigger t;
  t.en = true;
  t.value = 50;
  t.position = 10000;
  page->SetTrigger(t);
  TimeGraph& g = page->graphPanel->graph;
  EXPECT_EQ(g.markerState, 1);
  EXPECT_EQ(g.markerLevel, 50);
  page->SetRollingMode(true);
  EXPECT_EQ(g.markerState, -1);
  ASSERT_EQ(page->Start(), 0);
  page->SetRollingMode(false);  // takes effect at the next start
  EXPECT_EQ(g.markerState, -1);
  // 400 ms of packets, 500 µs apart: Temp a ramp, Press steady at 80.
  for (uint64_t ts = 0; ts <= 400000; ts += 500)
    mem.Inject({vemotest::kMarker, static_cast<uint8_t>(ts / 4000 % 100), 80}, ts);
  SDL_Surface* surface = page->graphPanel->sdlPanel->surface;
  const int w = g.PlotWidth();
  EXPECT_TRUE(PumpUntil([&] {
    std::lock_guard<std::recursive_mutex> lock(g.mutex);
    return g.latestTime == 400000 && BestRowCount(surface, g.ValueRow(80), kPressRgb) > w * 9 / 10;
  }));
  Pump(100);
  vemotest::SaveScreenshot(frame, VEMO_SCREENSHOT_DIR "/graph_page_rolling.png");
  {
    // The ramp rises across the plot: low values on the left, high on the right.
    std::lock_guard<std::recursive_mutex> lock(g.mutex);
    int leftRow = -1, rightRow = -1;
    for (int y = 0; y < g.PlotHeight(); ++y) {
      if (ReadPixelRgb(surface, 60, y) == kTempRgb && leftRow < 0) leftRow = y;
      if (ReadPixelRgb(surface, 45 + w - 10, y) == kTempRgb && rightRow < 0) rightRow = y;
    }
    ASSERT_GE(leftRow, 0);
    ASSERT_GE(rightRow, 0);
    EXPECT_GT(leftRow, rightRow);
  }
  page->Stop();
  // The history (time base + 200000 µs) is scrollable, newest view first.
  EXPECT_TRUE(page->graphPanel->scrollPanel->bar->IsEnabled());
  EXPECT_EQ(g.viewStart, 400000u - 50000u);
  // The next start runs in sweep mode, with the trigger markers.
  ASSERT_EQ(page->Start(), 0);
  EXPECT_EQ(g.markerState, 1);
  EXPECT_EQ(g.rolling, 0);
  page->Stop();
  mux->AddRemoveIface(&mem, false);
}

// The panes and the destination operations, while stopped.
TEST_F(GraphPageTest, PanesAndVariableRows) {
  auto paneCount = [&](const char* name) {
    int n = 0;
    wxAuiPaneInfoArray& panes = page->dockManager.GetAllPanes();
    for (size_t i = 0; i < panes.GetCount(); ++i) n += panes[i].name == name;
    return n;
  };
  EXPECT_EQ(paneCount("VarTimeGraph"), 1);
  EXPECT_EQ(paneCount("NumericValues"), 1);
  EXPECT_EQ(page->dockManager.GetPane("VarTimeGraph").caption, "Var/Time graph");
  EXPECT_TRUE(page->dockManager.GetPane("VarTimeGraph").IsTopDockable());
  EXPECT_FALSE(page->dockManager.GetPane("VarTimeGraph").IsBottomDockable());
  EXPECT_FALSE(page->dockManager.GetPane("VarTimeGraph").HasCloseButton());
  page->HideNumericPanel();
  page->HideNumericPanel();
  EXPECT_EQ(paneCount("NumericValues"), 0);
  EXPECT_FALSE(page->numericPanel->IsShown());
  EXPECT_FALSE(page->GetPerspective().Contains("name=NumericValues"));
  page->ShowNumericPanel();
  EXPECT_EQ(paneCount("NumericValues"), 1);
  EXPECT_TRUE(page->numericPanel->IsShown());
  EXPECT_TRUE(page->GetPerspective().Contains("name=NumericValues"));
  page->ShowXyGraph(true);
  XyGraph* first = page->xyGraph;
  page->ShowXyGraph(true);
  EXPECT_EQ(page->xyGraph, first);
  EXPECT_EQ(paneCount("XY graph"), 1);
  EXPECT_TRUE(page->GetPerspective().Contains("caption=XY graph"));
  page->ShowXyGraph(false);
  page->ShowXyGraph(false);
  EXPECT_EQ(page->xyGraph, nullptr);
  EXPECT_EQ(paneCount("XY graph"), 0);
  // A layout saved and loaded back into the same manager.
  const wxString layout = page->GetPerspective();
  EXPECT_TRUE(page->dockManager.LoadPerspective(layout, true));
  EXPECT_EQ(page->GetPerspective(), layout);

  // Rows follow the destination operations; each name cell keeps its colour.
  wxGrid* grid = page->numericPanel->grid;
  page->SwapVars(0, 1);
  EXPECT_EQ(grid->GetCellValue(0, NumericPanel::kName), "Press");
  EXPECT_EQ(grid->GetCellBackgroundColour(0, NumericPanel::kName), wxColour(0, 0, 255));
  EXPECT_EQ(grid->GetCellValue(1, NumericPanel::kName), "Temp");
  vars[0].name = "Temperature";
  vars[0].colour = 0x00A000;
  page->UpdateVar(1);
  EXPECT_EQ(grid->GetCellValue(1, NumericPanel::kName), "Temperature");
  EXPECT_EQ(grid->GetCellBackgroundColour(1, NumericPanel::kName), wxColour(0, 160, 0));
  page->RemoveVar(0);
  ASSERT_EQ(grid->GetNumberRows(), 1);
  EXPECT_EQ(grid->GetCellValue(0, NumericPanel::kName), "Temperature");
  page->AddVar(&vars[1], 5);  // beyond the end: appended
  EXPECT_EQ(grid->GetCellValue(1, NumericPanel::kName), "Press");
  EXPECT_EQ(page->GetName(), "Graph");
  // Every column shows its label and the widest value it can hold.
  for (int col = NumericPanel::kValue; col <= NumericPanel::kRawHex; ++col) {
    int labelWidth = 0, valueWidth = 0;
    const wxFont labelFont = grid->GetLabelFont(), cellFont = grid->GetDefaultCellFont();
    grid->GetTextExtent(grid->GetColLabelValue(col), &labelWidth, nullptr, nullptr, nullptr, &labelFont);
    grid->GetTextExtent("-9223372036854775808", &valueWidth, nullptr, nullptr, nullptr, &cellFont);
    EXPECT_GT(grid->GetColSize(col), labelWidth) << col;
    if (col != NumericPanel::kValueHex && col != NumericPanel::kRawHex) {
      EXPECT_GT(grid->GetColSize(col), valueWidth) << col;
    }
  }
  page->RemoveAllVars();
  EXPECT_EQ(grid->GetNumberRows(), 0);
  vemotest::SaveScreenshot(frame, VEMO_SCREENSHOT_DIR "/graph_page_empty.png");
}

// The settings dialogs behind the graph menus, driven as a user would, and
// what the page keeps of them.
TEST_F(GraphPageTest, SettingsDialogsApplyWhatTheUserConfirms) {
  page->ShowXyGraph(true);
  // Types `text` into the dialog's spin control and confirms it.
  auto typeAndOk = [](const char* text) {
    return [text](wxDialog* dlg) {
      wxSpinCtrl* spin = FindSpin(dlg);
      ASSERT_NE(spin, nullptr);
      vemotest::TypeIntoSpin(spin, text);
      vemotest::ClickButton(dlg, 6000);
    };
  };
  {
    vemotest::DialogScript s(typeAndOk("10"));
    page->EditRefreshRate();
  }
  {
    vemotest::DialogScript s(typeAndOk("5000"));
    page->EditXyBufferSize();
  }
  {
    vemotest::DialogScript s(typeAndOk("300000"));
    page->EditHistorySize();
  }
  {
    vemotest::DialogScript s(typeAndOk("3"));
    page->EditXyPointSize();
  }
  EXPECT_EQ(page->xyGraph->plot.pointSize, 3);
  {
    // Closed without OK: the value it opened with.
    vemotest::DialogScript s([](wxDialog* dlg) { vemotest::CloseBox(dlg); });
    page->EditXyBufferSize();
  }
  {
    // "Autoset" proposes the shown data range (100..-100 before any sweep)
    // widened by a tenth each way; the close box keeps it.
    vemotest::DialogScript s([](wxDialog* dlg) {
      vemotest::ClickButton(dlg, 6001);
      vemotest::CloseBox(dlg);
    });
    page->EditYScale();
  }
  EXPECT_EQ(SavedSettings(),
            "xscale=50000 yminscale=-120 ymaxscale=120 xyptsz=3 bufsz=5000 xybufsz=300000 fps=10 ");
  EXPECT_EQ(page->graphPanel->graph.ymax, 120);
  EXPECT_EQ(page->graphPanel->graph.ymin, -120);
  EXPECT_EQ(page->xyGraph->plot.hMax, 120);
  EXPECT_EQ(page->xyGraph->plot.vMin, -120);
}

}  // namespace

namespace {

using vemotest::PumpUntil;

// The rows of pixels between the bottom of the time graph and the top of the
// numeric table: their captions, borders and the sash, no empty band.
int GapBetweenPanes(GraphWrapper* page) {
  const wxRect graph = page->graphPanel->GetRect(), numeric = page->numericPanel->GetRect();
  return numeric.y - graph.GetBottom() - 1;
}

TEST_F(GraphPageTest, TheTimeGraphTakesTheRoomWhenThePageGrowsOrShrinks) {
  const int numericHeight = page->numericPanel->GetSize().y;
  const int gap = GapBetweenPanes(page);
  EXPECT_LT(gap, 40);
  // Whole rows in the numeric table: its column labels and four rows.
  wxGrid* grid = page->numericPanel->grid;
  EXPECT_EQ(page->numericPanel->GetSize().y, page->numericPanel->HeightForRows(4));
  EXPECT_EQ(grid->GetClientSize().y, grid->GetColLabelSize() + 4 * grid->GetDefaultRowSize());
  for (const int height : {900, 1000, 760, 700}) {
    const int before = page->GetSize().y;
    const int graphBefore = page->graphPanel->GetSize().y;
    frame->SetSize(900, height);
    ASSERT_TRUE(PumpUntil([&] { return page->GetSize().y != before; })) << height;
    Pump(100);
    const int grown = page->GetSize().y - before;
    EXPECT_EQ(page->graphPanel->GetSize().y, graphBefore + grown) << height;
    EXPECT_EQ(page->numericPanel->GetSize().y, numericHeight) << height;
    EXPECT_EQ(GapBetweenPanes(page), gap) << height;
  }
}

}  // namespace
