#pragma once
// GraphWrapper: the "Graph" notebook page. One object plays four roles:
//  - the page window: a docking manager arranges the time graph
//    ("VarTimeGraph"), the numeric table ("NumericValues") and, when shown,
//    the XY graph ("XY graph") as panes;
//  - the handler of its two TimerHelpers: id 1 redraws the rolling graph and
//    refreshes the XY graph, id 2 shows the numeric values;
//  - a consumer thread: OnPacket hands every packet routed to the page to
//    the engine (graph_engine.h), which does all per-packet work;
//  - the variable destination "Graph" of the source editor.
//
// Lock order, outermost first: the main window's start/stop mutex (around
// Start, Stop and EditHistorySize) -> the consumer's pause gate -> the
// engine's data mutex -> the time graph's, the XY graph's or a sample
// store's mutex (one at a time) -> the client ring's mutex.
// - The consumer thread holds the gate and takes the data mutex in OnPacket
//   (GraphEngine::OnPacket tells what it takes inside).
// - The GUI thread takes the data mutex only through the engine (variable
//   operations, SetTrigger, ShowXyGraph, Start, Stop), never while it holds
//   the time graph's or the XY graph's mutex; it takes those two while it
//   draws. Start subscribes and Stop unsubscribes the client (the
//   multiplexer's locks) with no page lock held.
// - Stop clears the engine's running flag under the data mutex, then
//   deactivates the thread (waiting for a delivery in progress) and
//   unsubscribes: the client is unsubscribed when Stop returns.
//
// Redraws the consumer thread needs reach the GUI thread as events, at most
// one of each kind pending: graphRedrawEvent (a sweep end) and
// xyRefreshEvent (the XY points of a sweep).
//
// All operations but OnPacket run on the GUI thread. The destination
// operations are called only while acquisition is stopped.
#include <wx/aui/aui.h>
#include <wx/panel.h>

#include <cstdint>
#include <memory>

#include "display/graph/graph_engine.h"
#include "display/graph/page_dock_manager.h"
#include "display/timer_helper.h"
#include "display/graph/trigger.h"
#include "iface/client_thread.h"
#include "vars/variable.h"

class GraphPanel;
class IfaceClient;
class IfaceMux;
class NumericPanel;
class XyGraph;
class wxXmlNode;
struct GraphSettings;

class GraphWrapper : public wxPanel, public TimerHandler, public ClientThread, public VarDestination {
 public:
  GraphWrapper(wxWindow* parent, const wxPoint& pos, const wxSize& size, IfaceMux* mux);
  ~GraphWrapper() override;

  // --- settings file and layout (GUI thread)
  // The attributes of the "graphpanel" element (display/graph/graph_settings.h).
  void SaveXml(wxXmlNode* node);
  // Reads them over the current settings and applies them: time base, value
  // axis, XY point and buffer sizes, history size, refresh rate.
  void LoadXml(wxXmlNode* node);
  // The docking manager's layout text; the main window loads a stored one
  // back with dockManager.LoadPerspective.
  wxString GetPerspective();

  // --- the main window's menus and settings loader
  // The page's copy of the trigger (refused, with the standard-error line,
  // when it names no graph variable); the trigger markers follow.
  void SetTrigger(const Trigger& t);
  // Rolling or sweep mode for the next start; a run keeps its mode.
  void SetRollingMode(bool rolling);
  void ShowNumericPanel();
  void HideNumericPanel();
  // Creates or destroys the XY graph pane; a new one gets its pairs and
  // buffer at the next start.
  void ShowXyGraph(bool on);
  void EditYScale();
  void EditHistorySize();
  void EditXyBufferSize();
  void EditXyPointSize();
  void EditRefreshRate();
  // Pushes the value axis to the time graph and (both axes) the XY graph.
  void ApplyYScale();

  // --- acquisition (GUI thread, under the main window's start/stop mutex)
  // 0, or -1 when the client cannot be subscribed (the caller then Stops).
  int Start();
  void Stop();

  // --- VarDestination (GUI thread, while stopped)
  wxString GetName() override;
  void AddVar(Variable* var, int index) override;
  void RemoveVar(int index) override;
  void SwapVars(int a, int b) override;
  void RemoveAllVars() override;
  void UpdateVar(int index) override;
  IfaceClient* GetClient() override;

  // --- TimerHandler (GUI thread)
  void OnTimer(int id) override;

  // The views, which the main window writes the limits into directly
  // (graphPanel->graph and numericPanel), and the docking manager.
  GraphPanel* graphPanel = nullptr;
  NumericPanel* numericPanel = nullptr;
  XyGraph* xyGraph = nullptr;  // null while the XY graph is hidden
  PageDockManager dockManager;  // the time graph takes the room the other panes leave

 protected:
  // ClientThread (consumer thread).
  void OnPacket(const uint8_t* data, int len, int ifaceIndex, int direction, uint64_t timestamp,
                int tag) override;

 private:
  GraphSettings CurrentSettings() const;
  void AddNumericRow(int index);
  void UpdateTriggerMarker();
  bool ShownRolling() const;

  TimerHelper* refreshTimer = nullptr;
  TimerHelper* valuesTimer = nullptr;
  wxAuiPaneInfo timeGraphPane, numericPane, xyPane;
  IfaceMux* mux;
  std::unique_ptr<GraphEngine> engine;
  std::unique_ptr<XySink> xySink;
  int32_t xyBufferSize = 1000;
  int32_t xyPointSize = 1;
  int32_t ymax = 1;
  int32_t ymin = 0;
  bool numericShown = true;
};
