#pragma once
// TriggerDialog ("Trigger"): edits a Trigger record: the trigger variable
// (chosen among the graph's variables), the level, the pre-trigger time, the
// edge ("Rising", "Falling", "Both") and the "Activate" switch. GUI thread
// only.
#include <wx/arrstr.h>
#include "gui/fixed_layout.h"

struct Trigger;
class VarsArr;
class wxButton;
class wxCheckBox;
class wxComboBox;
class wxRadioBox;
class wxSpinCtrl;

class TriggerDialog : public FixedLayoutDialog {
 public:
  static constexpr int kLevelMax = 16777215;  // the level spin runs -kLevelMax..kLevelMax

  explicit TriggerDialog(wxWindow* parent);

  // Fills the dialog from `trigger` with `variableNames` (the graph's
  // variables, in the graph's order) in the choice, shows it modally and
  // writes the controls back into `trigger` however the dialog was closed.
  // `variable` comes back as -1 when nothing is chosen (no variables, or an
  // index outside the list left unchanged by the user).
  void Edit(Trigger* trigger, const wxArrayString& variableNames);
  // The same with the graph's variables; the list is taken by value and
  // emptied when the call ends (it never owns the variables).
  void Edit(Trigger* trigger, VarsArr variables);

  // The edge choice for a record: 2 "Both", 1 "Falling", else 0 "Rising"
  // (also when neither slope is set).
  static int EdgeChoice(const Trigger& t);

  // The controls, for tests that drive the dialog.
  wxComboBox* variableCombo;
  wxSpinCtrl* levelSpin;
  wxSpinCtrl* positionSpin;
  wxRadioBox* edgeBox;
  wxCheckBox* activateBox;
  wxButton* okButton;

 private:
  void OnOk(wxCommandEvent& event);

  wxDECLARE_CLASS(TriggerDialog);
  wxDECLARE_EVENT_TABLE();
};
