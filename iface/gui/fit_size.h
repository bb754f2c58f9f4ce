#pragma once
// Sizes for controls placed at fixed positions: the positions and sizes a
// layout gives are minimums, and a control never gets less than its text and
// the toolkit's own parts need.
#include <wx/gdicmn.h>

class wxWindow;

// Gives `w` the larger of `size` and its best size in each direction.
void SetSizeAtLeast(wxWindow* w, const wxSize& size);

// Grows the client area of the top-level window `w` to at least `need`;
// never shrinks it. (Setting a size equal to the current one before the
// window is shown makes GTK show it one pixel small, so only real growth
// is set.)
void GrowClientSize(wxWindow* w, const wxSize& need);
