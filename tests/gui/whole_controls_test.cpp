// Every dialog and panel of the program, opened as the program opens it,
// with every control shown whole: at least its best size, inside its
// parent, apart from its neighbours, and grid columns as wide as their
// texts. A new dialog or page adds its row to the table below; the main
// window, its pages and the dialogs of its menus are opened through it.
//
// The screenshots (build/<kind>/screenshots/window_<name>.png) are for a
// person to look at.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/aui/auibook.h>
#include <wx/cmdline.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/weakref.h>
#include <wx/xml/xml.h>

#include "app/about_frame.h"
#include "app/command_line.h"
#include "app/main_window.h"
#include "app/settings/safe_file.h"
#include "app/commands/cmd_panel.h"
#include "app/edit_dialog.h"
#include "app/sniffer/sniffer_panel.h"
#include "app/startup.h"
#include "app/status_bar.h"
#include "display/graph/graph_dialogs.h"
#include "display/graph/graph_panel.h"
#include "display/graph/graph_wrapper.h"
#include "display/leds/led_panel.h"
#include "display/log/log_dialog.h"
#include "display/graph/numeric_panel.h"
#include "display/graph/trigger.h"
#include "display/graph/trigger_dialog.h"
#include "display/graph/xy_graph.h"
#include "iface/drivers/device_cfg.h"
#include "iface/drivers/iface_factory.h"
#include "iface/drivers/interf_cfg.h"
#include "iface/iface.h"
#include "iface/iface_mux.h"
#include "tests/app/bench_settings.h"
#include "tests/support/gui_util.h"
#include "tests/support/udp_peer.h"
#include "tests/support/memory_iface.h"
#include "vars/source_panel.h"
#include "vars/variable.h"

namespace {

using Look = std::function<void(wxWindow*)>;

struct Opening {
  std::string name;
  // Opens the window as the program does and calls look() while it shows.
  std::function<void(const Look& look)> open;
};

// A dialog made by the caller, shown modally.
template <class D, class... Args>
std::function<void(const Look&)> Modal(Args... args) {
  return [=](const Look& look) {
    D dlg(nullptr, args...);
    vemotest::RunModal(&dlg, [&] {
      look(&dlg);
      dlg.EndModal(0);
    });
  };
}

// A panel in a frame of the size the main window gives it.
template <class P>
std::function<void(const Look&)> InFrame(wxSize size, std::function<void(P*)> fill = nullptr) {
  return [=](const Look& look) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "panel", wxPoint(0, 0), size);
    auto* panel = new P(frame, wxID_ANY, wxPoint(0, 0), frame->GetClientSize());
    if (fill) fill(panel);
    frame->Show();
    look(frame);
    frame->Destroy();
    vemotest::Pump(20);
  };
}

// The multiplexer of the program with one interface, and the variables the
// source editor would own, for the pages that need them.
struct Rig {
  Rig() { mux.AddRemoveIface(&bench, true); }
  ~Rig() {
    while (mux.GetIfaceCount() > 0) mux.AddRemoveIface(mux.GetIface(0), false);
  }
  Variable* Var(const char* name, const char* group, int32_t colour, int xyPair = -1, bool xyAxisY = false) {
    auto v = std::make_unique<Variable>();
    v->id = static_cast<int32_t>(vars.size());
    v->name = name;
    v->group = group;
    v->colour = colour;
    v->xyPair = xyPair;
    v->xyAxisY = xyAxisY;
    vars.push_back(std::move(v));
    return vars.back().get();
  }
  vemotest::MemoryIface bench{"bench rig"};
  IfaceMux mux;
  std::vector<std::unique_ptr<Variable>> vars;
};

// A page of the main window's notebook, in a frame of the main window's
// size (also its minimum), filled by `fill` after it was built.
template <class P>
std::function<void(const Look&)> InPage(std::function<void(P*, Rig*)> fill = nullptr) {
  return [=](const Look& look) {
    Rig rig;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Vemo! Windows 64bit edition", wxPoint(0, 0), wxSize(920, 800));
    auto* book = new wxNotebook(frame, wxID_ANY);
    auto* page = new P(book, wxPoint(0, 0), book->GetClientSize(), &rig.mux);
    book->AddPage(page, "page");
    if (fill) fill(page, &rig);
    frame->Show();
    vemotest::Pump(150);
    look(frame);
    delete frame;  // at once: the pages' threads and clients go before the multiplexer
  };
}

