#include "app/held_messages.h"

#include <wx/msgdlg.h>

int HeldMessageBoxes::Enter(wxDialog* dialog) {
  auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
  if (box == nullptr) return wxID_NONE;  // other dialogs are the user's doing: shown
  held.push_back(Box{box->GetMessage(), box->GetTitle(), box->GetMessageDialogStyle()});
  return wxID_OK;
}

void HeldMessageBoxes::ShowAll(wxWindow* parent) {
  std::vector<Box> boxes;
  boxes.swap(held);
  Unregister();  // the boxes below are shown, not kept again
  for (const Box& b : boxes) {
    wxMessageDialog dialog(parent, b.message, b.caption, b.style);
    dialog.ShowModal();
  }
}
