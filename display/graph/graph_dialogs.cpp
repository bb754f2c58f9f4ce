/*
 * Builds small modal dialogs from controls at fixed positions and hands the entered numbers back
 * through public fields. Each constructor copies the caller's values into those fields, then
 * creates a panel and puts the controls on it. Clicks reach the handlers through event tables
 * keyed by two control ids that the dialogs share. An OK handler reads the controls, checks their
 * order where there are two, writes the fields and only then ends the modal loop.
 */
#include "display/graph/graph_dialogs.h"
#include "display/spin_field.h"
#include "iface/gui/error_box.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include <algorithm>

namespace {
constexpr int ID_OK = 6000;
// One id can serve a button in one dialog and a check box in another because each dialog looks it
// up in its own event table.
constexpr int ID_SECOND = 6001;  // "Autoset" / "Enable"

// The panel and the controls on it are created with new and not deleted here: a wxWidgets parent
// window destroys its children.
wxPanel* MakePanel(wxDialog* dlg) {
  return new wxPanel(dlg, wxID_ANY, wxPoint(0, 0), wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
}

void Label(wxPanel* panel, const wxString& text, int x, int y) {
  new wxStaticText(panel, wxID_ANY, text, wxPoint(x, y), wxDefaultSize, 0, "staticText");
}

wxSpinCtrl* Spin(wxPanel* panel, const wxString& text, int x, int y, int min, int max, int value) {
  return NewSpinField(panel, text, wxPoint(x, y), wxSize(80, 25), min, max, value);
}

wxButton* Button(wxPanel* panel, int id, const wxString& label, int x, int y, wxSize size = wxDefaultSize) {
  return new wxButton(panel, id, label, wxPoint(x, y), size, 0, wxDefaultValidator, "button");
}

// The cast to unsigned comes before the widening, so a negative number wraps at 32 bits: -1 gives
// 4294967295 even where long has 64 bits.
wxString Unsigned(int v) { return wxString::Format("%lu", static_cast<unsigned long>(static_cast<unsigned>(v))); }
}  // namespace

// ---------------------------------------------------------------- BufDialog

wxIMPLEMENT_CLASS(BufDialog, wxDialog);

// Button clicks are command events, which travel up from the button through the panel to the
// dialog, so the table belongs to the dialog.
wxBEGIN_EVENT_TABLE(BufDialog, wxDialog)
  EVT_BUTTON(ID_OK, BufDialog::OnOk)
wxEND_EVENT_TABLE()

BufDialog::BufDialog(wxWindow* parent, int value, const wxString& label)
    // Caption only: this dialog has no close box.
    : BufDialog(parent, value, label, "Buffer size", wxCAPTION, kMin, kMax) {}

// The range is passed in because kMin and kMax named in this class would be BufDialog's own, also
// when a PtSzDialog is being built.
BufDialog::BufDialog(wxWindow* parent, int value, const wxString& label, const wxString& title, long style, int min,
                     int max)
    : FixedLayoutDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, style, "dialog"), result(value) {
  panel = MakePanel(this);
  SetSize(220, 170);
  Label(panel, label, 20, 10);
  spin = Spin(panel, Unsigned(value), 70, 35, min, max, value);
  okButton = Button(panel, ID_OK, "OK", 70, 90);
}

void BufDialog::OnOk(wxCommandEvent&) {
  result = spin->GetValue();
  EndModal(0);
}

// --------------------------------------------------------------- PtSzDialog

wxIMPLEMENT_CLASS(PtSzDialog, BufDialog);

// kMin and kMax are this class's 1 and 6 here, hiding the inherited 5 and 16777215. OK needs no
// table entry of its own, since the BufDialog table is inherited.
PtSzDialog::PtSzDialog(wxWindow* parent, int value, const wxString& label)
    : BufDialog(parent, value, label, "Min point size", wxDEFAULT_DIALOG_STYLE, kMin, kMax) {}

// ------------------------------------------------------------ RefreshDialog

wxIMPLEMENT_CLASS(RefreshDialog, wxDialog);

wxBEGIN_EVENT_TABLE(RefreshDialog, wxDialog)
  EVT_BUTTON(ID_OK, RefreshDialog::OnOk)
wxEND_EVENT_TABLE()

RefreshDialog::RefreshDialog(wxWindow* parent, int fpsValue)
    : FixedLayoutDialog(parent, wxID_ANY, "Refresh rate", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "dialog"),
      fps(fpsValue) {
  panel = MakePanel(this);
  SetSize(220, 170);
  Label(panel, "Draw FPS", 55, 10);
  spin = Spin(panel, Unsigned(fpsValue), 70, 35, kMin, kMax, fpsValue);
  okButton = Button(panel, ID_OK, "OK", 70, 90);
}

void RefreshDialog::OnOk(wxCommandEvent&) {
  fps = spin->GetValue();
  EndModal(0);
}

// ------------------------------------------------------------- YScaleDialog

wxIMPLEMENT_CLASS(YScaleDialog, wxDialog);

wxBEGIN_EVENT_TABLE(YScaleDialog, wxDialog)
  EVT_BUTTON(ID_OK, YScaleDialog::OnOk)
  EVT_BUTTON(ID_SECOND, YScaleDialog::OnAutoset)
