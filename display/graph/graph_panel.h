#pragma once
// GraphPanel: the time graph's window. The drawing, the sample stores and the
// column state live in `graph` (time_graph.h, no wx); this shell owns the SDL
// surface panel, the time-base slider (id 6002) with its labels, the history
// scroll bar (id 6003) and the click readout, and connects the core to them.
//
// The settings the graph page and the main window write directly (ymax/ymin,
// the trigger markers, the limits, historySize, live) are fields of `graph`;
// the writer then calls RefreshScales.
//
// Thread-safety: as TimeGraph. The consumer thread calls only AddSamples,
// AddSamplesRolling and EndSweep; EndSweep then posts graphRedrawEvent to
// this window instead of drawing.
#include <wx/event.h>
#include <wx/panel.h>

#include <cstdint>

#include "display/sdl_panel.h"
#include "display/graph/time_graph.h"

class wxSlider;
class wxStaticText;
class wxScrollEvent;

wxDECLARE_EVENT(graphRedrawEvent, wxCommandEvent);

class GraphPanel : public wxPanel, public SdlClickListener, public TimeGraphHost {
 public:
  static constexpr int kSliderId = 6002;

  GraphPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style = wxTAB_TRAVERSAL,
             const wxString& name = wxPanelNameStr);
  ~GraphPanel() override;

  void SetTimeBase(uint32_t us);
  uint32_t GetTimeBase() const { return graph.timeBase; }
  // Start of acquisition: clicks are ignored while live.
  void Reset();
  void SetVariables(int n, const uint32_t* pixelColours, bool rolling) { graph.SetVariables(n, pixelColours, rolling); }
  void AddSamples(const int32_t* values, int64_t tRel, const int32_t* valid) { graph.AddSamples(values, tRel, valid); }
  void AddSamplesRolling(const int32_t* values, uint64_t tRel, int timeBaseUs, const int32_t* valid) {
    graph.AddSamplesRolling(values, tRel, timeBaseUs, valid);
  }
  void EndSweep() { graph.EndSweep(); }
  void RedrawRolling() { graph.RedrawRolling(); }
  void RefreshScales() { graph.RefreshScales(); }
  void UpdateHistoryScroll() { graph.UpdateHistoryScroll(); }
  void GetDataRange(int* max, int* min) { graph.GetDataRange(max, min); }
  // The page's stop: clicks go back to this panel, with the crosshair.
  void SetStopped();

  // SdlClickListener
  void OnClick(int x, int y) override;

  // TimeGraphHost
  void RefreshSurface() override;
  void PostRedraw() override;
  bool IsGuiThread() const override;
  void SetScrollbar(int64_t position, int64_t range) override;
  void SetScrollScale(int scale) override;
  void EnableScrollbar(bool on) override;

  TimeGraph graph;
  SdlPanel* sdlPanel = nullptr;
  ScrollPanel* scrollPanel = nullptr;
  wxSlider* slider = nullptr;
  wxStaticText* axisLabel = nullptr;
  wxStaticText* timeBaseLabel = nullptr;
  wxStaticText* selLabel = nullptr;

 private:
  void OnSize(wxSizeEvent& event);
  void OnTimeBaseSlider(wxScrollEvent& event);
  void OnHistoryScroll(wxScrollEvent& event);
  void OnRedrawEvent(wxCommandEvent& event);
  void ShowTimeBase();
  // Places the slider row and the readout above it in a panel `hp` high;
  // returns the row of the history scroll bar's top.
  int PlaceBottomRows(int hp);

  bool inSlider = false;

  wxDECLARE_EVENT_TABLE();
};
