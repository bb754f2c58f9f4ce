// The graph settings dialogs driven as a user would: typing into their spin
// fields, clicking OK, "Autoset" or "Enable", or leaving through the close
// box; then the result fields the caller reads.
#include "display/graph/graph_dialogs.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include "tests/support/gui_util.h"

namespace {

using vemotest::ClickButton;
using vemotest::ClickOn;
using vemotest::CloseBox;
using vemotest::MessageBoxCatcher;
using vemotest::Pump;
using vemotest::RunModal;

// The layout test pins both ids to the buttons, so the ClickButton calls further down may rely on
// them.
constexpr int kOk = 6000;
// Shared by two dialogs: the Autoset button of YScaleDialog and the enable box of LimitsDialog.
constexpr int kSecond = 6001;

wxString LabelAt(wxWindow* panel, wxPoint pos) {
  for (wxWindow* w : panel->GetChildren())
    if (auto* t = dynamic_cast<wxStaticText*>(w); t != nullptr && t->GetPosition() == pos) return t->GetLabel();
  return "<none>";
}

// ------------------------------------------------------------ layout

TEST(GraphDialogs, TitlesPositionsAndClassNames) {
  BufDialog buf(nullptr, 1000, "XY points buffer size");
  EXPECT_EQ(buf.GetTitle(), "Buffer size");
  EXPECT_EQ(buf.GetSize(), wxSize(220, 170));
  EXPECT_EQ(LabelAt(buf.panel, wxPoint(20, 10)), "XY points buffer size");
  EXPECT_EQ(buf.spin->GetPosition(), wxPoint(70, 35));
  EXPECT_EQ(buf.spin->GetMin(), 5);
  EXPECT_EQ(buf.spin->GetMax(), 16777215);
  EXPECT_EQ(buf.okButton->GetId(), kOk);
  EXPECT_EQ(buf.okButton->GetPosition(), wxPoint(70, 90));
  // GetClassName returns wxChar text, hence the wide literal. The name comes from the wxWidgets
  // class info, so a dialog without its own would report its base class here.
  EXPECT_STREQ(buf.GetClassInfo()->GetClassName(), L"BufDialog");
  // Caption only: no close box, no system menu.
  EXPECT_FALSE(buf.HasFlag(wxCLOSE_BOX));
  EXPECT_FALSE(buf.HasFlag(wxSYSTEM_MENU));
  EXPECT_TRUE(buf.HasFlag(wxCAPTION));

  PtSzDialog pt(nullptr, 2, "XY points min size");
  EXPECT_EQ(pt.GetTitle(), "Min point size");
  EXPECT_TRUE(pt.HasFlag(wxCLOSE_BOX));
  EXPECT_STREQ(pt.GetClassInfo()->GetClassName(), L"PtSzDialog");
  EXPECT_EQ(pt.spin->GetMax(), 6);

  RefreshDialog rf(nullptr, 10);
  EXPECT_EQ(rf.GetTitle(), "Refresh rate");
  EXPECT_EQ(LabelAt(rf.panel, wxPoint(55, 10)), "Draw FPS");
  EXPECT_STREQ(rf.GetClassInfo()->GetClassName(), L"RefreshDialog");

  // The order is max, min, then the max and min that Autoset proposes.
  YScaleDialog ys(nullptr, 100, -100, 50, -50);
  EXPECT_EQ(ys.GetTitle(), "Y scale");
  EXPECT_EQ(ys.GetSize(), wxSize(255, 170));
  EXPECT_EQ(LabelAt(ys.panel, wxPoint(145, 10)), "Y scale max value");
  EXPECT_EQ(LabelAt(ys.panel, wxPoint(15, 10)), "Y scale min value");
  EXPECT_EQ(ys.maxSpin->GetPosition(), wxPoint(147, 35));
  EXPECT_EQ(ys.minSpin->GetPosition(), wxPoint(17, 35));
  EXPECT_EQ(ys.autosetButton->GetId(), kSecond);
  EXPECT_EQ(ys.autosetButton->GetLabel(), "Autoset");
  EXPECT_EQ(ys.okButton->GetPosition(), wxPoint(120, 90));
  EXPECT_EQ(ys.okButton->GetSize(), wxSize(110, 23));
  EXPECT_STREQ(ys.GetClassInfo()->GetClassName(), L"YScaleDialog");

  // The order is enabled, max, min.
  LimitsDialog lim(nullptr, true, 10, -10);
  EXPECT_EQ(lim.GetTitle(), "Limits");
  EXPECT_EQ(lim.GetSize(), wxSize(230, 180));
  EXPECT_EQ(LabelAt(lim.panel, wxPoint(45, 10)), "Min");
  EXPECT_EQ(LabelAt(lim.panel, wxPoint(145, 10)), "Max");
  EXPECT_EQ(lim.maxSpin->GetPosition(), wxPoint(120, 35));
  EXPECT_EQ(lim.minSpin->GetPosition(), wxPoint(20, 35));
  EXPECT_EQ(lim.enableBox->GetId(), kSecond);
  EXPECT_EQ(lim.enableBox->GetPosition(), wxPoint(90, 75));
  EXPECT_EQ(lim.okButton->GetPosition(), wxPoint(75, 110));
  EXPECT_STREQ(lim.GetClassInfo()->GetClassName(), L"LimitsDialog");
}

// ------------------------------------------------------------ BufDialog family

struct SpinCase {
  const char* name;
  int initial;
  // A null pointer leaves the spin field untouched. Only the BufDialog loop checks for it; the
  // PtSz and Refresh loops pass the text straight on, so their rows need one.
  const char* typed;
  bool ok;        // OK, else the close box
  int expected;   // the result field afterwards
};

TEST(GraphDialogs, BufDialogTypedValueTakenOnOkOnly) {
  const SpinCase cases[] = {
      {"typed", 1000, "250000", true, 250000},
      {"below range clamps", 1000, "3", true, 5},
      {"above range clamps", 1000, "99999999", true, 16777215},
      {"initial below range", 2, nullptr, true, 5},
  };
  // This loop presses OK for every row and doesn't look at `ok`. In the last row nothing is typed:
  // the result is 2 before the modal loop and 5 after OK, because the field's lower bound has been
  // applied.
  for (const SpinCase& c : cases) {
    BufDialog dlg(nullptr, c.initial, "Sniffer buffer size");
    EXPECT_EQ(dlg.result, c.initial) << c.name;  // before the modal loop: the given value
    RunModal(&dlg, [&] {
      if (c.typed != nullptr) vemotest::TypeIntoSpin(dlg.spin, c.typed);
      vemotest::MaybeScreenshot(&dlg, "BufDialog");
      ClickOn(dlg.okButton);
    });
    EXPECT_EQ(dlg.result, c.expected) << c.name;
  }
}

TEST(GraphDialogs, BufDialogLeftWithoutOkKeepsTheGivenValue) {
  BufDialog dlg(nullptr, 1234, "Rolling history buffer size (uS)");
  RunModal(&dlg, [&] {
    vemotest::TypeIntoSpin(dlg.spin, "777");
    CloseBox(&dlg);  // there is no close box, but Escape or the window manager still close it
  });
  // 777 lies inside the field's range, so 1234 shows that the typed value was dropped, not
  // clamped.
  EXPECT_EQ(dlg.result, 1234);
}

TEST(GraphDialogs, PtSzAndRefreshClampAndCloseBox) {
  // The range is 1 to 6, so 0 becomes 1 and 7 becomes 6. The close box row types a valid 5, so
  // that keeping 3 can only come from leaving without OK.
  const SpinCase pt[] = {
      {"typed", 1, "4", true, 4},
      {"zero clamps", 3, "0", true, 1},
      {"seven clamps", 3, "7", true, 6},
      {"close box", 3, "5", false, 3},
  };
  for (const SpinCase& c : pt) {
    PtSzDialog dlg(nullptr, c.initial, "XY points min size");
    RunModal(&dlg, [&] {
      vemotest::TypeIntoSpin(dlg.spin, c.typed);
      if (c.ok) ClickButton(&dlg, kOk);
      else CloseBox(&dlg);
    });
    EXPECT_EQ(dlg.result, c.expected) << "PtSz " << c.name;
  }
  const SpinCase rf[] = {
      {"typed", 10, "20", true, 20},
      {"zero clamps", 10, "0", true, 1},
      {"26 clamps", 10, "26", true, 25},
      {"close box", 10, "5", false, 10},
  };
  // The same steps as above with a range of 1 to 25, but this dialog hands its value back in `fps`
  // instead of `result`.
  for (const SpinCase& c : rf) {
    RefreshDialog dlg(nullptr, c.initial);
    RunModal(&dlg, [&] {
      vemotest::TypeIntoSpin(dlg.spin, c.typed);
      if (c.ok) ClickButton(&dlg, kOk);
      else CloseBox(&dlg);
    });
    EXPECT_EQ(dlg.fps, c.expected) << "Refresh " << c.name;
  }
}

// ------------------------------------------------------------ YScaleDialog

TEST(GraphDialogs, YScaleEqualEndsWidenOnOk) {
  YScaleDialog dlg(nullptr, 100, 0, 0, 0);
  RunModal(&dlg, [&] {
    vemotest::TypeIntoSpin(dlg.maxSpin, "10");
    vemotest::TypeIntoSpin(dlg.minSpin, "10");
    ClickButton(&dlg, kOk);
  });
  // Equal ends are accepted and the upper one is moved up by one: 10 and 10 give 11 and 10.
  EXPECT_EQ(dlg.max, 11);
  EXPECT_EQ(dlg.min, 10);
}

TEST(GraphDialogs, YScaleReversedEndsRefusedAndDialogStaysOpen) {
  YScaleDialog dlg(nullptr, 100, 0, 0, 0);
  // Has to exist before the first refused OK, since it collects the text and caption of the
  // message box.
  MessageBoxCatcher boxes;
  bool stillOpen = false;
  RunModal(&dlg, [&] {
    vemotest::TypeIntoSpin(dlg.maxSpin, "5");
    vemotest::TypeIntoSpin(dlg.minSpin, "7");
    ClickButton(&dlg, kOk);
    // Noted inside the lambda, because the dialog is no longer modal once RunModal has returned.
    stillOpen = dlg.IsModal();
    // Mended by the user, then OK again.
    vemotest::TypeIntoSpin(dlg.maxSpin, "-3");
    // Until this line is done the fields hold max -3 and min 7, still reversed. The single message
    // expected below shows that the ends are compared on OK, not while typing.
    vemotest::TypeIntoSpin(dlg.minSpin, "-8");
    ClickButton(&dlg, kOk);
  });
  EXPECT_TRUE(stillOpen);
  ASSERT_EQ(boxes.messages.size(), 1u);
  EXPECT_EQ(boxes.messages[0], "Max must be greather than min!");
  EXPECT_EQ(boxes.captions[0], "Error");
  EXPECT_EQ(dlg.max, -3);
  EXPECT_EQ(dlg.min, -8);
}

TEST(GraphDialogs, YScaleAutosetThenCloseBoxReturnsTheProposal) {
  YScaleDialog dlg(nullptr, 100, 0, 55, -22);
  RunModal(&dlg, [&] {
    ClickOn(dlg.autosetButton);
    vemotest::MaybeScreenshot(&dlg, "YScaleDialog");
    EXPECT_EQ(dlg.maxSpin->GetValue(), 55);
    EXPECT_EQ(dlg.minSpin->GetValue(), -22);
    CloseBox(&dlg);
  });
  // Autoset has already stored its proposal in the result fields, so leaving by the close box
  // keeps 55 and -22 rather than the 100 and 0 given at first.
  EXPECT_EQ(dlg.max, 55);
  EXPECT_EQ(dlg.min, -22);
}

TEST(GraphDialogs, YScaleCloseBoxWithoutAutosetKeepsTheGivenRange) {
  YScaleDialog dlg(nullptr, 100, -4, 55, -22);
  RunModal(&dlg, [&] {
    vemotest::TypeIntoSpin(dlg.maxSpin, "300");
    CloseBox(&dlg);
  });
  // Without Autoset neither the typed 300 nor the unused proposal of 55 and -22 reaches the
  // result.
  EXPECT_EQ(dlg.max, 100);
  EXPECT_EQ(dlg.min, -4);
}

TEST(GraphDialogs, YScaleAutosetNeverHandsBackAnEmptyRange) {
  // A flat 7 and 7 gets its max raised to 8. Two ends of 2000000 are both clamped to 1048575,
  // where max has no room to rise, so min drops to 1048574 instead. Reversed ends of -10 and 10
  // are swapped.
  struct Case {
    const char* name;
    int autoMax, autoMin, max, min;
  } cases[] = {
      {"flat signal", 7, 7, 8, 7},
      {"flat at the top of the range", 2000000, 2000000, 1048575, 1048574},
      {"beyond the range", 5000000, -5000000, 1048575, -1048575},
      {"reversed", -10, 10, 10, -10},
  };
  for (const Case& c : cases) {
    YScaleDialog dlg(nullptr, 100, 0, c.autoMax, c.autoMin);
    RunModal(&dlg, [&] {
      ClickButton(&dlg, kSecond);
      CloseBox(&dlg);
    });
    EXPECT_EQ(dlg.max, c.max) << c.name;
    EXPECT_EQ(dlg.min, c.min) << c.name;
    EXPECT_GT(dlg.max, dlg.min) << c.name;
  }
}

// ------------------------------------------------------------ LimitsDialog

TEST(GraphDialogs, LimitsEnableSwitchAndEqualLimits) {
  LimitsDialog dlg(nullptr, false, 50, -50);
  // Both are recorded while the dialog is open and checked after it has closed.
  bool disabledAtFirst = false, enabledAfterCheck = false;
  RunModal(&dlg, [&] {
    disabledAtFirst = !dlg.maxSpin->IsEnabled() && !dlg.minSpin->IsEnabled();
    ClickOn(dlg.enableBox, wxPoint(8, 8));
    enabledAfterCheck = dlg.enableBox->GetValue() && dlg.maxSpin->IsEnabled() && dlg.minSpin->IsEnabled();
    vemotest::TypeIntoSpin(dlg.maxSpin, "3");
    vemotest::TypeIntoSpin(dlg.minSpin, "3");
    vemotest::MaybeScreenshot(&dlg, "LimitsDialog");
    ClickOn(dlg.okButton);
  });
  EXPECT_TRUE(disabledAtFirst);
  EXPECT_TRUE(enabledAfterCheck);
  EXPECT_EQ(dlg.enabled, 1);
  // Equal limits are taken as they are, unlike the equal ends of YScaleDialog, which are widened.
  EXPECT_EQ(dlg.max, 3);
  EXPECT_EQ(dlg.min, 3);
}

TEST(GraphDialogs, LimitsReversedRefusedEvenWhenSwitchedOff) {
  LimitsDialog dlg(nullptr, true, 50, -50);
  MessageBoxCatcher boxes;
  RunModal(&dlg, [&] {
    vemotest::TypeIntoSpin(dlg.maxSpin, "1");
    vemotest::TypeIntoSpin(dlg.minSpin, "2");
    ClickOn(dlg.enableBox, wxPoint(8, 8));  // switched off
    ClickButton(&dlg, kOk);
    EXPECT_TRUE(dlg.IsModal());
    // The refused OK left the dialog open, so the close box is what ends the modal loop.
    CloseBox(&dlg);
  });
  ASSERT_EQ(boxes.messages.size(), 1u);
  EXPECT_EQ(boxes.messages[0], "max must be >= min");
  EXPECT_EQ(boxes.captions[0], "Error");
  // Nothing was taken.
  EXPECT_EQ(dlg.enabled, 1);
  // The box was unticked before the refused OK, yet `enabled` is still 1: a refusal stores none of
  // the three fields.
  EXPECT_EQ(dlg.max, 50);
  EXPECT_EQ(dlg.min, -50);
}

TEST(GraphDialogs, LimitsSwitchedOffAndClampedOnOk) {
  LimitsDialog dlg(nullptr, true, 50, -50);
  RunModal(&dlg, [&] {
    vemotest::TypeIntoSpin(dlg.maxSpin, "70000");
    vemotest::TypeIntoSpin(dlg.minSpin, "-70000");
    // Switched off only after typing, as the spin fields are disabled while the box is unticked.
    ClickOn(dlg.enableBox, wxPoint(8, 8));
    ClickButton(&dlg, kOk);
  });
  EXPECT_EQ(dlg.enabled, 0);
  // Limits are clamped to 65535 either way and stored even though the switch is off.
  EXPECT_EQ(dlg.max, 65535);
  EXPECT_EQ(dlg.min, -65535);
}

}  // namespace