// The command panel as a settings file fills it: two commands and
// parameters in two groups.
void FillCommands(CmdPanel* panel, Rig*) {
  panel->UpdateInterfaceList();
  wxXmlNode element(wxXML_ELEMENT_NODE, "commandpanel");
  element.AddAttribute("periodic_en", "false");
  element.AddAttribute("periodic_val", "1000");
  const char* params[][3] = {{"throttle demand", "engine", "2*t"},
                             {"speed", "engine", "-2147483648"},
                             {"brake", "", "NONE"},
                             {"valve 12", "hydraulics", "file:/missing.csv"}};
  for (auto& p : params) {
    auto* e = new wxXmlNode(wxXML_ELEMENT_NODE, "parameter");
    element.AddChild(e);
    e->AddAttribute("name", p[0]);
    e->AddAttribute("cmdnum", "1");
    e->AddAttribute("offset", "2");
    e->AddAttribute("pkttype", "S32LE");
    e->AddAttribute("valmask", "0xffffffff");
    e->AddAttribute("rangemax", "2147483647");
    e->AddAttribute("rangemin", "-2147483648");
    e->AddAttribute("shift", "0");
    e->AddAttribute("grp", p[1]);
    e->AddAttribute("defaultval", p[2]);
    e->AddAttribute("enabled", "true");
  }
  for (const char* name : {"set point", "emergency stop"}) {
    auto* e = new wxXmlNode(wxXML_ELEMENT_NODE, "cmdstring");
    element.AddChild(e);
    e->AddAttribute("name", name);
    e->AddAttribute("cmdstring", "01 02 03 04 05 06 07 08");
    e->AddAttribute("interf", "bench rig");
  }
  panel->LoadXml(&element);
}

