#include "display/log_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "display/csv_log.h"
#include "iface/gui/error_box.h"

wxIMPLEMENT_CLASS(LogDialog, wxDialog);

wxBEGIN_EVENT_TABLE(LogDialog, wxDialog)
  EVT_BUTTON(LogDialog::kOkId, LogDialog::OnOk)
  EVT_BUTTON(LogDialog::kBrowseId, LogDialog::OnBrowse)
  EVT_CHECKBOX(LogDialog::kEnableId, LogDialog::OnEnable)
wxEND_EVENT_TABLE()

namespace {

// Gives `w` at least its best size (the given size is the least it gets).
void AtLeastBest(wxWindow* w) {
  const wxSize best = w->GetBestSize();
  const wxSize now = w->GetSize();
  w->SetSize(std::max(now.x, best.x), std::max(now.y, best.y));
}

}  // namespace

LogDialog::LogDialog(wxWindow* parent, bool enabledIn, const wxString& pathIn)
    : wxDialog(parent, wxID_ANY, "Data logging", wxDefaultPosition, wxSize(300, 180), wxDEFAULT_DIALOG_STYLE,
               "dialog"),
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

  // The positions suit small controls; where this toolkit's controls are
  // taller or wider, each row moves below the one above and the dialog grows.
  for (wxWindow* w : {static_cast<wxWindow*>(text), static_cast<wxWindow*>(browseButton),
                      static_cast<wxWindow*>(check), static_cast<wxWindow*>(okButton)})
    AtLeastBest(w);
  const int row1 = std::max(text->GetSize().y, browseButton->GetSize().y);
  text->Move(30, 40 + (row1 - text->GetSize().y) / 2);
  browseButton->Move(std::max(240, text->GetRect().GetRight() + 11), 40 + (row1 - browseButton->GetSize().y) / 2);
  check->Move(125, std::max(75, 40 + row1 + 6));
  okButton->Move(110, std::max(110, check->GetRect().GetBottom() + 1 + 6));
  const wxSize client = GetClientSize();
  const int width = std::max(client.x, browseButton->GetRect().GetRight() + 1 + 30);
  const int height = std::max(client.y, okButton->GetRect().GetBottom() + 1 + 20);
  // (Setting the size it already has before the first show leaves a GTK
  // dialog at 1 x 1 pixels.)
  if (width != client.x || height != client.y) SetClientSize(width, height);
  panel->SetSize(width, height);
}

void LogDialog::OnOk(wxCommandEvent&) {
  const wxString chosen = text->GetValue();
  if (check->GetValue() && !vemo::display::CanAppendTo(chosen)) {
    ShowErrorBox("Unable to open file", this);
    return;
  }
  path = chosen;
  enabled = check->GetValue() ? 1 : 0;
  EndModal(0);
}

void LogDialog::OnBrowse(wxCommandEvent&) {
  wxFileDialog dlg(this, "Choose the file", wxEmptyString, wxEmptyString, "Data log (*.csv)|*.csv",
                   wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition, wxDefaultSize, "filedlg");
  if (dlg.ShowModal() == wxID_OK) path = dlg.GetPath();
  text->SetValue(path);
}

void LogDialog::OnEnable(wxCommandEvent&) {}
