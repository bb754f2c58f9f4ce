// The time graph's rolling mode: samples placed into the ring of pixel
// columns, the columns drawn, the data range of what is shown, and the ring
// rebuilt from the rolling history when the plot width changes during a run.
#include <algorithm>
#include <climits>
#include <vector>

#include "display/surface.h"
#include "display/graph/time_graph.h"

using vemo::display::FillRect;

namespace {

// The column a time falls into at `perUs` columns per µs.
uint64_t ColumnOf(uint64_t tRel, double perUs) {
  const double gd = static_cast<double>(tRel) * perUs;
  return gd > 0 ? (gd >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(gd)) : 0;
}

double ColumnsPerUs(int w, int64_t timeBaseUs) {
  return timeBaseUs > 0 && w > 0 ? static_cast<double>(w) / static_cast<double>(timeBaseUs) : 0.0;
}

}  // namespace

void TimeGraph::AddSamplesRolling(const int32_t* values, uint64_t tRel, int timeBaseUs, const int32_t* valid) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  PlaceColumns(values, ColumnOf(tRel, ColumnsPerUs(PlotWidth(), timeBaseUs)), tRel, valid, storeA.get());
  if (storeA && storeA->HasShortfalls()) ReportStoreTrouble(*storeA);
}

void TimeGraph::PlaceColumns(const int32_t* values, uint64_t g, uint64_t tRel, const int32_t* valid,
                             SampleHistory* history) {
  const int w = std::max(PlotWidth(), 0);
  if (firstRollingSample) {
    for (int i = 0; i < count; ++i) {
      lastX[i] = static_cast<int64_t>(g);
      lastValue[i] = values[i];
    }
    latestTime = tRel;
    // The plot shows at most its width in columns.
    drawnColumns = static_cast<int32_t>(std::min<uint64_t>(g, static_cast<uint64_t>(w)));
    latestColumn = g;
    columnsWidth = w;
    firstRollingSample = 0;
  }
  ColumnRing* ring = columnRing.get();
  if (ring && ring->VarCount() != count) ring = nullptr;
  const uint64_t size = ring ? static_cast<uint64_t>(ring->Size()) : 0;
  for (int i = 0; i < count; ++i) {
    const bool isValid = valid && valid[i];
    if (isValid && history) history->Add(i, tRel, values[i]);
    const uint64_t prev = static_cast<uint64_t>(lastX[i]);
    if (ring) {
      if (g > prev + 1) {
        // Only the last ring-size columns can still be seen: older ones would
        // be overwritten in the same pass. Time going backwards fills nothing.
        uint64_t from = prev + 1;
        if (g - from >= size) from = g - (size - 1);
        for (uint64_t c = from; c < g; ++c) ring->Row(c)[i] = ColumnCell{lastValue[i], colours[i], 2};
      }
      if (g != prev || isValid) ring->Row(g)[i] = ColumnCell{values[i], colours[i], isValid ? 3 : 2};
    }
    lastValue[i] = values[i];
    lastX[i] = static_cast<int64_t>(g);
    if (drawnColumns < w) drawnColumns = static_cast<int32_t>(std::min<uint64_t>(g, static_cast<uint64_t>(w)));
  }
  latestColumn = g;
  latestTime = tRel;
}

void TimeGraph::OnSurfaceResized(bool liveRingRule, int requestedWidth) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (liveRingRule && live && columnRing && ringColumns < requestedWidth - 45) {
    columnRing = std::make_unique<ColumnRing>(requestedWidth + 1, count);
    ringColumns = requestedWidth;
  }
  if (live && rolling && !firstRollingSample && PlotWidth() != columnsWidth) RebuildColumns();
  ComputeTimeStep();
}

