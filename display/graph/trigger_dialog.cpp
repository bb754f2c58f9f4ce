/*
 * Builds a fixed-position dialog and uses its controls as the working copy of a trigger record.
 * The editing call loads the controls, blocks in a modal loop, then reads them all back, so the
 * record changes only after the dialog closes. The variable is passed as a list index in both
 * directions, so the names must be in the same order as the graph's variables.
 */
#include "display/graph/trigger_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "display/spin_field.h"
#include "display/graph/trigger.h"
#include "vars/variable.h"

namespace {
// Differs from wxID_OK, so the stock OK handling of wxDialog does not apply and the event table
// entry below has to close the dialog.
constexpr int ID_OK = 6000;

wxSpinCtrl* Spin(wxWindow* parent, int x, int min, int max, const wxString& tip) {
  wxSpinCtrl* spin = NewSpinField(parent, "0", wxPoint(x, 40), wxSize(70, 25), min, max, 0);
  spin->SetToolTip(tip);
  return spin;
}
}  // namespace

wxIMPLEMENT_CLASS(TriggerDialog, wxDialog);

wxBEGIN_EVENT_TABLE(TriggerDialog, wxDialog)
  EVT_BUTTON(ID_OK, TriggerDialog::OnOk)
wxEND_EVENT_TABLE()

TriggerDialog::TriggerDialog(wxWindow* parent)
    : FixedLayoutDialog(parent, wxID_ANY, "Trigger", wxDefaultPosition, wxSize(600, 150), wxDEFAULT_DIALOG_STYLE, "dialog") {
  // The child windows belong to the dialog, which destroys them with itself; the stored pointers
  // are never deleted here.
  new wxStaticText(this, wxID_ANY, "Variable:", wxPoint(20, 20), wxDefaultSize, 0, "staticText");
  new wxStaticText(this, wxID_ANY, "Value:", wxPoint(150, 20), wxDefaultSize, 0, "staticText");
  new wxStaticText(this, wxID_ANY, "Pos:", wxPoint(250, 20), wxDefaultSize, 0, "staticText");
  variableCombo = new wxComboBox(this, wxID_ANY, "", wxPoint(20, 42), wxSize(100, 20), 0, nullptr, wxCB_READONLY,
                                 wxDefaultValidator, "comboBox");
  levelSpin = Spin(this, 150, -kLevelMax, kLevelMax, "Sets Y Position of trigger in the graph");
  positionSpin = Spin(this, 250, 0, Trigger::kMaxPosition, "Sets X Position of trigger in the graph");
  // The order is fixed by the numbers EdgeChoice returns and Edit decodes: 0, 1, 2.
  const wxString edges[] = {"Rising", "Falling", "Both"};
  edgeBox = new wxRadioBox(this, wxID_ANY, "Edge", wxPoint(350, 20), wxSize(220, 45), 3, edges, 1,
                           wxRA_SPECIFY_ROWS, wxDefaultValidator, "radioBox");
  activateBox = new wxCheckBox(this, wxID_ANY, "Activate", wxPoint(20, 85), wxDefaultSize, 0, wxDefaultValidator,
                               "check");
  activateBox->SetToolTip("Toggles a redraw trigger");
  okButton = new wxButton(this, ID_OK, "OK", wxPoint(260, 85), wxSize(80, 25), 0, wxDefaultValidator, "button");
}

int TriggerDialog::EdgeChoice(const Trigger& t) {
  if (t.slope_falling && t.slope_rising) return 2;
  if (t.slope_falling) return 1;
  return 0;
}

void TriggerDialog::Edit(Trigger* trigger, const wxArrayString& variableNames) {
  // Without this, a second call would append after the old names and shift each index.
  variableCombo->Clear();
  for (const wxString& name : variableNames) variableCombo->Append(name);
  edgeBox->SetSelection(EdgeChoice(*trigger));
  positionSpin->SetValue(trigger->position);
  levelSpin->SetValue(trigger->value);
  // With three names, 2 is selected, while 3 or -1 leaves the choice empty.
  const bool inList = trigger->variable >= 0 && static_cast<size_t>(trigger->variable) < variableNames.size();
  variableCombo->SetSelection(inList ? trigger->variable : wxNOT_FOUND);
  activateBox->SetValue(trigger->en);

  ShowModal();  // the controls are taken back however the dialog was closed

  // A record with neither slope set was shown as 0, so it comes back with slope_rising true.
  const int edge = edgeBox->GetSelection();
  trigger->slope_falling = edge == 1 || edge == 2;
  trigger->slope_rising = edge == 0 || edge == 2;
  trigger->position = positionSpin->GetValue();
  trigger->en = activateBox->GetValue();
  trigger->variable = variableCombo->GetSelection();
  trigger->value = levelSpin->GetValue();
}

void TriggerDialog::Edit(Trigger* trigger, VarsArr variables) {
  wxArrayString names;
  for (int i = 0; i < variables.GetCount(); ++i) names.Add(variables.Item(i)->name);
  Edit(trigger, names);
  variables.Clear();
}

// Edit ignores the modal result, so the 0 carries no meaning.
void TriggerDialog::OnOk(wxCommandEvent&) { EndModal(0); }
