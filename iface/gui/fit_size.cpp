/*
 * Both helpers take the larger value per axis, one for the whole window, one for its client area.
 */
#include "iface/gui/fit_size.h"

#include <wx/window.h>

#include <algorithm>

void SetSizeAtLeast(wxWindow* w, const wxSize& size) {
  const wxSize best = w->GetBestSize();
  w->SetSize(std::max(size.x, best.x), std::max(size.y, best.y));
}

void GrowClientSize(wxWindow* w, const wxSize& need) {
  const wxSize client = w->GetClientSize();
  if (need.x <= client.x && need.y <= client.y) return;
  // Client 200x100 with need 300x50 becomes 300x100.
  w->SetClientSize(std::max(client.x, need.x), std::max(client.y, need.y));
}
