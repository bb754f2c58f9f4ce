#include "app/held_messages.h"

#include <wx/msgdlg.h>

int HeldMessageBoxes::Enter(wxDialog* dialog) {
  if (showing) return wxID_NONE;  // the held ones, now shown
  auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
  if (box == nullptr) return wxID_NONE;  // other dialogs are the user's doing: shown
  held.push_back(Box{box->GetMessage(), box->GetTitle(), box->GetMessageDialogStyle()});
  return wxID_OK;
}

void HeldMessageBoxes::ShowAll(wxWindow* parent) {
  std::vector<Box> boxes;
  boxes.swap(held);
  showing = true;
  for (const Box& b : boxes) {
    wxMessageDialog dialog(parent, b.message, b.caption, b.style);
    dialog.ShowModal();
  }
}
