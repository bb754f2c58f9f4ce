#pragma once
// The spin field of the graph and trigger dialogs: created with `text` at
// `pos` with `size` (arrow keys, right-aligned), then given its range and a
// value clamped into that range.
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxSpinCtrl;
class wxWindow;

wxSpinCtrl* NewSpinField(wxWindow* parent, const wxString& text, wxPoint pos, wxSize size, int min, int max,
                         int value);