std::vector<Opening> Windows() {
  std::vector<Opening> all = {
      {"BufDialog", Modal<BufDialog>(16777215, wxString("Rolling history buffer size (uS)"))},
      {"PtSzDialog", Modal<PtSzDialog>(6, wxString("XY points min size"))},
      {"RefreshDialog", Modal<RefreshDialog>(25)},
      {"YScaleDialog", Modal<YScaleDialog>(-1048575, -1048575, 1048575, -1048575)},
      {"LimitsDialog", Modal<LimitsDialog>(true, -65535, -65535)},
      {"TriggerDialog",
       [](const Look& look) {
         TriggerDialog dlg(nullptr);
         Trigger t;
         t.value = -16777215;
         t.position = 16777215;
         wxArrayString names;
         names.Add("engine speed");
         vemotest::OnNextModal hook([&](wxDialog*) {
           look(&dlg);
           dlg.EndModal(0);
         });
         dlg.Edit(&t, names);
       }},
      {"GraphPanel", InFrame<GraphPanel>(wxSize(900, 560))},
      {"NumericPanel", InFrame<NumericPanel>(wxSize(700, 200),
                                             [](NumericPanel* p) {
                                               p->AddVariable("engine speed", 0, 0x0000FF);
                                               p->AddVariable("torque", 1, 0x00FF00);
                                               p->ShowValues(0, -1, -1);
                                               p->ShowValues(1, INT32_MIN, INT64_MIN);
                                             })},
      {"XyGraph", [](const Look& look) {
         auto* frame = new wxFrame(nullptr, wxID_ANY, "xy", wxPoint(0, 0), wxSize(500, 400));
         new XyGraph(frame, wxPoint(0, 0), frame->GetClientSize());
         frame->Show();
         look(frame);
         frame->Destroy();
         vemotest::Pump(20);
       }}};
  // The pages of the main window's notebook.
  all.push_back({"SourcePanel", InPage<SourcePanel>([](SourcePanel* p, Rig* rig) {
                   p->RefreshSources();
                   for (int i = 0; i < 3; ++i) vemotest::ClickButton(p, 6005);  // "New"
                   vemotest::ClickButton(p, 6007);                              // a sieve for the selected row
                   (void)rig;
                 })});
  all.push_back({"GraphWrapper", InPage<GraphWrapper>([](GraphWrapper* p, Rig* rig) {
                   p->ShowXyGraph(true);
                   p->AddVar(rig->Var("engine speed", "", 0x0000FF, 0, false), 0);
                   p->AddVar(rig->Var("torque at the brake", "", 0x00FF00, 0, true), 1);
                 })});
  all.push_back({"LedPanel", InPage<LedPanel>([](LedPanel* p, Rig* rig) {
                   p->AddVar(rig->Var("pump 1 running", "pumps", 0xFF0000), -1);
                   p->AddVar(rig->Var("pump 2", "pumps", 0x00FF00), -1);
                   p->AddVar(rig->Var("door open", "", 0xFFB400), -1);
                   p->AddVar(rig->Var("overtemperature", "a long group name for alarms", 0x9221D9), -1);
                 })});
  all.push_back({"CmdPanel", InPage<CmdPanel>(FillCommands)});
  all.push_back({"SnifferPanel", InPage<SnifferPanel>([](SnifferPanel* p, Rig* rig) {
                   if (p->Start() != 0) return;
                   for (int i = 0; i < 12; ++i)
                     rig->bench.Inject(std::vector<uint8_t>(static_cast<size_t>(8 + i * 4), 0xA5),
                                       18446744073709551000ull + static_cast<uint64_t>(i));
                   vemotest::Pump(400);
                   p->Stop();
                 })});
  all.push_back({"VemoStatusBar", [](const Look& look) {
                   auto* frame = new wxFrame(nullptr, wxID_ANY, "Vemo! Windows 64bit edition", wxPoint(0, 0),
                                             wxSize(920, 800));
                   VemoStatusBar bar(frame);
                   bar.SetInterfaceCount(100);
                   bar.SetCounters(999999999, 4000000000u, 999, 100000);
                   bar.SetDataLog(true);
                   bar.SetConfigFile("/home/user/.config/Vemo/autosave.xvmo");
                   frame->Show();
                   vemotest::Pump(100);
                   look(frame);
                   delete frame;
                 }});
  // The dialogs of the pages and the main window.
  all.push_back({"LogDialog", Modal<LogDialog>(true, wxString("/home/user/logs/bench run 12.csv"))});
  all.push_back({"AboutFrame", Modal<AboutFrame>()});
  all.push_back({"EditDialog", Modal<EditDialog>(wxString("bench 3, rig B, engine at full load"))});
  all.push_back({"Sniffer buffer size", Modal<BufDialog>(16777215, wxString("Sniffer buffer size"))});
  all.push_back({"DeviceCfg", [](const Look& look) {
                   Iface** list = new Iface*[2]{CreateIfaceByIndex(0), CreateIfaceByIndex(kDriverCount - 1)};
                   list[0]->name = "engine bench";
                   list[1]->name = "I 1";
                   int count = 2;
                   {
                     DeviceCfg dlg(nullptr, &list, &count);
                     vemotest::RunModal(&dlg, [&] {
                       look(&dlg);
                       dlg.EndModal(0);
                     });
                   }
                   for (int i = 0; i < count; ++i) delete list[i];
                   delete[] list;
                 }});
  all.push_back({"InterfCfg", [](const Look& look) {
                   const wxString names[] = {"I 0"};
                   InterfCfg dlg(nullptr, names, 1);
                   vemotest::RunModal(&dlg, [&] {
                     look(&dlg);
                     dlg.EndModal(0);
                   });
                 }});
  // Each driver's settings dialog and add-variable dialog, through the
  // driver as the interface list and the source editor open them.
  for (int i = 0; i < kDriverCount; ++i) {
    const std::string driver = DriverNames[i];
    all.push_back({"settings of " + driver, [i](const Look& look) {
                     std::unique_ptr<Iface> iface(CreateIfaceByIndex(i));
                     if (!iface) return;
                     vemotest::OnNextModal hook([&](wxDialog* d) {
                       look(d);
                       d->EndModal(0);
                     });
                     iface->Configure(nullptr);
                   }});
    all.push_back({"add-variable of " + driver, [i](const Look& look) {
                     std::unique_ptr<Iface> iface(CreateIfaceByIndex(i));
                     if (!iface) return;
                     vemotest::MessageBoxCatcher noAvd;  // drivers without one say so in a box
                     vemotest::OnNextModal hook([&](wxDialog* d) {
                       look(d);
                       d->EndModal(0);
                     });
                     int32_t pos = 4, len = 2, varPos = 6, type = 2;
                     uint32_t mask = 0xFFFF, value = 0x1234, varMask = 0xFFFF;
                     iface->ShowAVD(nullptr, &pos, &len, &mask, &value, &varPos, &varMask, &type);
                   }});
  }
  return all;
}

