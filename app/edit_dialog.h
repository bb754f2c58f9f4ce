#pragma once
// EditDialog: the one-line editor of the settings file's description
// ("Edit savefile description" in the File menu), titled "File description".
// OK (identifier 6000) ends the modal loop with 0; the close box and Escape
// end it too. However it ended, GetValue gives what is in the field: the main
// window takes that text after the modal loop.
//
// Created on the caller's stack for one ShowModal. GUI thread only.
#include "gui/fixed_layout.h"

class wxButton;
class wxPanel;
class wxTextCtrl;

class EditDialog : public FixedLayoutDialog {
 public:
  static constexpr int kOkId = 6000;

  EditDialog(wxWindow* parent, const wxString& text);

  // The field's current text.
  wxString GetValue() const;

  wxPanel* panel;
  wxButton* okButton;
  wxTextCtrl* textCtrl;

 private:
  void OnOk(wxCommandEvent& event);
  // Escape ends the modal loop, as the close box does.
  void OnCharHook(wxKeyEvent& event);

  wxWindow* parentWindow;

  wxDECLARE_CLASS(EditDialog);
  wxDECLARE_EVENT_TABLE();
};
