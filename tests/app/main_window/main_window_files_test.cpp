// The main window's files under X: "Save parameters" and "Load parameters"
// through the file dialog, a file that cannot be loaded, a damaged autosave
// at start-up (kept beside the new one), the close that writes the autosave
// and "graph.ini" and the next start that reads them back, and a layout
// file that would hide panes or put them off the screen.
#include <gtest/gtest.h>
#include <wx/aui/auibook.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/commands/cmd_panel.h"
#include "app/status_bar.h"
#include "display/graph/graph_dialogs.h"
#include "display/graph/graph_panel.h"
#include "display/graph/graph_wrapper.h"
#include "display/leds/led_panel.h"
#include "display/graph/numeric_panel.h"
#include "iface/iface_mux.h"
#include "tests/app/main_window/main_window_fixture.h"
#include "vars/source_panel.h"

namespace {

namespace fs = std::filesystem;
using vemotest::AnswerFileDialog;
using vemotest::MainWindowTest;
using vemotest::Pump;
using vemotest::PumpUntil;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The ".bad" copies beside `path`.
std::vector<std::string> Backups(const std::string& path) {
  std::vector<std::string> found;
  const fs::path p(path);
  for (const auto& e : fs::directory_iterator(p.parent_path())) {
    const std::string name = e.path().filename().string();
    if (name.rfind(p.filename().string() + ".", 0) == 0 && name.size() > 4 &&
        name.compare(name.size() - 4, 4, ".bad") == 0) {
      found.push_back(e.path().string());
    }
  }
  return found;
}

TEST_F(MainWindowTest, SaveAndLoadParametersThroughTheFileDialog) {
  WriteUserFile("autosave.xvmo", vemotest::BenchSettings(peer.ifacePort));
  Open();
  // Switches away from their defaults.
  ASSERT_TRUE(Choose(MainWindow::kModeRollingId));
  ASSERT_TRUE(Choose(MainWindow::kXyEnableId));
  ASSERT_TRUE(Choose(MainWindow::kNumericPanelId));  // off
  ASSERT_TRUE(Choose(MainWindow::kHideAdvancedId));
  window->description = "saved state";
  window->triggerSettings.en = true;
  window->triggerSettings.value = 321;
  EXPECT_TRUE(window->rollingMode);
  EXPECT_TRUE(window->xyEnabled);
  EXPECT_EQ(window->numericShown, 0);

  const wxString saved = TempPath("saved.xvmo");
  {
    wxString title, types;
    auto script = AnswerFileDialog(saved, &title, &types);
    ASSERT_TRUE(Choose(MainWindow::kSaveParametersId));
    EXPECT_EQ(title, "Choose the file");
    EXPECT_EQ(types, "Vemo settings (*.xvmo)|*.xvmo|All Files(*.*)|*.*");
  }
  EXPECT_EQ(window->currentPath, saved);
  EXPECT_EQ(window->statusBar->configText->GetLabel(), "Config file opened: " + saved);
  const std::string text = ReadAll(saved.ToStdString());
  EXPECT_NE(text.find("<VemoConf filename=\"saved state\" version=\"V11\">"), std::string::npos) << text;
  EXPECT_NE(text.find("<general xy_enabled=\"1\" show_advanced=\"0\" num_enabled=\"0\" rolling=\"1\"/>"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<trigger en=\"1\" value=\"321\""), std::string::npos) << text;
  EXPECT_NE(text.find("<interface name=\"udp\" config=\"UDP socket:127.0.0.1,"), std::string::npos) << text;
  EXPECT_NE(text.find("<cmdstring name=\"ping\" cmdstring=\"AA 55 00 00"), std::string::npos) << text;

  // A cancelled save writes nothing and changes nothing.
  {
    auto script = AnswerFileDialog(wxEmptyString);
    ASSERT_TRUE(Choose(MainWindow::kSaveParametersId));
  }
  EXPECT_EQ(window->currentPath, saved);

  // Back to the defaults by a file, then the saved file again.
  WriteUserFile("plain.xvmo",
                "<VemoConf filename=\"plain\"><general xy_enabled=\"0\" show_advanced=\"1\" num_enabled=\"1\" "
                "rolling=\"0\"/><trigger/></VemoConf>");
  {
    auto script = AnswerFileDialog(vemo::app::UserFile("plain.xvmo"));
    ASSERT_TRUE(Choose(MainWindow::kLoadParametersId));
  }
  EXPECT_EQ(window->GetTitle(), "Vemo! Windows 64bit edition | plain");
  EXPECT_EQ(window->ifaceCount, 0);  // a file without `ifaces` empties the list
  EXPECT_EQ(window->mux->GetIfaceCount(), 0);
  EXPECT_EQ(window->sourcePanel->GetVarCount(), 0);
  EXPECT_EQ(window->cmdPanel->itemCount, 1);  // no `commandpanel` element: the commands stay
  EXPECT_FALSE(window->xyEnabled);
  EXPECT_EQ(window->graphPage->xyGraph, nullptr);
  EXPECT_FALSE(window->rollingMode);
  EXPECT_TRUE(window->menus->IsChecked(MainWindow::kModeNormalId));
  EXPECT_EQ(window->numericShown, 1);
  EXPECT_EQ(window->notebook->GetPageCount(), 5u);

  {
    auto script = AnswerFileDialog(saved);
    ASSERT_TRUE(Choose(MainWindow::kLoadParametersId));
  }
  EXPECT_EQ(window->description, "saved state");
  EXPECT_EQ(window->ifaceCount, 1);
  EXPECT_EQ(window->mux->GetIfaceCount(), 1);
  EXPECT_EQ(window->sourcePanel->GetVarCount(), 3);
  EXPECT_EQ(window->cmdPanel->itemCount, 1);
  EXPECT_EQ(window->cmdPanel->cmdGrid->GetCellValue(0, 0), "ping");
  EXPECT_TRUE(window->xyEnabled);
  EXPECT_NE(window->graphPage->xyGraph, nullptr);
  EXPECT_TRUE(window->menus->IsChecked(MainWindow::kXyEnableId));
  EXPECT_TRUE(window->rollingMode);
  EXPECT_TRUE(window->menus->IsChecked(MainWindow::kModeRollingId));
  EXPECT_EQ(window->numericShown, 0);
  EXPECT_FALSE(window->menus->IsChecked(MainWindow::kNumericPanelId));
  EXPECT_EQ(window->advancedHidden, 1);
  EXPECT_EQ(window->notebook->GetPageCount(), 3u);
  EXPECT_TRUE(window->triggerSettings.en);
  EXPECT_EQ(window->triggerSettings.value, 321);
  EXPECT_EQ(ReadAll(saved.ToStdString()), text);  // loading never writes

  // The loaded interface runs.
  vemotest::ClickOn(window->startButton);
  ASSERT_TRUE(PumpUntil([this] { return window->running == 1; }));
}

TEST_F(MainWindowTest, AFileThatCannotBeLoadedChangesNothing) {
  WriteUserFile("autosave.xvmo", vemotest::BenchSettings(peer.ifacePort));
  Open();
  WriteUserFile("broken.xvmo", "<VemoConf><general xy_enabled=\"1\"");
  vemotest::MessageBoxCatcher boxes;
  vemotest::LogRecorder log;
  {
    auto script = AnswerFileDialog(vemo::app::UserFile("broken.xvmo"));
    ASSERT_TRUE(Choose(MainWindow::kLoadParametersId));
  }
  ASSERT_EQ(boxes.messages.size(), 1u);
  EXPECT_EQ(boxes.messages[0], "Unable to open file");
  EXPECT_EQ(boxes.captions[0], "Error");
  EXPECT_TRUE(log.Has("XML parsing error")) << "the toolkit's log names the parse error";
  EXPECT_EQ(window->sourcePanel->GetVarCount(), 3);
  EXPECT_EQ(window->ifaceCount, 1);
  EXPECT_EQ(window->GetTitle(), "Vemo! Windows 64bit edition | motor bench");
  EXPECT_EQ(window->currentPath, vemo::app::UserFile("autosave.xvmo"));
}

TEST_F(MainWindowTest, ADamagedAutosaveIsKeptBesideTheNewOne) {
  const struct {
    const char* what;
    std::string text;
    const char* box;
  } cases[] = {
      {"not XML", "<?xml version=\"1.0\"?>\n<VemoConf filename=\"half", nullptr},
      // Two rows but one filter: the source editor's own message.
      {"rows without filters",
       "<VemoConf filename=\"rows\"><sourcepanel><sources><src name=\"a\"/><src name=\"b\"/></sources>"
       "<filters><filter/></filters></sourcepanel></VemoConf>",
       "Load XML failed. Corrupted file?\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteUserFile("autosave.xvmo", c.text);
    const std::string autosave = vemo::app::UserFile("autosave.xvmo").ToStdString();
    for (const std::string& old : Backups(autosave)) fs::remove(old);
    vemotest::LogRecorder log;
    vemotest::MessageBoxCatcher boxes;
    Open();
    if (c.box != nullptr) {
      ASSERT_EQ(boxes.messages.size(), 1u);
      EXPECT_EQ(boxes.messages[0], c.box);
    } else {
      EXPECT_TRUE(log.Has("XML parsing error"));
    }
    const std::vector<std::string> kept = Backups(autosave);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadAll(kept[0]), c.text);
    EXPECT_TRUE(log.Has("A copy of the damaged settings file is kept as\n" + kept[0]));
    EXPECT_EQ(ReadAll(autosave), c.text);  // untouched until the close

    CloseWindow();
    EXPECT_NE(ReadAll(autosave).find("version=\"V11\""), std::string::npos);
    EXPECT_EQ(ReadAll(kept[0]), c.text);
  }
}

TEST_F(MainWindowTest, TheCloseWritesBothFilesAndTheNextStartReadsThem) {
  WriteUserFile("bench.xvmo", vemotest::BenchSettings(peer.ifacePort));
  Open("-c " + vemo::app::UserFile("bench.xvmo"));
  vemotest::DialogScript limits([](wxDialog* d) {
    auto* l = dynamic_cast<LimitsDialog*>(d);
    if (l == nullptr) return;
    l->enableBox->SetValue(true);
    l->maxSpin->SetValue(500);
    l->minSpin->SetValue(-20);
    vemotest::ClickButton(l, 6000);
  });
  ASSERT_TRUE(Choose(MainWindow::kLimitsId));
  EXPECT_EQ(window->limitsEnabled, 1);
  EXPECT_EQ(window->graphPage->numericPanel->limitMax, 500);
  EXPECT_EQ(window->graphPage->graphPanel->graph.limitMin, -20);
  ASSERT_TRUE(Choose(MainWindow::kXyEnableId));
  window->SetSize(1000, 900);
  Pump(300);
  const wxString graphLayout = window->graphPage->GetPerspective();
  vemotest::ClickOn(window->startButton);  // a close while running stops the run first
  ASSERT_TRUE(PumpUntil([this] { return window->running == 1; }));
  CloseWindow();

  const std::string bench = ReadAll(vemo::app::UserFile("bench.xvmo").ToStdString());
  EXPECT_EQ(bench, vemotest::BenchSettings(peer.ifacePort));  // the -c file is not written at close
  const std::string autosave = ReadUserFile("autosave.xvmo");
  EXPECT_NE(autosave.find("xy_enabled=\"1\""), std::string::npos) << autosave;
  const std::string ini = ReadUserFile("graph.ini");
  EXPECT_EQ(ini.rfind("e\n500\n-20\n1000 900\n" + graphLayout.ToStdString() + "\n", 0), 0u) << ini;

  // The next start without -c: the autosave and the layout file.
  Open();
  EXPECT_EQ(window->GetTitle(), "Vemo! Windows 64bit edition | motor bench");
  EXPECT_EQ(window->sourcePanel->GetVarCount(), 3);
  EXPECT_EQ(window->ifaceCount, 1);
  EXPECT_TRUE(window->xyEnabled);
  EXPECT_EQ(window->limitsEnabled, 1);
  EXPECT_EQ(window->limitMax, 500);
  EXPECT_EQ(window->limitMin, -20);
  EXPECT_TRUE(window->graphPage->numericPanel->limitsEnabled);
  EXPECT_EQ(window->graphPage->graphPanel->graph.limitMax, 500);
  EXPECT_EQ(window->GetSize(), wxSize(1000, 900));
  EXPECT_EQ(window->graphPage->GetPerspective(), graphLayout);
}

TEST_F(MainWindowTest, ALayoutFileCannotHidePanesOrPutThemOffScreen) {
  // The numeric table floating far off the screen, the time graph hidden,
  // the LEDs' pane hidden, and a window larger than any screen.
  // Pane states: 2000 a docked pane with caption and border; +1 floating,
  // +2 hidden.
  WriteUserFile(
      "graph.ini",
      "d\n30000 30000\n"
      "layout2|name=NumericValues;caption=Numeric values;state=2017;dir=3;layer=0;row=0;pos=0;prop=100000;"
      "bestw=300;besth=120;minw=100;minh=60;maxw=-1;maxh=-1;floatx=9000;floaty=-7000;floatw=400;floath=200|"
      "name=VarTimeGraph;caption=Var/Time graph;state=2002;dir=1;layer=0;row=0;pos=0;prop=100000;bestw=920;"
      "besth=500;minw=200;minh=260;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=-1;floath=-1|\n"
      "layout2|name=Leds;caption=Leds;state=2002;dir=1;layer=0;row=0;pos=0;prop=100000;bestw=200;besth=600;"
      "minw=200;minh=200;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=-1;floath=-1|\n");
  Open();
  const wxRect screen = wxDisplay(0u).GetClientArea();
  const wxRect frame = window->GetRect();
  EXPECT_TRUE(screen.Contains(frame)) << frame.x << "," << frame.y << " " << frame.width << "x" << frame.height;

  wxAuiManager& graph = window->graphPage->dockManager;
  wxAuiPaneInfo& numeric = graph.GetPane("NumericValues");
  wxAuiPaneInfo& timeGraph = graph.GetPane("VarTimeGraph");
  ASSERT_TRUE(numeric.IsOk());
  EXPECT_TRUE(numeric.IsShown());
  EXPECT_TRUE(timeGraph.IsShown());
  EXPECT_TRUE(numeric.IsFloating());
  EXPECT_TRUE(screen.Contains(wxRect(numeric.floating_pos, numeric.floating_size)))
      << numeric.floating_pos.x << "," << numeric.floating_pos.y;
  EXPECT_TRUE(window->graphPage->numericPanel->IsShownOnScreen());
  wxAuiPaneInfo& leds = window->ledPanel->auiManager.GetPane("Leds");
  ASSERT_TRUE(leds.IsOk());
  EXPECT_TRUE(leds.IsShown());
}

}  // namespace
