// The trigger dialog driven as a user would: choosing a variable and an edge
// with the mouse, typing the level and the time, ticking "Activate", then
// OK or the close box; and what the record holds afterwards.
#include "display/graph/trigger_dialog.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>
#include <wx/uiaction.h>

#include "display/graph/trigger.h"
#include "tests/support/gui_util.h"
#include "vars/variable.h"

namespace {

using vemotest::ClickButton;
using vemotest::ClickOn;
using vemotest::CloseBox;
using vemotest::Pump;

constexpr int kOk = 6000;

// Selects a choice of the read-only combo box as the toolkit does when the
// user picks it from the list.
void Choose(wxComboBox* combo, int index) {
  combo->SetSelection(index);
  wxCommandEvent ev(wxEVT_COMBOBOX, combo->GetId());
  ev.SetEventObject(combo);
  ev.SetInt(index);
  combo->ProcessWindowEvent(ev);
}

// Runs Edit with `script` driving the modal dialog.
void EditWith(TriggerDialog* dlg, Trigger* t, const wxArrayString& names, std::function<void()> script) {
  vemotest::OnNextModal hook([script](wxDialog*) { script(); });
  dlg->Edit(t, names);
}

wxArrayString Names(std::initializer_list<const char*> list) {
  wxArrayString a;
  for (const char* n : list) a.Add(n);
  return a;
}

TEST(TriggerDialog, LayoutAndFilledFromTheRecord) {
  TriggerDialog dlg(nullptr);
  EXPECT_EQ(dlg.GetTitle(), "Trigger");
  EXPECT_EQ(dlg.GetSize(), wxSize(600, 150));
  EXPECT_EQ(dlg.variableCombo->GetPosition(), wxPoint(20, 42));
  EXPECT_EQ(dlg.levelSpin->GetPosition(), wxPoint(150, 40));
  EXPECT_EQ(dlg.positionSpin->GetPosition(), wxPoint(250, 40));
  EXPECT_EQ(dlg.edgeBox->GetPosition(), wxPoint(350, 20));
  EXPECT_EQ(dlg.activateBox->GetPosition(), wxPoint(20, 85));
  EXPECT_EQ(dlg.okButton->GetPosition(), wxPoint(260, 85));
  EXPECT_EQ(dlg.okButton->GetId(), kOk);
  EXPECT_EQ(dlg.levelSpin->GetMin(), -16777215);
  EXPECT_EQ(dlg.levelSpin->GetMax(), 16777215);
  EXPECT_EQ(dlg.positionSpin->GetMin(), 0);
  EXPECT_EQ(dlg.positionSpin->GetMax(), 16777215);
  EXPECT_EQ(dlg.levelSpin->GetToolTipText(), "Sets Y Position of trigger in the graph");
  EXPECT_EQ(dlg.activateBox->GetToolTipText(), "Toggles a redraw trigger");
  EXPECT_EQ(dlg.edgeBox->GetString(2), "Both");

  Trigger t;
  t.value = -300;
  t.position = 2000;
  t.variable = 1;
  t.en = true;
  t.slope_falling = true;
  t.slope_rising = false;
  bool filled = false;
  EditWith(&dlg, &t, Names({"speed", "torque", "temp"}), [&] {
    filled = dlg.variableCombo->GetCount() == 3 && dlg.variableCombo->GetSelection() == 1 &&
             dlg.variableCombo->GetValue() == "torque" && dlg.levelSpin->GetValue() == -300 &&
             dlg.positionSpin->GetValue() == 2000 && dlg.edgeBox->GetSelection() == 1 && dlg.activateBox->GetValue();
    vemotest::MaybeScreenshot(&dlg, "TriggerDialog");
    ClickButton(&dlg, kOk);
  });
  EXPECT_TRUE(filled);
  // Unchanged controls give the same record back.
  EXPECT_EQ(t.value, -300);
  EXPECT_EQ(t.position, 2000);
  EXPECT_EQ(t.variable, 1);
  EXPECT_TRUE(t.en);
  EXPECT_TRUE(t.slope_falling);
  EXPECT_FALSE(t.slope_rising);
}

TEST(TriggerDialog, UserEditsTakenWithOkAndWithTheCloseBox) {
  for (bool viaOk : {true, false}) {
    TriggerDialog dlg(nullptr);
    Trigger t;
    EditWith(&dlg, &t, Names({"a", "b", "c"}), [&] {
      Choose(dlg.variableCombo, 2);
      vemotest::TypeIntoSpin(dlg.levelSpin, "-1500");
      vemotest::TypeIntoSpin(dlg.positionSpin, "40000");
      // "Both": the third button of the radio box's one row.
      ClickOn(dlg.edgeBox, wxPoint(152, 28));
      ClickOn(dlg.activateBox, wxPoint(6, 8));
      if (viaOk) ClickOn(dlg.okButton, wxPoint(20, 10));
      else CloseBox(&dlg);
    });
    // The controls are read back however the dialog was closed.
    EXPECT_EQ(t.variable, 2) << viaOk;
    EXPECT_EQ(t.value, -1500) << viaOk;
    EXPECT_EQ(t.position, 40000) << viaOk;
    EXPECT_TRUE(t.slope_falling) << viaOk;
    EXPECT_TRUE(t.slope_rising) << viaOk;
    EXPECT_TRUE(t.en) << viaOk;
  }
}

TEST(TriggerDialog, EdgeChoices) {
  const struct {
    bool falling, rising;
    int shown;
    int chosen;
    bool fallingAfter, risingAfter;
  } cases[] = {
      {false, false, 0, -1, false, true},  // neither: "Rising", and rising after OK
      {true, true, 2, -1, true, true},
      {true, false, 1, -1, true, false},
      {false, true, 0, 1, true, false},  // user picks "Falling"
  };
  for (const auto& c : cases) {
    TriggerDialog dlg(nullptr);
    Trigger t;
    t.slope_falling = c.falling;
    t.slope_rising = c.rising;
    int shown = -2;
    EditWith(&dlg, &t, Names({"v"}), [&] {
      shown = dlg.edgeBox->GetSelection();
      if (c.chosen >= 0) dlg.edgeBox->SetSelection(c.chosen);
      ClickButton(&dlg, kOk);
    });
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(t.slope_falling, c.fallingAfter);
    EXPECT_EQ(t.slope_rising, c.risingAfter);
  }
}

TEST(TriggerDialog, NoVariablesOrIndexOutsideTheListGivesMinusOne) {
  for (int index : {0, 5, -1}) {
    TriggerDialog dlg(nullptr);
    Trigger t;
    t.variable = index;
    const wxArrayString names = index == 0 ? wxArrayString() : Names({"a", "b"});
    bool emptyChoice = false;
    EditWith(&dlg, &t, names, [&] {
      emptyChoice = dlg.variableCombo->GetSelection() == wxNOT_FOUND;
      ClickButton(&dlg, kOk);
    });
    EXPECT_TRUE(emptyChoice) << index;
    EXPECT_EQ(t.variable, -1) << index;
  }
}

TEST(TriggerDialog, TypedValuesBeyondTheRangesAreClamped) {
  TriggerDialog dlg(nullptr);
  Trigger t;
  EditWith(&dlg, &t, Names({"a"}), [&] {
    vemotest::TypeIntoSpin(dlg.levelSpin, "-99999999");
    vemotest::TypeIntoSpin(dlg.positionSpin, "99999999");
    ClickButton(&dlg, kOk);
  });
  EXPECT_EQ(t.value, -16777215);
  EXPECT_EQ(t.position, 16777215);
  // A second Edit of the same dialog starts from the record again.
  t.value = 17;
  EditWith(&dlg, &t, Names({"a", "b"}), [&] {
    vemotest::TypeIntoSpin(dlg.positionSpin, "-5");
    CloseBox(&dlg);
  });
  EXPECT_EQ(t.value, 17);
  EXPECT_EQ(t.position, 0);
  EXPECT_EQ(dlg.variableCombo->GetCount(), 2u);
}

TEST(TriggerDialog, EditWithTheGraphsVariables) {
  Variable speed, torque;
  speed.name = "speed";
  torque.name = "torque";
  VarsArr vars;
  vars.Add(&speed);
  vars.Add(&torque);
  TriggerDialog dlg(nullptr);
  Trigger t;
  wxString shown;
  vemotest::OnNextModal hook([&](wxDialog*) {
    shown = dlg.variableCombo->GetString(0) + "," + dlg.variableCombo->GetString(1);
    Choose(dlg.variableCombo, 1);
    ClickButton(&dlg, kOk);
  });
  dlg.Edit(&t, vars);
  EXPECT_EQ(shown, "speed,torque");
  EXPECT_EQ(t.variable, 1);
  EXPECT_EQ(vars.GetCount(), 2);  // the caller's list is its own
}

}  // namespace
