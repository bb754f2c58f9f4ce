#pragma once
// The graph page's docking manager: the panes docked above and below one
// another keep the heights the user gave them, and one pane (the time graph)
// takes whatever room of the page the others leave, so that no empty band
// opens between them when the page grows and none of them is pushed out of
// the page when it shrinks (down to that pane's least height).
//
// GUI thread only.
#include <wx/aui/framemanager.h>

class PageDockManager : public wxAuiManager {
 public:
  // Lays the panes out (wxAuiManager::Update), then gives `filler`'s dock
  // the height the other top and bottom docks leave of the managed window,
  // at least its least height, and lays out again if that changed. Nothing
  // more when `filler` floats, is hidden, or is not docked at the top or
  // bottom, or when a centre pane takes the room.
  void UpdateFilling(wxWindow* filler);

  // The height `filler`'s dock would take: the room the other top and bottom
  // docks leave (after the last Update); -1 when it takes none (as above).
  int FillingHeight(wxWindow* filler);
};
