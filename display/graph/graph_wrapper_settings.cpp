// The graph page's settings: the "graphpanel" element, the trigger and mode,
// the value axis and the small settings dialogs.
#include <algorithm>
#include <climits>
#include <cmath>

#include "display/graph/graph_dialogs.h"
#include "display/graph/graph_panel.h"
#include "display/graph/graph_settings.h"
#include "display/graph/graph_wrapper.h"
#include "display/sdl_panel.h"
#include "display/graph/xy_graph.h"

GraphSettings GraphWrapper::CurrentSettings() const {
  GraphSettings s;
  s.timeBase = graphPanel->GetTimeBase();
  s.ymin = ymin;
  s.ymax = ymax;
  s.xyPointSize = xyPointSize;
  s.xyBufferSize = xyBufferSize;
  {
    std::lock_guard<std::recursive_mutex> lock(graphPanel->graph.mutex);
    s.historySize = graphPanel->graph.historySize;
  }
  s.fps = engine->Fps();
  return s;
}

void GraphWrapper::SaveXml(wxXmlNode* node) {
  if (node != nullptr) CurrentSettings().SaveXml(node);
}

void GraphWrapper::LoadXml(wxXmlNode* node) {
  GraphSettings s = CurrentSettings();
  s.LoadXml(node);
  graphPanel->SetTimeBase(s.timeBase);
  ymin = s.ymin;
  ymax = s.ymax;
  xyPointSize = s.xyPointSize;
  xyBufferSize = s.xyBufferSize;
  engine->SetFps(s.fps);
  refreshTimer->SetPeriod(static_cast<unsigned>(1000 / engine->Fps()));
  {
    std::lock_guard<std::recursive_mutex> lock(graphPanel->graph.mutex);
    graphPanel->graph.historySize = s.historySize;
  }
  if (xyGraph != nullptr) xyGraph->SetPointSize(xyPointSize);
  ApplyYScale();
  UpdateTriggerMarker();
  graphPanel->RefreshScales();
}

// ---------------------------------------------------------------------------
// Trigger and mode

bool GraphWrapper::ShownRolling() const {
  // A run shows the mode it started with; a mode chosen meanwhile shows at
  // the next start.
  return engine->Running() ? engine->RunRolling() : engine->Rolling();
}

void GraphWrapper::UpdateTriggerMarker() {
  // Both read from the engine before the time graph's mutex is taken (the
  // data mutex never nests inside it).
  const Trigger t = engine->GetTrigger();
  const bool rolling = ShownRolling();
  TimeGraph& g = graphPanel->graph;
  std::lock_guard<std::recursive_mutex> lock(g.mutex);
  if (rolling) {
    g.markerState = -1;
    g.markerLevel = 0;
    g.markerPosition = 0;
  } else {
    g.markerState = t.en ? 1 : 0;
    g.markerLevel = t.value;
    g.markerPosition = t.position;
  }
}

void GraphWrapper::SetTrigger(const Trigger& t) {
  engine->SetTrigger(t);
  UpdateTriggerMarker();
  graphPanel->RefreshScales();
}

void GraphWrapper::SetRollingMode(bool rolling) {
  engine->SetRolling(rolling);
  UpdateTriggerMarker();
  graphPanel->RefreshScales();
}

// ---------------------------------------------------------------------------
// Value axis and dialogs

void GraphWrapper::ApplyYScale() {
  graphPanel->sdlPanel->cursorX = -1;
  {
    std::lock_guard<std::recursive_mutex> lock(graphPanel->graph.mutex);
    graphPanel->graph.ymax = ymax;
    graphPanel->graph.ymin = ymin;
  }
  graphPanel->RefreshScales();
  if (xyGraph != nullptr) xyGraph->SetRanges(ymax, ymin, ymax, ymin);
}

namespace {
// A proposal end as an int, saturated instead of overflowing.
int ToIntSaturated(double v) {
  if (!(v > INT_MIN)) return INT_MIN;
  if (!(v < INT_MAX)) return INT_MAX;
  return static_cast<int>(v);
}
}  // namespace

void GraphWrapper::EditYScale() {
  int max = ymax, min = ymin;
  graphPanel->GetDataRange(&max, &min);
  // The data range widened by a tenth of its span each way.
  const double x = (static_cast<double>(max) - min) / 100.0 * 10.0;
  const int autoMax = std::max(max, ToIntSaturated(max + x));
  const int autoMin = std::min(min, ToIntSaturated(min - x));
  YScaleDialog dlg(this, ymax, ymin, autoMax, autoMin);
  dlg.ShowModal();
  ymax = dlg.max;
  ymin = dlg.min;
  ApplyYScale();
}

void GraphWrapper::EditHistorySize() {
  int32_t current;
  {
    std::lock_guard<std::recursive_mutex> lock(graphPanel->graph.mutex);
    current = graphPanel->graph.historySize;
  }
  BufDialog dlg(this, current, "Rolling history buffer size (uS)");
  dlg.ShowModal();
  // Taken by the time graph at its next start.
  std::lock_guard<std::recursive_mutex> lock(graphPanel->graph.mutex);
  graphPanel->graph.historySize = dlg.result;
}

void GraphWrapper::EditXyBufferSize() {
  BufDialog dlg(this, xyBufferSize, "XY points buffer size");
  dlg.ShowModal();
  xyBufferSize = dlg.result;  // taken by the XY graph at the next start
}

void GraphWrapper::EditXyPointSize() {
  PtSzDialog dlg(this, xyPointSize, "XY points min size");
  dlg.ShowModal();
  xyPointSize = dlg.result;
  if (xyGraph != nullptr) {
    xyGraph->SetPointSize(xyPointSize);
    xyGraph->Redraw(false);
  }
}

void GraphWrapper::EditRefreshRate() {
  RefreshDialog dlg(this, engine->Fps());
  dlg.ShowModal();
  engine->SetFps(dlg.fps);
  refreshTimer->SetPeriod(static_cast<unsigned>(1000 / engine->Fps()));
}
