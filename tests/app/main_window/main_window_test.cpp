// The main window under X: what it is made of (title, sizes, menus with
// their identifiers, the five pages, the buttons in their strip, the icon),
// hiding and showing the advanced pages, the window without a menu bar
// (-e), the interface list dialog, and a window destroyed while it acquires.
#include <gtest/gtest.h>
#include <wx/aui/auibook.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/stattext.h>

#include <sstream>
#include <string>

#include "app/sniffer/sniffer_panel.h"
#include "app/status_bar.h"
#include "display/graph/graph_wrapper.h"
#include "display/leds/led_panel.h"
#include "iface/drivers/device_cfg.h"
#include "iface/iface_mux.h"
#include "tests/app/main_window/main_window_fixture.h"
#include "vars/source_panel.h"

namespace {

using vemotest::MainWindowTest;
using vemotest::Pump;
using vemotest::PumpUntil;

// The labels of a menu's items in order ("-" for a separator, "name>" for
// a submenu).
wxString Items(wxMenu* menu) {
  wxString s;
  for (wxMenuItem* item : menu->GetMenuItems()) {
    if (!s.empty()) s += "|";
    if (item->IsSeparator()) s += "-";
    else s += item->GetItemLabelText() + (item->IsSubMenu() ? ">" : "");
  }
  return s;
}

wxString Captions(wxAuiNotebook* nb) {
  wxString s;
  for (size_t i = 0; i < nb->GetPageCount(); ++i) s += (i ? "|" : "") + nb->GetPageText(i);
  return s;
}

// CutOffControls for the main window, less two reports that say nothing
// about what the user sees: the frame's status bar lies below the client
// area by the frame's own layout; and the notebook's best size is the
// largest of its pages' preferred sizes, among them the graph page's panes
// at their preferred heights, which its docking manager shrinks to the room
// there is (every control inside the pages is still checked).
std::string CutOffControlsBelowTheBars(wxFrame* frame) {
  std::string kept, line;
  std::istringstream lines(vemotest::CutOffControls(frame));
  while (std::getline(lines, line)) {
    const bool bar = line.rfind("wxStatusBar ", 0) == 0 && line.find("outside its parent's client area") != std::string::npos;
    const bool book = line.rfind("wxAuiNotebook ", 0) == 0 && line.find("its content needs") != std::string::npos;
    if (!bar && !book) kept += line + "\n";
  }
  return kept;
}

// The buttons lie wholly in the strip under the notebook, at their distance
// from the right edge.
void ExpectButtonsInTheirStrip(MainWindow* w) {
  const wxSize client = w->GetClientSize();
  const wxRect nb = w->notebook->GetRect();
  EXPECT_EQ(nb.GetPosition(), wxPoint(0, 0));
  EXPECT_EQ(nb.width, client.x);
  const int strip = client.y - nb.height;
  EXPECT_GE(strip, 30);
  for (auto [button, fromRight] : {std::pair<wxButton*, int>{w->startButton, 220}, {w->stopButton, 110}}) {
    const wxRect r = button->GetRect();
    EXPECT_EQ(r.x, client.x - fromRight) << button->GetLabel();
    EXPECT_GE(r.width, 100);
    EXPECT_GE(r.height, 25);
    EXPECT_GT(r.y, nb.GetBottom()) << button->GetLabel();
    EXPECT_LE(r.GetBottom(), client.y - 1) << button->GetLabel();
  }
  EXPECT_EQ(w->basePanel->GetSize(), client);
}

TEST_F(MainWindowTest, WhatTheWindowIsMadeOf) {
  Open();
  EXPECT_EQ(window->GetTitle(), "Vemo! Windows 64bit edition");
  EXPECT_EQ(window->GetMinSize(), wxSize(920, 800));
  EXPECT_EQ(window->GetSize(), wxSize(920, 800));
  EXPECT_TRUE(window->GetIcon().IsOk());  // vemo_icon.xpm from the program folder
  EXPECT_EQ(window->GetIcon().GetWidth(), 32);

  wxMenuBar* bar = window->GetMenuBar();
  ASSERT_EQ(bar, window->menus);
  ASSERT_EQ(bar->GetMenuCount(), 3u);
  EXPECT_EQ(bar->GetMenuLabelText(0) + bar->GetMenuLabelText(1) + bar->GetMenuLabelText(2), "FileSettingsAbout");
  EXPECT_EQ(Items(bar->GetMenu(0)),
            "Save parameters|Load parameters|Edit savefile description|-|Save current graph|Load graph|-|Quit");
  EXPECT_EQ(Items(window->settingsMenu),
            "Devices|Trigger|Hide advanced|Data log|Enable numeric panel|-|Y scale|Limits|Refresh rate|-|Mode>|"
            "XY graph>|Rolling params>|Sniffer settings>");
  EXPECT_EQ(Items(window->modeMenu), "Normal|Rolling");
  EXPECT_EQ(Items(window->xyMenu), "Enable|Set buffer size|Set point min. size");
  EXPECT_EQ(Items(window->aboutMenu), "About VEMO");
  const struct {
    int id;
    const char* label;
    wxItemKind kind;
  } items[] = {
      {6002, "Save parameters", wxITEM_NORMAL}, {6001, "Load parameters", wxITEM_NORMAL},
      {6020, "Edit savefile description", wxITEM_NORMAL}, {6017, "Save current graph", wxITEM_NORMAL},
      {6018, "Load graph", wxITEM_NORMAL}, {6000, "Quit", wxITEM_NORMAL}, {6003, "Devices", wxITEM_NORMAL},
      {6022, "Trigger", wxITEM_NORMAL}, {6008, "Hide advanced", wxITEM_NORMAL}, {6014, "Data log", wxITEM_NORMAL},
      {6010, "Enable numeric panel", wxITEM_CHECK}, {6005, "Y scale", wxITEM_NORMAL}, {6009, "Limits", wxITEM_NORMAL},
      {6007, "Refresh rate", wxITEM_NORMAL}, {6023, "Normal", wxITEM_RADIO}, {6024, "Rolling", wxITEM_RADIO},
      {6011, "Enable", wxITEM_CHECK}, {6012, "Set buffer size", wxITEM_NORMAL},
      {6019, "Set point min. size", wxITEM_NORMAL}, {6006, "Buffer size", wxITEM_NORMAL},
      {6013, "About VEMO", wxITEM_NORMAL},
  };
  for (const auto& it : items) {
    wxMenuItem* item = bar->FindItem(it.id);
    ASSERT_NE(item, nullptr) << it.id;
    EXPECT_EQ(item->GetItemLabelText(), it.label) << it.id;
    EXPECT_EQ(item->GetKind(), it.kind) << it.id;
    EXPECT_TRUE(item->IsEnabled()) << it.id;  // stopped: all enabled
  }
  EXPECT_EQ(bar->FindItem(6023)->GetHelp(), "1");
  EXPECT_TRUE(bar->IsChecked(6023));
  EXPECT_TRUE(bar->IsChecked(6010));
  EXPECT_FALSE(bar->IsChecked(6011));

  EXPECT_EQ(Captions(window->notebook), "Var source|Graph|LED panel|Command panel|Sniffer panel");
  EXPECT_EQ(window->notebook->GetPage(0), window->sourcePanel);
  EXPECT_EQ(window->notebook->GetPage(1), window->graphPage);
  EXPECT_EQ(window->notebook->GetPage(2), window->ledPanel);
  EXPECT_EQ(window->notebook->GetPage(4), window->snifferPanel);
  EXPECT_EQ(window->startButton->GetLabel(), "Start");
  EXPECT_EQ(window->stopButton->GetLabel(), "Stop");
  EXPECT_EQ(window->startButton->GetToolTipText(), "This starts the graph and function generator");
  EXPECT_EQ(window->stopButton->GetToolTipText(), "This stops the graph and function generator");
  EXPECT_TRUE(window->startButton->IsEnabled());
  EXPECT_FALSE(window->stopButton->IsEnabled());
  ExpectButtonsInTheirStrip(window);
  // No layout file: the limits of the window's own.
  EXPECT_EQ(window->limitMax, 1);
  EXPECT_EQ(window->limitMin, 0);
  EXPECT_EQ(window->limitsEnabled, 0);

  // Every page with every control whole, and a screenshot of it for a
  // person to look at.
  const char* names[] = {"var_source", "graph", "led_panel", "command_panel", "sniffer_panel"};
  for (size_t i = 0; i < 5; ++i) {
    window->notebook->SetSelection(i);
    Pump(200);
    EXPECT_EQ(CutOffControlsBelowTheBars(window), "") << names[i];
    vemotest::SaveScreenshot(window, wxString(VEMO_SCREENSHOT_DIR "/main_window_empty_") + names[i] + ".png");
  }

  window->SetSize(1100, 950);
  Pump(200);
  ExpectButtonsInTheirStrip(window);
}

TEST_F(MainWindowTest, HidingTheAdvancedPagesKeepsThem) {
  WriteUserFile("autosave.xvmo", vemotest::BenchSettings(peer.ifacePort));
  Open();
  ASSERT_EQ(window->sourcePanel->GetVarCount(), 3);
  SourcePanel* source = window->sourcePanel;
  SnifferPanel* sniffer = window->snifferPanel;
  ASSERT_TRUE(Choose(MainWindow::kHideAdvancedId));
  Pump(100);
  EXPECT_EQ(Captions(window->notebook), "Graph|LED panel|Command panel");
  EXPECT_EQ(window->menus->GetLabel(MainWindow::kHideAdvancedId), "Show advanced");
  EXPECT_EQ(window->notebook->GetSelection(), 0);
  EXPECT_FALSE(source->IsShown());
  EXPECT_FALSE(sniffer->IsShown());
  vemotest::SaveScreenshot(window, VEMO_SCREENSHOT_DIR "/main_window_advanced_hidden.png");

  ASSERT_TRUE(Choose(MainWindow::kHideAdvancedId));
  Pump(100);
  EXPECT_EQ(Captions(window->notebook), "Var source|Graph|LED panel|Command panel|Sniffer panel");
  EXPECT_EQ(window->notebook->GetPage(0), source);  // the same pages, not new ones
  EXPECT_EQ(window->notebook->GetPage(4), sniffer);
  EXPECT_EQ(source->GetVarCount(), 3);  // with what they held
  EXPECT_EQ(window->menus->GetLabel(MainWindow::kHideAdvancedId), "Hide advanced");
  EXPECT_EQ(window->notebook->GetSelection(), 0);
  EXPECT_TRUE(source->IsShown());
}

TEST_F(MainWindowTest, WithoutMenuBarTheButtonsRunAndTheCloseSaves) {
  WriteUserFile("bench.xvmo", vemotest::BenchSettings(peer.ifacePort));
  Open("-e -c \"" + vemo::app::UserFile("bench.xvmo") + "\"");
  EXPECT_EQ(window->GetMenuBar(), nullptr);
  ASSERT_NE(window->menus, nullptr);  // built, only not attached
  EXPECT_TRUE(window->menus->IsChecked(MainWindow::kNumericPanelId));

  vemotest::ClickOn(window->startButton);
  ASSERT_TRUE(PumpUntil([this] { return window->running == 1; }));
  EXPECT_FALSE(window->menus->IsEnabled(MainWindow::kDevicesId));  // the detached items follow too
  SendDatagrams(20, 300, 1);
  EXPECT_TRUE(window->ledPanel->leds[0]->shownState);
  vemotest::ClickOn(window->stopButton);
  ASSERT_TRUE(PumpUntil([this] { return window->running == 0; }));
  EXPECT_TRUE(window->menus->IsEnabled(MainWindow::kDevicesId));

  CloseWindow();
  const std::string autosave = ReadUserFile("autosave.xvmo");
  EXPECT_NE(autosave.find("<VemoConf filename=\"motor bench\" version=\"V11\">"), std::string::npos) << autosave;
  EXPECT_NE(ReadUserFile("graph.ini").find("920 800\nlayout2|"), std::string::npos);
}

TEST_F(MainWindowTest, TheInterfaceListDialogWorksOnTheWholeList) {
  std::string two = vemotest::BenchSettings(peer.ifacePort);
  const std::string second = "<interface name=\"spare\" config=\"UDP socket:127.0.0.1,9,127.0.0.1,9,0\"/>";
  two.insert(two.find("  </ifaces>"), "    " + second + "\n");
  WriteUserFile("autosave.xvmo", two);
  Open();
  ASSERT_EQ(window->ifaceCount, 2);
  ASSERT_EQ(window->mux->GetIfaceCount(), 2);
  EXPECT_EQ(window->statusBar->countText->GetLabel(), "Configured 2 interfaces");

  int rowsShown = -1;
  int muxDuring = -1;
  vemotest::DialogScript script([&](wxDialog* d) {
    auto* dev = dynamic_cast<DeviceCfg*>(d);
    if (dev == nullptr) return;
    rowsShown = static_cast<int>(dev->listBox->GetCount());
    muxDuring = window->mux->GetIfaceCount();  // none may stay in it while the dialog deletes
    dev->listBox->SetSelection(1);
    vemotest::ClickButton(dev, 6002);  // "Del"
    vemotest::ClickButton(dev, 6000);  // "OK"
  });
  ASSERT_TRUE(Choose(MainWindow::kDevicesId));
  EXPECT_EQ(script.shown, 1);
  EXPECT_EQ(rowsShown, 2);
  EXPECT_EQ(muxDuring, 0);
  ASSERT_EQ(window->ifaceCount, 1);
  EXPECT_EQ(window->mux->GetIfaceCount(), 1);
  EXPECT_EQ(window->mux->GetIface(0), window->ifaces[0]);
  EXPECT_EQ(window->ifaces[0]->name, "udp");
  EXPECT_EQ(window->statusBar->countText->GetLabel(), "Configured 1 interfaces");

  // The remaining interface still runs.
  vemotest::ClickOn(window->startButton);
  ASSERT_TRUE(PumpUntil([this] { return window->running == 1; }));
  EXPECT_FALSE(Choose(MainWindow::kDevicesId));  // disabled while running
  SendDatagrams(10, 5, 1);
  EXPECT_TRUE(window->ledPanel->leds[0]->shownState);
}

TEST_F(MainWindowTest, AWindowDestroyedWhileAcquiringStopsCleanly) {
  WriteUserFile("autosave.xvmo", vemotest::BenchSettings(peer.ifacePort));
  Open("-t");
  ASSERT_EQ(window->running, 1);
  for (int i = 0; i < 200; ++i) peer.Send(static_cast<uint16_t>(i), i & 1);
  // Not through the close: the window goes at once, with readers, consumers
  // and the sniffer's refresh running (ASan watches every freed object).
  delete window;
  window = nullptr;
  EXPECT_FALSE(alive);
  for (int i = 0; i < 50; ++i) peer.Send(1, 1);
  Pump(200);
}

}  // namespace
