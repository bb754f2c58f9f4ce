/*
 * Builds a spin control with the caller's range and starting value.
 */
#include "display/spin_field.h"

#include <wx/spinctrl.h>

#include <algorithm>

wxSpinCtrl* NewSpinField(wxWindow* parent, const wxString& text, wxPoint pos, wxSize size, int min, int max,
                         int value) {
  auto* spin = new wxSpinCtrl(parent, wxID_ANY, text, pos, size, wxSP_ARROW_KEYS | wxALIGN_RIGHT, 0, 100, 0,
                              "wxSpinCtrl");
  spin->SetRange(min, max);
  // Needs min <= max and the range set first: 500 would not fit the initial 0 to 100.
  spin->SetValue(std::clamp(value, min, max));
  return spin;
}
