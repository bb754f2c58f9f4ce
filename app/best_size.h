#pragma once
// The windows give pixel sizes that fit a small dialog font; this toolkit's
// controls may need more. A control keeps its given size where that is
// enough and grows to its best size where it is not.
#include <wx/window.h>

inline void GrowToBestSize(wxWindow* w) {
  wxSize size = w->GetSize();
  size.IncTo(w->GetBestSize());
  w->SetSize(size);
}
