#pragma once
// XyGraph: the graph page's optional XY pane. It plots pairs of graph
// variables against each other as filled squares into its own SdlPanel.
//
// Threads: AddSample (and RequestRefresh in sweep mode) come from the graph
// page's consumer thread; everything else runs on the GUI thread. `mutex`
// (recursive) guards the plot: the point sets, the ring state, the pairs,
// the ranges and all drawing. Off the GUI thread, RequestRefresh only flips
// the sets and posts an xyRefreshEvent; the drawing happens on the GUI
// thread when that event arrives.
#include <SDL/SDL_ttf.h>
#include <wx/event.h>
#include <wx/panel.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/graph/xy_plot.h"

class SdlPanel;
class VarsArr;
class wxMutex;

// Redraw request from a consumer thread; the event's int is the blink flag.
wxDECLARE_EVENT(xyRefreshEvent, wxCommandEvent);

class XyGraph : public wxPanel {
 public:
  XyGraph(wxWindow* parent, const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
          long style = wxTAB_TRAVERSAL, const wxString& name = "panel");
  ~XyGraph() override;

  // --- the page, while acquisition is stopped (GUI thread)
  // Builds the pair table from the graph's variables in list order (at most
  // XyPlot::kMaxPairs pairs; returns how many did not fit).
  int BuildPairs(const std::vector<XyMember>& vars);
  // The same from the graph's variables (their xyPair, xyAxisY, colour).
  int BuildPairs(const VarsArr& vars);
  void SetAccumulate(bool rolling);
  void SetPointSize(int size);
  // Preallocates the rings (see XyPlot::SetBufferSize); returns the points
  // per ring in use. When the memory holds fewer points than asked, the
  // user is told how many are kept (once for each size asked).
  uint32_t SetBufferSize(int n);
  void SetRunning(bool running);
  void SetRanges(int vMax, int vMin, int hMax, int hMin);

  // --- the page's consumer thread
  void AddSample(const int32_t* values, const int32_t* valid, size_t count);
  // Sweep end (any thread) or rolling-mode timer tick (GUI thread).
  void RequestRefresh();

  // Draws the plot into the surface and shows it. GUI thread.
  void Redraw(bool blink);

  // For tests and the page: the surface panel, and the plot (read it under
  // `mutex`).
  SdlPanel* sdlPanel = nullptr;
  XyPlot plot;
  wxMutex* mutex;

 private:
  void OnRefreshEvent(wxCommandEvent& event);
  void OnSize(wxSizeEvent& event);

  bool running_ = false;
  int reportedSize_ = 0;  // the last size asked that did not fit
  TTF_Font* font_ = nullptr;

  wxDECLARE_EVENT_TABLE();
};
