/*
 * Runs a small modal form that collects an on/off choice and a file name. The constructor seeds
 * the two results and the controls from the caller's values; OK copies the controls back into the
 * results once the file has passed its write check, then ends the modal loop. The text field is
 * what OK reads, so a typed name counts as much as a browsed one.
 */
#include "display/log/log_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include "display/log/csv_log.h"
#include "iface/gui/error_box.h"

wxIMPLEMENT_CLASS(LogDialog, wxDialog);

wxBEGIN_EVENT_TABLE(LogDialog, FixedLayoutDialog)
  EVT_BUTTON(LogDialog::kOkId, LogDialog::OnOk)
  EVT_BUTTON(LogDialog::kBrowseId, LogDialog::OnBrowse)
  EVT_CHECKBOX(LogDialog::kEnableId, LogDialog::OnEnable)
  EVT_CHAR_HOOK(LogDialog::OnCharHook)
wxEND_EVENT_TABLE()

LogDialog::LogDialog(wxWindow* parent, bool enabledIn, const wxString& pathIn)
    : FixedLayoutDialog(parent, wxID_ANY, "Data logging", wxDefaultPosition, wxSize(300, 180),
                        wxDEFAULT_DIALOG_STYLE, "dialog"),
      enabled(enabledIn ? 1 : 0),
      path(pathIn) {
  panel = new wxPanel(this, wxID_ANY, wxPoint(0, 0), GetClientSize(), wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
  text = new wxTextCtrl(panel, wxID_ANY, pathIn, wxPoint(30, 40), wxSize(200, 25), 0, wxDefaultValidator, "text");
  // Exact fit: this toolkit's buttons are otherwise at least 85 px wide.
  browseButton = new wxButton(panel, kBrowseId, "...", wxPoint(240, 40), wxSize(30, 25), wxBU_EXACTFIT,
                              wxDefaultValidator, "button");
  check = new wxCheckBox(panel, kEnableId, "Enable", wxPoint(125, 75), wxSize(80, 25), 0, wxDefaultValidator,
                         "check");
  check->SetValue(enabledIn);
  okButton = new wxButton(panel, kOkId, "OK", wxPoint(110, 110), wxDefaultSize, 0, wxDefaultValidator, "button");
  FitControls();
}

void LogDialog::OnOk(wxCommandEvent&) {
  const wxString chosen = text->GetValue();
  std::string why;
  // The file is tested only with the box checked, so logging can be switched off whatever the name
  // is.
  if (check->GetValue() && !vemo::display::CanAppendTo(chosen, &why)) {
    ShowErrorBox(wxString::Format("Unable to open file %s: %s", chosen, wxString::FromUTF8(why)), this);
    // Leaves before the assignments below, so a refused file changes neither result.
    return;
  }
  path = chosen;
  enabled = check->GetValue() ? 1 : 0;
  // OK ends with 0, not wxID_OK; Escape ends with wxID_CANCEL.
  EndModal(0);
}

void LogDialog::OnBrowse(wxCommandEvent&) {
  wxFileDialog dlg(this, "Choose the file", wxEmptyString, wxEmptyString, "Data log (*.csv)|*.csv",
                   wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition, wxDefaultSize, "filedlg");
  if (dlg.ShowModal() == wxID_OK) path = dlg.GetPath();
  text->SetValue(path);
}

void LogDialog::OnEnable(wxCommandEvent&) {}

void LogDialog::OnCharHook(wxKeyEvent& event) {
  // The toolkit ends a dialog on Escape only through a button with the
  // cancel or OK identifier, and this OK button has its own (6000).
  if (event.GetKeyCode() == WXK_ESCAPE && IsModal()) {
    // EndModal is valid only inside ShowModal, hence the IsModal test.
    EndModal(wxID_CANCEL);
    return;
  }
  // The hook sees keys before the focused control does; without Skip, typing would never reach the
  // text field.
  event.Skip();
}
