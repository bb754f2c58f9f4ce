// Cell edits still open in the source editor when the user starts a run,
// loads a file or closes the window: the edit lands in its own row before
// the action, as a touchpad tap (press and release together) delivers the
// action before the editor loses the focus.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/grid.h>
#include <wx/filefn.h>
#include <wx/stattext.h>

#include <string>
#include <vector>

#include "app/status_bar.h"
#include "display/graph/graph_wrapper.h"
#include "display/graph/numeric_panel.h"
#include "tests/app/main_window/main_window_fixture.h"
#include "vars/source_cells.h"
#include "vars/source_panel.h"

namespace {

using vemotest::MainWindowTest;
using vemotest::Pump;
using vemotest::PumpUntil;

constexpr int kVarGridId = 6000;
constexpr int kNewVarId = 6005;

wxGrid* VarGrid(MainWindow* w) { return static_cast<wxGrid*>(w->sourcePanel->FindWindow(kVarGridId)); }

void Replace(std::string* text, const std::string& from, const std::string& to) {
  for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
    text->replace(at, from.size(), to);
}

// Start tapped with a formula typed and its editor open: the formula is in
// place before anything starts, and the run computes with it.
TEST_F(MainWindowTest, StartTakesTheOpenEditFirst) {
  WriteUserFile("bench.xvmo", vemotest::BenchSettings(peer.ifacePort, "127.0.0.1", peer.socket.Port()));
  Open("-c " + vemo::app::UserFile("bench.xvmo"));
  ASSERT_EQ(window->running, 0);
  std::vector<int> runningAtChange;  // `running` whenever a cell change reached the editor
  VarGrid(window)->Bind(wxEVT_GRID_CELL_CHANGED, [this, &runningAtChange](wxGridEvent& ev) {
    runningAtChange.push_back(window->running);
    ev.Skip();
  });
  ASSERT_TRUE(vemotest::TypeIntoOpenGridCell(VarGrid(window), 0, COL_MATH, "x+1000"));
  vemotest::TapButton(window->startButton);
  ASSERT_EQ(window->running, 1);
  EXPECT_EQ(runningAtChange, std::vector<int>{0});
  EXPECT_EQ(VarGrid(window)->GetCellValue(0, COL_MATH), "x+1000");
  SendDatagrams(5, 700, 0);
  wxGrid* values = window->graphPage->numericPanel->grid;
  EXPECT_TRUE(PumpUntil([&] { return values->GetCellValue(0, NumericPanel::kValue) == "1700"; }, 20000))
      << values->GetCellValue(0, NumericPanel::kValue);
}

// "Load parameters" chosen with a name typed and its editor open: the loaded
// rows are the file's, none takes the typed text.
TEST_F(MainWindowTest, LoadReplacesRowsWithoutTheOpenEdit) {
  std::string other = vemotest::BenchSettings(peer.ifacePort);
  Replace(&other, "\"speed\"", "\"rpm\"");
  WriteUserFile("bench.xvmo", vemotest::BenchSettings(peer.ifacePort));
  WriteUserFile("other.xvmo", other);
  Open("-c " + vemo::app::UserFile("bench.xvmo"));
  ASSERT_TRUE(vemotest::TypeIntoOpenGridCell(VarGrid(window), 0, COL_NAME, "EDITED"));
  {
    auto answer = vemotest::AnswerFileDialog(vemo::app::UserFile("other.xvmo"));
    ASSERT_TRUE(Choose(MainWindow::kLoadParametersId));
  }
  Pump(100);
  ASSERT_EQ(VarGrid(window)->GetNumberRows(), 3);
  EXPECT_EQ(VarGrid(window)->GetCellValue(0, COL_NAME), "rpm");
}

// The close box with a name typed and its editor open: the autosave holds
// the typed name.
TEST_F(MainWindowTest, CloseSavesTheOpenEdit) {
  WriteUserFile("bench.xvmo", vemotest::BenchSettings(peer.ifacePort));
  Open("-c " + vemo::app::UserFile("bench.xvmo"));
  ASSERT_TRUE(vemotest::TypeIntoOpenGridCell(VarGrid(window), 1, COL_NAME, "EDITED"));
  CloseWindow();
  const std::string saved = ReadUserFile("autosave.xvmo");
  EXPECT_NE(saved.find("name=\"EDITED\""), std::string::npos) << saved;
}

// At the window's least size every column of the variables grid is in
// sight (GTK's overlay scroll bar shows only under the pointer).
TEST_F(MainWindowTest, EveryVariableColumnInSightAtTheLeastSize) {
  // A first start: no autosave or layout file of an earlier test.
  for (const char* file : {"autosave.xvmo", "graph.ini"}) {
    if (wxFileExists(vemo::app::UserFile(file))) wxRemoveFile(vemo::app::UserFile(file));
  }
  Open();
  EXPECT_EQ(window->GetSize(), wxSize(920, 800));
  wxGrid* g = VarGrid(window);
  const int rows = g->GetNumberRows();  // the autosave of an earlier test may hold some
  vemotest::ClickOn(window->sourcePanel->FindWindow(kNewVarId));
  ASSERT_EQ(g->GetNumberRows(), rows + 1);
  const wxRect xy = g->CellToRect(rows, COL_XY);
  EXPECT_LE(xy.GetRight(), g->GetGridWindow()->GetClientSize().x) << "column xy ends at " << xy.GetRight();
  vemotest::MaybeScreenshot(window, "main_window_var_source");
}

// A file without interfaces loaded after one with an interface: the status
// bar counts none, and a new variable names no interface (not the gone one,
// which would mark it red).
TEST_F(MainWindowTest, AFileWithoutInterfacesLeavesNoStaleSource) {
  std::string none = vemotest::BenchSettings(peer.ifacePort);
  none.erase(none.find("  <ifaces>"), none.find("</VemoConf>") - none.find("  <ifaces>"));
  WriteUserFile("bench.xvmo", vemotest::BenchSettings(peer.ifacePort));
  WriteUserFile("none.xvmo", none);
  Open("-c " + vemo::app::UserFile("bench.xvmo"));
  EXPECT_EQ(window->statusBar->countText->GetLabel(), "Configured 1 interfaces");
  {
    auto answer = vemotest::AnswerFileDialog(vemo::app::UserFile("none.xvmo"));
    ASSERT_TRUE(Choose(MainWindow::kLoadParametersId));
  }
  Pump(100);
  EXPECT_EQ(window->statusBar->countText->GetLabel(), "Configured 0 interfaces");
  wxGrid* g = VarGrid(window);
  ASSERT_EQ(g->GetNumberRows(), 3);
  g->ClearSelection();
  vemotest::ClickOn(window->sourcePanel->FindWindow(kNewVarId));
  ASSERT_EQ(g->GetNumberRows(), 4);
  EXPECT_EQ(g->GetCellValue(3, COL_SRC), "");
  EXPECT_NE(g->GetCellBackgroundColour(3, COL_SRC), *wxRED);
  EXPECT_EQ(g->GetCellBackgroundColour(0, COL_SRC), *wxRED);  // names "udp", which is gone
}

}  // namespace
