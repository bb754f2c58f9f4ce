/*
 * Works on the dock list that wxAuiManager::Update leaves behind: FillingHeight adds up what the
 * other horizontal docks use, and UpdateFilling writes the rest into the filler's dock, with a
 * second layout only when the size differs.
 */
#include "display/graph/page_dock_manager.h"

#include <wx/aui/dockart.h>

#include <algorithm>

int PageDockManager::FillingHeight(wxWindow* filler) {
  wxWindow* managed = GetManagedWindow();
  if (managed == nullptr || filler == nullptr) return -1;
  wxAuiPaneInfo& pane = GetPane(filler);
  if (!pane.IsOk() || !pane.IsShown() || !pane.IsDocked()) return -1;
  const int sash = GetArtProvider()->GetMetric(wxAUI_DOCKART_SASH_SIZE);
  int others = 0;
  const wxAuiDockInfo* own = nullptr;
  for (size_t i = 0; i < m_docks.GetCount(); ++i) {
    const wxAuiDockInfo& dock = m_docks.Item(i);
    if (dock.panes.IsEmpty()) continue;
    if (dock.dock_direction == wxAUI_DOCK_CENTER) return -1;  // the centre takes the room
    // Left and right docks take width from the page, not height.
    if (!dock.IsHorizontal()) continue;
    bool holds = false;
    for (size_t k = 0; k < dock.panes.GetCount(); ++k) holds = holds || dock.panes.Item(k)->window == filler;
    // A dock that can be resized has its sash beside it.
    const int height = dock.size + (dock.fixed ? 0 : sash);
    if (holds) {
      own = &dock;
    } else {
      others += height;
    }
  }
  if (own == nullptr) return -1;
  // With a client height of 800, one other resizable dock of 130 and a sash of 4, others is 134
  // and room is 800 - 134 - 4 = 662.
  const int room = managed->GetClientSize().y - others - (own->fixed ? 0 : sash);
  return std::max(room, own->min_size);
}

void PageDockManager::UpdateFilling(wxWindow* filler) {
  Update();
  const int height = FillingHeight(filler);
  if (height < 0) return;
  for (size_t i = 0; i < m_docks.GetCount(); ++i) {
    wxAuiDockInfo& dock = m_docks.Item(i);
    bool holds = false;
    for (size_t k = 0; k < dock.panes.GetCount(); ++k) holds = holds || dock.panes.Item(k)->window == filler;
    if (!holds || !dock.IsHorizontal() || dock.size == height) continue;
    dock.size = height;
    Update();
    // Update may rebuild m_docks, so neither `dock` nor the loop is used after it.
    return;
  }
}