wxEND_EVENT_TABLE()

YScaleDialog::YScaleDialog(wxWindow* parent, int maxValue, int minValue, int autoMaxValue, int autoMinValue)
    : FixedLayoutDialog(parent, wxID_ANY, "Y scale", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "dialog"),
      max(maxValue),
      min(minValue),
      autoMax(autoMaxValue),
      autoMin(autoMinValue) {
  panel = MakePanel(this);
  SetSize(255, 170);
  Label(panel, "Y scale max value", 145, 10);
  Label(panel, "Y scale min value", 15, 10);
  // Formatted as signed, unlike the other dialogs' values, because this range reaches below zero.
  maxSpin = Spin(panel, wxString::Format("%ld", static_cast<long>(maxValue)), 147, 35, kMin, kMax, maxValue);
  minSpin = Spin(panel, wxString::Format("%ld", static_cast<long>(minValue)), 17, 35, kMin, kMax, minValue);
  autosetButton = Button(panel, ID_SECOND, "Autoset", 16, 90);
  okButton = Button(panel, ID_OK, "OK", 120, 90, wxSize(110, 23));
}

// Clamping comes first, so the swap and the widening work on values already in the spin range.
// Proposals of 5 and 5 give max 6, min 5; a max of -3 with a min of 10 gives 10 and -3.
void YScaleDialog::SaneRange(int proposedMax, int proposedMin, int32_t* outMax, int32_t* outMin) {
  int hi = std::clamp(proposedMax, kMin, kMax);
  int lo = std::clamp(proposedMin, kMin, kMax);
  if (hi < lo) std::swap(hi, lo);
  if (hi == lo) {
    // At the top of the range there is no room above, so the lower end moves instead: 2000000 for
    // both clamps to 1048575, and min becomes 1048574.
    if (hi < kMax) ++hi;
    else --lo;
  }
  *outMax = hi;
  *outMin = lo;
}

// A reversed pair is refused with the fields unwritten and the dialog still open, whereas
// SaneRange would swap it. An equal pair is accepted and widened upwards: 7 and 7 store max 8, min
// 7.
void YScaleDialog::OnOk(wxCommandEvent&) {
  int hi = maxSpin->GetValue();
  const int lo = minSpin->GetValue();
  if (hi < lo) {
    ShowErrorBox("Max must be greather than min!", this);
    return;
  }
  if (hi == lo) hi = lo + 1;
  max = hi;
  min = lo;
  EndModal(0);
}

// Leaves the dialog open, so the user can still edit the proposal before OK reads the spin
// controls again. autoMax and autoMin stay unchanged, so pressing it again restores the same
// range.
void YScaleDialog::OnAutoset(wxCommandEvent&) {
  SaneRange(autoMax, autoMin, &max, &min);
  maxSpin->SetValue(max);
  minSpin->SetValue(min);
}

// ------------------------------------------------------------- LimitsDialog

wxIMPLEMENT_CLASS(LimitsDialog, wxDialog);

wxBEGIN_EVENT_TABLE(LimitsDialog, wxDialog)
  EVT_BUTTON(ID_OK, LimitsDialog::OnOk)
  EVT_CHECKBOX(ID_SECOND, LimitsDialog::OnEnable)
wxEND_EVENT_TABLE()

LimitsDialog::LimitsDialog(wxWindow* parent, bool enabledValue, int maxValue, int minValue)
    : FixedLayoutDialog(parent, wxID_ANY, "Limits", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "dialog"),
      max(maxValue),
      min(minValue),
      enabled(enabledValue ? 1 : 0) {
  panel = MakePanel(this);
  SetSize(230, 180);
  Label(panel, "Min", 45, 10);
  Label(panel, "Max", 145, 10);
  maxSpin = Spin(panel, "", 120, 35, kMin, kMax, maxValue);
  minSpin = Spin(panel, "", 20, 35, kMin, kMax, minValue);
  // Set here as well as in OnEnable, because SetValue on a wxCheckBox sends no event and the
  // handler would not run for the initial state.
  maxSpin->Enable(enabledValue);
  minSpin->Enable(enabledValue);
  enableBox = new wxCheckBox(panel, ID_SECOND, "Enable", wxPoint(90, 75), wxSize(80, 25), 0, wxDefaultValidator,
                             "check");
  enableBox->SetValue(enabledValue);
  okButton = Button(panel, ID_OK, "OK", 75, 110);
}

// Only switches whether the numbers can be edited. They stay in the controls, and OnOk stores them
// even when the box is off.
void LimitsDialog::OnEnable(wxCommandEvent&) {
  const bool on = enableBox->GetValue();
  maxSpin->Enable(on);
  minSpin->Enable(on);
}

void LimitsDialog::OnOk(wxCommandEvent&) {
  // The order is checked also while the limits are switched off, so that
  // switching them on later never meets a reversed pair.
  if (maxSpin->GetValue() < minSpin->GetValue()) {
    ShowErrorBox("max must be >= min", nullptr);
    return;
  }
  // Equal values pass and are stored as they are, unlike in YScaleDialog: 0 and 0 is a valid pair
  // of limits.
  max = maxSpin->GetValue();
  min = minSpin->GetValue();
  enabled = enableBox->GetValue() ? 1 : 0;
  EndModal(0);
}
