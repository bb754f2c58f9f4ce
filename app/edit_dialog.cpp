/*
 * Builds a fixed 280 by 170 panel with a text field and an OK button, for a modal loop the caller
 * runs. OK and Escape end that loop with different codes, 0 and wxID_CANCEL, and neither changes
 * the field's text.
 */
#include "app/edit_dialog.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

wxIMPLEMENT_CLASS(EditDialog, wxDialog);

wxBEGIN_EVENT_TABLE(EditDialog, FixedLayoutDialog)
  EVT_BUTTON(EditDialog::kOkId, EditDialog::OnOk)
  EVT_CHAR_HOOK(EditDialog::OnCharHook)
wxEND_EVENT_TABLE()

EditDialog::EditDialog(wxWindow* parent, const wxString& text)
    : FixedLayoutDialog(parent, wxID_ANY, "File description", wxDefaultPosition, wxDefaultSize,
                        wxDEFAULT_DIALOG_STYLE),
      parentWindow(parent) {
  panel = new wxPanel(this, wxID_ANY, wxPoint(0, 0), wxSize(280, 170), wxTAB_TRAVERSAL | wxNO_BORDER);
  SetSize(280, 170);
  new wxStaticText(panel, wxID_ANY, "File description", wxPoint(38, 15));
  textCtrl = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxPoint(35, 40), wxSize(190, 20), 0);
  // ChangeValue, unlike SetValue, sends no text event for this first fill.
  textCtrl->ChangeValue(text);
  okButton = new wxButton(panel, kOkId, "OK", wxPoint(85, 90), wxSize(110, 23));
  FitControls();
}

wxString EditDialog::GetValue() const { return textCtrl->GetValue(); }

void EditDialog::OnOk(wxCommandEvent&) { EndModal(0); }

void EditDialog::OnCharHook(wxKeyEvent& event) {
  // The toolkit ends a dialog on Escape only through a button with the
  // cancel or OK identifier, and this OK button has its own (6000).
  if (event.GetKeyCode() == WXK_ESCAPE && IsModal()) {
    EndModal(wxID_CANCEL);
    return;
  }
  // Keys not handled here travel on to the field; without Skip nothing could be typed.
  event.Skip();
}
