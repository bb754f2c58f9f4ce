// The CAN settings dialogs and the add-variable dialog, on a real display
// (Xvfb), driven with simulated keyboard and mouse input.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "iface/can/can_avd.h"
#include "iface/can/can_cfg_dlg.h"
#include "iface/can/can_iface.h"
#include "iface/can/qel_can_cfg_dlg.h"
#include "iface/can/qel_can_iface.h"
#include "tests/iface/can/fake_net.h"
#include "tests/support/gui_util.h"

using vemotest::ClickButton;
using vemotest::Pump;
using vemotest::RunModal;

namespace {

// Types into a field as a user would: click into it, select all, type.
void Type(wxTextCtrl* field, const wxString& text) {
  wxUIActionSimulator sim;
  const wxRect r = field->GetScreenRect();
  sim.MouseMove(r.GetLeft() + r.GetWidth() / 2, r.GetTop() + r.GetHeight() / 2);
  Pump(20);
  sim.MouseClick();
  Pump(20);
  // A window that has just replaced another may not take the focus from
  // the first click under a bare X server: make sure the keys go there.
  if (wxWindow::FindFocus() != field) {
    field->SetFocus();
    Pump(20);
  }
  field->SelectAll();
  if (!text.empty()) sim.Text(text.utf8_str());
  else sim.Char(WXK_DELETE);
  Pump(60);
}

void Click(wxWindow* w) {
  wxUIActionSimulator sim;
  const wxRect r = w->GetScreenRect();
  sim.MouseMove(r.GetLeft() + r.GetWidth() / 2, r.GetTop() + r.GetHeight() / 2);
  Pump(20);
  sim.MouseClick();
  Pump(60);
}

// Lets a dialog that has just been shown reach the screen before input
// goes to it.
void Settle(wxWindow* dlg) {
  for (int i = 0; i < 100 && !dlg->IsShownOnScreen(); ++i) Pump(10);
  Pump(100);
  // Without a window manager a new window gets the keyboard only once it
  // was clicked: click an empty corner first, as a user would.
  wxUIActionSimulator sim;
  const wxPoint corner = dlg->ClientToScreen(wxPoint(3, dlg->GetClientSize().y - 4));
  sim.MouseMove(corner);
  Pump(20);
  sim.MouseClick();
  Pump(50);
}

int RunSettled(wxDialog* dlg, std::function<void()> script) {
  return RunModal(dlg, [dlg, script] {
    Settle(dlg);
    script();
  });
}

// Runs `script` on the next dialog of type T once its modal loop runs (for
// dialogs an interface creates itself); the dialog is closed afterwards if
// the script left it open.
template <class T>
struct OnNextDialog : vemotest::OnNextModal {
  explicit OnNextDialog(std::function<void(T*)> script)
      : OnNextModal(vemotest::As<T>([script](T* d) {
          Settle(d);
          script(d);
        })) {}
};

wxButton* Button(wxWindow* dlg, int id) { return wxDynamicCast(dlg->FindWindow(id), wxButton); }

TEST(CanCfgDlg, ANewInterfaceAddsRangesByTypingAndClicking) {
  CanIface iface;
  CanCfgDlg dlg(nullptr, &iface.baudIndex, &iface.net, &iface.ext29, &iface.ranges, &iface.bus);
  dlg.SetSize(CanCfgDlg::kWidth, CanCfgDlg::kHeight);
  const int rc = RunSettled(&dlg, [&] {
    EXPECT_EQ("Can settings", dlg.GetTitle());
    EXPECT_EQ("1000", dlg.baudCombo->GetValue());
    EXPECT_EQ("CAN 0", dlg.netCombo->GetValue());
    EXPECT_FALSE(dlg.ext29Box->GetValue());
    EXPECT_EQ(0u, dlg.rangeList->GetCount());
    struct Case {
      const char* lower;
      const char* higher;
      const char* added;  // null: refused
    } cases[] = {
        {"0x100", "0x1FF", "0x100 -> 0x1ff"},
        {"256", "511", "0x100 -> 0x1ff"},
        {"5", "5", "0x5 -> 0x5"},
        {"  0x10", "  0x20", "0x10 -> 0x20"},  // leading blanks
        {"0", "0X10", "0x0 -> 0x0"},           // upper-case X: the decimal 0
        {"0x1", "0x800", nullptr},
        {"1", "2048", nullptr},
        {"0x10", "0x0F", nullptr},
        {"-1", "5", nullptr},
        {"", "5", nullptr},
        {"1", "abc", nullptr},
    };
    for (const Case& k : cases) {
      const unsigned before = dlg.rangeList->GetCount();
      Type(dlg.lowerText, k.lower);
      Type(dlg.higherText, k.higher);
      EXPECT_EQ(wxString(k.higher), dlg.higherText->GetValue());
      Click(Button(&dlg, CanCfgDlg::ID_ADD));
      if (k.added != nullptr) {
        ASSERT_EQ(before + 1, dlg.rangeList->GetCount()) << k.lower << " " << k.higher;
        EXPECT_EQ(k.added, dlg.rangeList->GetString(before));
      } else {
        EXPECT_EQ(before, dlg.rangeList->GetCount()) << k.lower << " " << k.higher;
      }
    }
    vemotest::MaybeScreenshot(&dlg, "can_settings");
    // "Del" without a selection does nothing; with one it removes it.
    Click(Button(&dlg, CanCfgDlg::ID_DEL));
    EXPECT_EQ(5u, dlg.rangeList->GetCount());
    dlg.rangeList->SetSelection(1);
    Click(Button(&dlg, CanCfgDlg::ID_DEL));
    EXPECT_EQ(4u, dlg.rangeList->GetCount());
    Click(dlg.ext29Box);
    EXPECT_TRUE(dlg.ext29Box->GetValue());
    dlg.baudCombo->SetSelection(6);
    dlg.netCombo->SetSelection(2);
    Click(Button(&dlg, CanCfgDlg::ID_OK));
  });
  EXPECT_EQ(1, rc);
  EXPECT_EQ("Device 2, Baudrate 500, ID len 1, 0x100 -> 0x1ff, 0x5 -> 0x5, 0x10 -> 0x20, 0x0 -> 0x0",
            iface.GetConfig());
}

TEST(CanCfgDlg, TheCloseBoxKeepsEverythingAndUnlistedIndicesSurviveOk) {
  CanIface iface;
  iface.SetConfig("Device 7, Baudrate 250, ID len 0, Bus user:x, 0x1 -> 0x2");
  // Configure runs its own dialog: find it once it is up.
  {
    OnNextDialog<CanCfgDlg> hook([](CanCfgDlg* dlg) {
      EXPECT_TRUE(vemotest::AtLeast(dlg->GetSize(), wxSize(CanCfgDlg::kWidth, CanCfgDlg::kHeight)));
      // Every control shows its whole content.
      EXPECT_LE(dlg->ext29Box->GetPosition().x + dlg->ext29Box->GetBestSize().x, dlg->GetClientSize().x);
      EXPECT_EQ("", dlg->netCombo->GetValue());  // net 7 has no entry
      EXPECT_EQ("user:x", dlg->busCombo->GetValue());  // a stored bus shows as it stands
      Type(dlg->lowerText, "1");
      Type(dlg->higherText, "3");
      Click(Button(dlg, CanCfgDlg::ID_ADD));
      EXPECT_EQ(2u, dlg->rangeList->GetCount());
      vemotest::CloseBox(dlg);
    });
    EXPECT_EQ(0, iface.Configure(nullptr));
    EXPECT_EQ("Device 7, Baudrate 250, ID len 0, Bus user:x, 0x1 -> 0x2", iface.GetConfig());
  }
  CanCfgDlg dlg(nullptr, &iface.baudIndex, &iface.net, &iface.ext29, &iface.ranges, &iface.bus);
  dlg.SetSize(CanCfgDlg::kWidth, CanCfgDlg::kHeight);
  EXPECT_EQ(1, RunSettled(&dlg, [&] { Click(Button(&dlg, CanCfgDlg::ID_OK)); }));
  EXPECT_EQ(7, iface.net);  // kept, not -1
  EXPECT_EQ("Device 7, Baudrate 250, ID len 0, Bus user:x, 0x1 -> 0x2", iface.GetConfig());
}

// Where the net lives is chosen from a list (there may be no CAN adapter on
// this system at all); the choice goes into the stored config text.
TEST(CanCfgDlg, TheBusIsChosenFromTheDefaultTheCanDevicesAndTheUserSpaceBus) {
  vemotest::FakeNet net;
  CanIface iface;
  struct Step {
    const char* shown;   // the choice the dialog opens with
    const char* chosen;  // the one the user picks
    const char* config;  // the config text after OK
  } steps[] = {
      {"can<net>", "user-space bus", "Device 0, Baudrate 1000, ID len 0, Bus user"},
      {"user-space bus", "vcan3", "Device 0, Baudrate 1000, ID len 0, Bus vcan3"},
      {"vcan3", "can<net>", "Device 0, Baudrate 1000, ID len 0"},
  };
  for (const Step& step : steps) {
    OnNextDialog<CanCfgDlg> hook([&](CanCfgDlg* dlg) {
      wxArrayString labels;
      for (unsigned i = 0; i < dlg->busCombo->GetCount(); ++i) labels.Add(dlg->busCombo->GetString(i));
      EXPECT_EQ((std::vector<wxString>{"can<net>", "can0", "vcan3", "user-space bus"}),
                std::vector<wxString>(labels.begin(), labels.end()));
      EXPECT_EQ(step.shown, dlg->busCombo->GetValue());
      if (std::string(step.chosen) == "user-space bus") {
        Pump(300);  // let the dialog paint before it is grabbed
        vemotest::MaybeScreenshot(dlg, "can_settings_bus");
      }
      dlg->busCombo->SetSelection(labels.Index(step.chosen));
      Click(Button(dlg, CanCfgDlg::ID_OK));
    });
    EXPECT_EQ(1, iface.Configure(nullptr));
    EXPECT_EQ(step.config, iface.GetConfig());
  }
}

struct Places {
  int32_t filterPos = -7, filterLen = 0;
  uint32_t filterMask = 0, filterValue = 0;
  int32_t varPos = 0;
  uint32_t varMask = 0;
  int32_t varType = 0;
  bool operator==(const Places& o) const {
    return filterPos == o.filterPos && filterLen == o.filterLen && filterMask == o.filterMask &&
           filterValue == o.filterValue && varPos == o.varPos && varMask == o.varMask && varType == o.varType;
  }
};

// Runs the add-variable dialog on `p`; `script` fills it in, then OK.
void RunAvd(Places* p, const std::function<void(CanAVD&)>& script, vemotest::MessageBoxCatcher* boxes = nullptr) {
  CanAVD dlg(nullptr, &p->filterPos, &p->filterLen, &p->filterMask, &p->filterValue, &p->varPos, &p->varMask,
             &p->varType);
  EXPECT_EQ(0, RunSettled(&dlg, [&] {
    script(dlg);
    Click(Button(&dlg, CanAVD::ID_OK));
    if (dlg.IsModal()) {
      EXPECT_NE(nullptr, boxes) << "the dialog stayed open without a message";
      Click(Button(&dlg, CanAVD::ID_CANCEL));
    }
  }));
}

TEST(CanAVD, ByteRulesFromTypedFilterValues) {
  {
    Places p;
    RunAvd(&p, [](CanAVD& d) {
      EXPECT_EQ("Can AVD", d.GetTitle());
      EXPECT_TRUE(vemotest::AtLeast(d.GetSize(), wxSize(665, 200)));
      Type(d.filterText[0], "23");
      Type(d.filterText[1], "1");
      vemotest::MaybeScreenshot(&d, "can_avd");
    });
    EXPECT_EQ(0, p.filterPos);
    EXPECT_EQ(2, p.filterLen);
    EXPECT_EQ(0xFFFFu, p.filterMask);
    EXPECT_EQ(0x123u, p.filterValue);
  }
  {
    Places p;
    RunAvd(&p, [](CanAVD& d) { Type(d.ext29Text, "1"); });
    EXPECT_EQ(3, p.filterPos);
    EXPECT_EQ(1, p.filterLen);
    EXPECT_EQ(0x80u, p.filterMask);
    EXPECT_EQ(0x80u, p.filterValue);
  }
  {
    // Typed values are kept to their byte; header byte 3 to its identifier bits.
    Places p;
    RunAvd(&p, [](CanAVD& d) {
      Type(d.filterText[2], "0x1FF");
      Type(d.filterText[3], "0xFF");
      Type(d.rtrText, "0");
    });
    EXPECT_EQ(2, p.filterPos);
    EXPECT_EQ(2, p.filterLen);
    EXPECT_EQ(0x7FFFu, p.filterMask);
    EXPECT_EQ(0x3FFFu, p.filterValue);
  }
}

TEST(CanAVD, TooWideAFilterOrVariableIsRefusedWithAMessage) {
  for (auto fill : std::vector<std::function<void(CanAVD&)>>{
           [](CanAVD& d) { Type(d.filterText[4], "1"); Type(d.filterText[8], "2"); },
           [](CanAVD& d) { Type(d.filterText[0], "1"); Type(d.filterText[4], "2"); }}) {
    vemotest::MessageBoxCatcher boxes;
    Places p;
    const Places before = p;
    RunAvd(&p, fill, &boxes);
    ASSERT_EQ(1u, boxes.messages.size());
    EXPECT_EQ("Filter can't be fully implemented", boxes.messages[0]);
    EXPECT_EQ("Error", boxes.captions[0]);
    EXPECT_TRUE(p == before);
  }
  vemotest::MessageBoxCatcher boxes;
  Places p;
  p.varType = 3;
  RunAvd(&p, [](CanAVD& d) {
    Type(d.filterText[0], "5");
    for (int b = 4; b <= 8; ++b) Click(d.graphBox[b]);
  }, &boxes);
  ASSERT_EQ(1u, boxes.messages.size());
  EXPECT_EQ("Variable can't be more than 4 bytes", boxes.messages[0]);
  EXPECT_EQ(1, p.filterLen);  // the byte rule was written before
  EXPECT_EQ(3, p.varType);    // the variable was not
}

TEST(CanAVD, VariablesFromTickedBytes) {
  struct Case {
    std::vector<int> ticked;
    const char* sign;
    const char* order;
    int32_t pos;
    uint32_t mask;
    int32_t type;
  } cases[] = {
      {{4, 5}, "Signed", "Little endian", 4, 0xFFFF, 7},
      {{4, 5}, "Unsigned", "Big endian", 4, 0xFFFF, 2},
      {{6}, "Signed", "Big endian", 6, 0xFF, 1},
      {{4, 7}, "Unsigned", "Little endian", 4, 0xFF0000FF, 8},
      // Big-endian: the first byte is the most significant one.
      {{4, 6}, "Unsigned", "Big endian", 4, 0xFF00FF00, 4},
      {{4, 6}, "Signed", "Little endian", 4, 0x00FF00FF, 9},
      {{0, 1}, "Signed", "Big endian", 0, 0xFFFF, 3},
  };
  for (const Case& k : cases) {
    Places p;
    RunAvd(&p, [&](CanAVD& d) {
      for (int b : k.ticked) Click(d.graphBox[b]);
      d.signedness->SetValue(k.sign);
      d.byteOrder->SetValue(k.order);
    });
    EXPECT_EQ(k.pos, p.varPos) << k.ticked.size();
    EXPECT_EQ(k.mask, p.varMask) << std::hex << k.mask;
    EXPECT_EQ(k.type, p.varType) << k.type;
    EXPECT_EQ(0, p.filterLen);
  }
}

TEST(CanAVD, OpensWithThePlacesAndCancelChangesNothing) {
  Places p;
  p.filterPos = 2;
  p.filterLen = 2;
  p.filterMask = 0xC0FF;
  p.filterValue = 0x8012;
  p.varPos = 4;
  p.varMask = 0xFF00;  // big-endian U16 holding only its first byte
  p.varType = 2;
  const Places before = p;
  CanAVD dlg(nullptr, &p.filterPos, &p.filterLen, &p.filterMask, &p.filterValue, &p.varPos, &p.varMask, &p.varType);
  EXPECT_EQ(0, RunSettled(&dlg, [&] {
    EXPECT_EQ("0x12", dlg.filterText[2]->GetValue());
    EXPECT_EQ("", dlg.filterText[3]->GetValue());
    EXPECT_EQ("0", dlg.rtrText->GetValue());
    EXPECT_EQ("1", dlg.ext29Text->GetValue());
    EXPECT_TRUE(dlg.graphBox[4]->GetValue());
    EXPECT_FALSE(dlg.graphBox[5]->GetValue());
    EXPECT_EQ("Big endian", dlg.byteOrder->GetValue());
    EXPECT_EQ("Unsigned", dlg.signedness->GetValue());
    Type(dlg.filterText[0], "7");
    Click(Button(&dlg, CanAVD::ID_CANCEL));
  }));
  EXPECT_TRUE(p == before);
  // The interface's own entry point, closed with the close box.
  CanIface iface;
  OnNextDialog<CanAVD> hook([](CanAVD* d) {
    Click(d->graphBox[4]);
    vemotest::CloseBox(d);
  });
  iface.ShowAVD(nullptr, &p.filterPos, &p.filterLen, &p.filterMask, &p.filterValue, &p.varPos, &p.varMask, &p.varType);
  EXPECT_TRUE(p == before);
}

TEST(QelCanCfgDlg, ShowsTheSettingsAndWritesThemBackAtOk) {
  QelCanIface q;
  QelCanCfgDlg dlg(nullptr, &q.baudIndex, &q.device, &q.idLen, &q.base);
  dlg.SetSize(220, 220);
  EXPECT_EQ(1, RunSettled(&dlg, [&] {
    EXPECT_EQ("Can settings", dlg.GetTitle());
    EXPECT_EQ("100", dlg.baudCombo->GetValue());
    EXPECT_EQ("11", dlg.idLenCombo->GetValue());
    EXPECT_EQ("CAN 0", dlg.deviceCombo->GetValue());
    EXPECT_EQ("0x0", dlg.baseText->GetValue());
    Type(dlg.baseText, "ce00");
    dlg.baudCombo->SetSelection(4);
    dlg.deviceCombo->SetSelection(2);
    vemotest::MaybeScreenshot(&dlg, "qel_settings");
    Click(Button(&dlg, QelCanCfgDlg::ID_OK));
  }));
  EXPECT_EQ("Device 2, Base 0xce00, Baudrate 4, ID len 11", q.GetConfig());

  for (const char* text : {"0xce20", "zz"}) {
    QelCanCfgDlg again(nullptr, &q.baudIndex, &q.device, &q.idLen, &q.base);
    EXPECT_EQ(1, RunSettled(&again, [&] {
      Type(again.baseText, text);
      Click(Button(&again, QelCanCfgDlg::ID_OK));
    }));
    EXPECT_EQ(0xCE20, q.base) << text;  // a text without a number keeps the base
  }

  q.idLen = 29;
  OnNextDialog<QelCanCfgDlg> hook([](QelCanCfgDlg* d) {
    EXPECT_TRUE(vemotest::AtLeast(d->GetSize(), wxSize(220, 220)));
    Type(d->baseText, "300");
    vemotest::CloseBox(d);
  });
  EXPECT_EQ(0, q.Configure(nullptr));
  EXPECT_EQ("Device 2, Base 0xce20, Baudrate 4, ID len 29", q.GetConfig());
}

}  // namespace