wxString FileName(const std::string& name) {
  wxString n = name;
  n.Replace(" ", "_");
  n.Replace("-", "_");
  n.Replace("/", "_");
  return n;
}

// Takes the screenshot of `win` and checks every control in it.
void LookAt(wxWindow* win, const std::string& name) {
  vemotest::SaveScreenshot(win, VEMO_SCREENSHOT_DIR "/window_" + FileName(name) + ".png");
  EXPECT_EQ(vemotest::CutOffControls(win), "") << name;
}

TEST(WholeControls, EveryDialogAndPanelShowsEveryControlWhole) {
  vemo::app::DetermineFolders();  // the about box's picture, from the program's folder
  for (const Opening& w : Windows()) {
    int looked = 0;
    w.open([&](wxWindow* win) {
      ++looked;
      LookAt(win, w.name);
    });
    if (w.name.rfind("add-variable", 0) != 0) {
      EXPECT_EQ(looked, 1) << w.name << " did not open";
    }
  }
}

// The main window as the program opens it, at its least size, with a bench
// configuration as its autosave: the frame with each page in front, then
// every dialog its menus open, each through its menu item.
TEST(WholeControls, TheMainWindowItsPagesAndItsDialogs) {
  wxCmdLineParser parser(wxEmptyString);
  vemo::app::DescribeCommandLine(parser);
  ASSERT_EQ(parser.Parse(false), 0);
  vemo::app::SetFromCommandLine(parser);
  vemo::app::DetermineFolders();
  ASSERT_TRUE(vemo::app::WriteFileSafely(vemo::app::UserFile("autosave.xvmo").ToStdString(),
                                         vemotest::BenchSettings(vemotest::FreePort())));
  auto* window = new MainWindow;
  wxWeakRef<MainWindow> alive(window);
  window->Show();
  vemotest::Pump(300);
  ASSERT_EQ(window->notebook->GetPageCount(), 5u);
  for (size_t i = 0; i < window->notebook->GetPageCount(); ++i) {
    window->notebook->SetSelection(i);
    vemotest::Pump(150);
    LookAt(window, "MainWindow with " + window->notebook->GetPageText(i).ToStdString());
  }

  const struct {
    const char* name;
    wxMenu* menu;
    int id;
  } items[] = {
      {"Edit savefile description", nullptr, MainWindow::kEditDescriptionId},
      {"Devices", nullptr, MainWindow::kDevicesId},
      {"Trigger", nullptr, MainWindow::kTriggerId},
      {"Data log", nullptr, MainWindow::kDataLogId},
      {"Y scale", nullptr, MainWindow::kYScaleId},
      {"Limits", nullptr, MainWindow::kLimitsId},
      {"Refresh rate", nullptr, MainWindow::kRefreshRateId},
      {"XY buffer size", nullptr, MainWindow::kXyBufferSizeId},
      {"XY point min size", nullptr, MainWindow::kPointMinSizeId},
      {"Rolling buffer size", nullptr, MainWindow::kRollingBufferSizeId},
      {"Sniffer buffer size", window->snifferPanel->menu,
       window->snifferPanel->menu->FindItem("Set buffer size")},
      {"About VEMO", nullptr, MainWindow::kAboutId},
  };
  for (const auto& item : items) {
    wxMenuItem* entry = (item.menu != nullptr ? item.menu->FindItem(item.id) : window->menus->FindItem(item.id));
    ASSERT_NE(entry, nullptr) << item.name;
    int looked = 0;
    vemotest::OnNextModal hook([&](wxDialog* d) {
      ++looked;
      LookAt(d, std::string("MainWindow dialog ") + item.name);
      d->EndModal(wxID_CANCEL);
    });
    window->ProcessCommand(entry);
    vemotest::Pump(50);
    EXPECT_EQ(looked, 1) << item.name << " did not open";
  }
  window->Close();
  vemotest::PumpUntil([&] { return !alive; }, 5000);
  EXPECT_FALSE(alive);
}

}  // namespace
