// Every dialog and panel of the program, opened as the program opens it,
// with every control shown whole: at least its best size, inside its
// parent, apart from its neighbours, and grid columns as wide as their
// texts. A new dialog or page adds its row to the table below.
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

#include "display/graph_dialogs.h"
#include "display/graph_panel.h"
#include "display/numeric_panel.h"
#include "display/trigger.h"
#include "display/trigger_dialog.h"
#include "display/xy_graph.h"
#include "iface/drivers/iface_factory.h"
#include "iface/iface.h"
#include "tests/support/gui_util.h"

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

TEST(WholeControls, EveryDialogAndPanelShowsEveryControlWhole) {
  for (const Opening& w : Windows()) {
    int looked = 0;
    w.open([&](wxWindow* win) {
      ++looked;
      vemotest::SaveScreenshot(win, VEMO_SCREENSHOT_DIR "/window_" + FileName(w.name) + ".png");
      EXPECT_EQ(vemotest::CutOffControls(win), "") << w.name;
    });
    if (w.name.rfind("add-variable", 0) != 0) {
      EXPECT_EQ(looked, 1) << w.name << " did not open";
    }
  }
}

}  // namespace