void TimeGraph::RebuildColumns() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  const int w = PlotWidth();
  if (!columnRing || !storeA || w <= 0 || timeBase == 0) return;
  const uint64_t endTime = latestTime;
  const double perUs = ColumnsPerUs(w, timeBase);
  const uint64_t endColumn = ColumnOf(endTime, perUs);
  // The columns a full plot shows end at the latest sample; what comes
  // before them only gives each variable the value it enters the view with.
  const uint64_t firstShown = endColumn > static_cast<uint64_t>(w) ? endColumn - static_cast<uint64_t>(w) : 0;
  columnRing = std::make_unique<ColumnRing>(columnRing->Size(), count);
  firstRollingSample = 1;
  drawnColumns = 0;
  std::vector<int32_t> values(static_cast<size_t>(count), 0), valid(static_cast<size_t>(count), 0);
  bool entered = false;
  storeA->Rewind();
  for (;;) {
    const int n = storeA->ReadChunk(chunk.data(), static_cast<int>(chunk.size()));
    if (n == 0) break;
    for (int k = 0; k < n; ++k) {
      const SampleEntry& e = chunk[static_cast<size_t>(k)];
      if (e.variable < 0 || e.variable >= count) continue;
      const size_t v = static_cast<size_t>(e.variable);
      const uint64_t g = ColumnOf(e.timestamp, perUs);
      if (g < firstShown) {
        values[v] = e.value;
        continue;
      }
      if (!entered && firstShown > 0) PlaceColumns(values.data(), firstShown, e.timestamp, nullptr, nullptr);
      entered = true;
      values[v] = e.value;
      valid[v] = 1;
      PlaceColumns(values.data(), g, e.timestamp, valid.data(), nullptr);
      valid[v] = 0;
    }
  }
  // Packets without a graph value still moved the columns on.
  if (entered && latestColumn < endColumn) PlaceColumns(values.data(), endColumn, endTime, nullptr, nullptr);
  latestTime = endTime;
  columnsWidth = w;
}

void TimeGraph::RedrawRolling() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (!surface) return;
  const int w = PlotWidth(), h = PlotHeight();
  const int shown = std::min(drawnColumns, std::max(w, 0));
  ClearPlotArea();
  DrawBlink();
  // Once the plot is full it scrolls: the labels end at the latest sample.
  DrawTimeLabels(shown == w && latestTime >= timeBase ? latestTime - timeBase : 0);
  const ColumnRing* ring = columnRing.get();
  if (ring && ring->VarCount() == count) {
    for (int k = 0; k < count; ++k) {
      int prevY = -1;
      for (int n = shown; n >= 1; --n) {
        const ColumnCell& cell = ring->Row(latestColumn - static_cast<uint64_t>(n))[k];
        // An empty column (before the variable's first sample) draws
        // nothing and is not joined: it holds no value.
        if (cell.state == 0) {
          prevY = -1;
          continue;
        }
        const int x = shown - n + 45;
        const int y = ValueRow(cell.value);
        FillRect(surface, x, y, 1, cell.state, cell.colour);
        const int from = prevY < 0 ? y : prevY;
        const int top = std::min(from, y), bottom = std::min(std::max(from, y), h);
        if (bottom >= top) FillRect(surface, x, top, 1, bottom - top + 1, colours[k]);
        prevY = y;
      }
    }
  }
  Refresh();
}

void TimeGraph::GetDataRange(int* max, int* min) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  const int shown = std::min(drawnColumns, std::max(PlotWidth(), 0));
  if (rolling && live && columnRing && columnRing->VarCount() == count && count > 0 && shown > 0) {
    // The values the plot shows; empty columns hold none.
    int64_t mx = INT64_MIN, mn = INT64_MAX;
    for (int n = shown; n >= 1; --n) {
      const ColumnCell* row = columnRing->Row(latestColumn - static_cast<uint64_t>(n));
      for (int k = 0; k < count; ++k) {
        if (row[k].state == 0) continue;
        mx = std::max<int64_t>(mx, row[k].value);
        mn = std::min<int64_t>(mn, row[k].value);
      }
    }
    if (mx >= mn) {
      *max = static_cast<int>(mx);
      *min = static_cast<int>(mn);
      return;
    }
  }
  *max = shownMax;
  *min = shownMin;
}
