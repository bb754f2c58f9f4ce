#pragma once
// Dialogs whose controls sit at fixed pixel positions.
//
// The positions and sizes were drawn for a toolkit with small controls. GTK's
// spin controls, combo boxes, buttons and text fields need more room (a 70
// pixel spin control hides its buttons and cuts "-300" to "-30"), so here
// the given geometry is a minimum: FitFixedLayout grows every control to
// what its content needs, moves the controls to its right or below it just
// far enough that nothing overlaps, widens the static boxes around the
// controls they frame, and grows the window to hold them all. Controls keep
// their places where there is room, so the arrangement stays.
//
// GUI thread only.
#include <wx/dialog.h>

// Fits the children of `top` (recursively, panels and static boxes
// included) and grows `top` to hold them. A top-level window grows its
// client area; nothing ever shrinks.
void FitFixedLayout(wxWindow* top);

// The size `control` needs to show its whole content: its best size; for a
// one-line text field, the width of the text it holds (at least one
// character) and its best height.
wxSize ContentSize(wxWindow* control);

// A dialog that runs FitFixedLayout each time it is shown, after its owner
// has filled it (choices, texts) and set the size it asks for.
class FixedLayoutDialog : public wxDialog {
 public:
  using wxDialog::wxDialog;
  bool Show(bool show = true) override;
};
