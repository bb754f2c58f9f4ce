#include "gui/grid_edits.h"

#include <wx/grid.h>
#include <wx/window.h>

void CommitGridEdits(wxWindow* top) {
  if (top == nullptr) return;
  if (auto* grid = dynamic_cast<wxGrid*>(top)) {
    // Saves through the editor's EndEdit and ApplyEdit, then hides it; the
    // focus-loss request that may follow finds nothing open.
    if (grid->IsCellEditControlEnabled()) grid->DisableCellEditControl();
    return;  // a grid's own children are its editors and label windows
  }
  for (wxWindow* child : top->GetChildren()) CommitGridEdits(child);
}
