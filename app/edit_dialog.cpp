#include "app/edit_dialog.h"
#include "app/best_size.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

wxIMPLEMENT_CLASS(EditDialog, wxDialog);

wxBEGIN_EVENT_TABLE(EditDialog, wxDialog)
  EVT_BUTTON(EditDialog::kOkId, EditDialog::OnOk)
wxEND_EVENT_TABLE()

EditDialog::EditDialog(wxWindow* parent, const wxString& text)
    : wxDialog(parent, wxID_ANY, "File description", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      parentWindow(parent) {
  panel = new wxPanel(this, wxID_ANY, wxPoint(0, 0), wxSize(280, 170), wxTAB_TRAVERSAL | wxNO_BORDER);
  SetSize(280, 170);
  new wxStaticText(panel, wxID_ANY, "File description", wxPoint(38, 15));
  textCtrl = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxPoint(35, 40), wxSize(190, 20), 0);
  textCtrl->ChangeValue(text);
  okButton = new wxButton(panel, kOkId, "OK", wxPoint(85, 90), wxSize(110, 23));

  // The positions fit a small dialog font. Where this toolkit's field or
  // button needs more height, it gets it, the button moves down below the
  // field and the dialog grows to hold both.
  GrowToBestSize(textCtrl);
  GrowToBestSize(okButton);
  const wxRect field = textCtrl->GetRect();
  okButton->Move(85, std::max(90, field.GetBottom() + 1 + 16));
  const wxRect button = okButton->GetRect();
  const wxSize client = GetClientSize();
  SetClientSize(std::max(client.x, std::max(field.GetRight(), button.GetRight()) + 1 + 35),
                std::max(client.y, button.GetBottom() + 1 + 20));
}

wxString EditDialog::GetValue() const { return textCtrl->GetValue(); }

void EditDialog::OnOk(wxCommandEvent&) { EndModal(0); }
