#pragma once
// TimeGraph: the drawing and sample-keeping core of the time graph panel,
// free of wx so that it runs (and is tested) without a display. It draws into
// a 24-bit SDL surface it does not own; the panel (graph_panel.h) owns the
// surface, the controls and the event plumbing, and reaches back through
// TimeGraphHost.
//
// Geometry, with W x H the surface: plot area x 46..W-1 (w = W - 46),
// y 0..h (h = H - 25); value axis at x = 45, time axis at y = h.
//
// Thread-safety: the consumer thread calls AddSamples, AddSamplesRolling and
// EndSweep; everything else runs on the GUI thread. `mutex` (recursive)
// guards the stores, the column state and all drawing; AddSamplesRolling's
// caller holds it already (taking it again is harmless). The plain settings
// (ymax/ymin, markers, limits, historySize) are written on the GUI thread.
// A store's own mutex is taken only inside `mutex`.
#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "display/graph/sample_history.h"

// What the core needs from its window.
class TimeGraphHost {
 public:
  virtual ~TimeGraphHost() = default;
  // Show the surface again (a paint of the surface window).
  virtual void RefreshSurface() = 0;
  // Ask the GUI thread to run TimeGraph::OnRedrawEvent (called off it).
  virtual void PostRedraw() = 0;
  virtual bool IsGuiThread() const = 0;
  // History scroll bar (position and range in µs).
  virtual void SetScrollbar(int64_t position, int64_t range) = 0;
  virtual void SetScrollScale(int scale) = 0;
  virtual void EnableScrollbar(bool on) = 0;
};

// A variable's 64-bit value as a curve value: saturated to the 32-bit range
// instead of keeping only its low 32 bits (3000000000 stays at the top).
inline int32_t CurveValue(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

class TimeGraph {
 public:
  static constexpr uint32_t kMinTimeBase = 50000;
  static constexpr uint32_t kMaxTimeBase = 10000000;

  explicit TimeGraph(TimeGraphHost* host = nullptr);
  ~TimeGraph();
  TimeGraph(const TimeGraph&) = delete;
  TimeGraph& operator=(const TimeGraph&) = delete;

  // The surface to draw into (not owned); null stops all drawing.
  void SetSurface(SDL_Surface* s);
  SDL_Surface* Surface() const { return surface; }

  // Variables: count and their surface pixel colours (copied).
  void SetVariables(int n, const uint32_t* pixelColours, bool rollingMode);

  // Store filling (consumer thread).
  void AddSamples(const int32_t* values, int64_t tRel, const int32_t* valid);
  void AddSamplesRolling(const int32_t* values, uint64_t tRel, int timeBaseUs, const int32_t* valid);
  void EndSweep();

  // GUI thread.
  void Reset();
  void RefreshScales();
  void DrawBackground();
  void RedrawFromHistory(uint64_t start);
  void OnRedrawEvent();
  void RedrawRolling();
  void UpdateHistoryScroll();
  void ScrollTo(uint64_t offset);
  void UpdateScrollbar();
  void GetDataRange(int* max, int* min);
  // The time base a slider moved to (already clamped): returns false when it
  // did not change. Keeps the kept history (rolling: window = base + history).
  bool ChangeTimeBase(uint32_t us);
  // Size change of the surface (after the panel replaced it). During a
  // rolling run a new plot width rebuilds the columns from the rolling
  // history, so that the plot shows the same time span at the new width.
  void OnSurfaceResized(bool liveRingRule, int requestedWidth);
  void ComputeTimeStep();
  // Value range a pixel row covers, and the click readout text.
  void PixelToRange(int y, int64_t* low, int64_t* high) const;
  std::string ClickReadout(int x, int y) const;

  // Geometry helpers.
  int PlotWidth() const { return surface ? surface->w - 46 : 0; }
  int PlotHeight() const { return surface ? surface->h - 25 : 0; }
  // Row of value v: integer mapping in 64 bits, clamped to 0..h.
  int ValueRow(int64_t v) const;

  // Sweep drawing of one set of samples (one fill per rectangle, or the fast
  // painter; see fastDrawing).
  void DrawSamples(const int32_t* values, int64_t tRel, uint32_t tb, const int32_t* flags);

  SampleHistory* DrawnStore() const;
  SampleHistory* FillStore() const;

  // Memory each sample store may take (the rolling history's length comes
  // from the settings file); stores made at the next Reset use it. When a
  // store runs into it, or the system gives no more memory, it drops its
  // oldest samples and the graph says so once per run.
  static constexpr size_t kStoreBudgetBytes = size_t{256} << 20;
  void SetStoreBudget(size_t bytes) { storeBudgetBytes = bytes; }

  std::recursive_mutex mutex;

  // Settings and state (see the panel's documentation).
  uint32_t timeBase = 50000;
  uint64_t viewCentre = 0;
  uint64_t lastScrollOffset = 0;
  int32_t historySize = 0;
  std::vector<uint32_t> colours;
  uint64_t timeStep = 10000;
  int32_t live = 0;
  int32_t rolling = 0;
  int32_t count = 0;
  int32_t markerState = 0;
  int32_t markerLevel = 0;
  int32_t markerPosition = 0;
  std::vector<int32_t> lastY;
  int32_t ymax = 2, ymin = 1;
  uint32_t resyncCount = 0;
  int32_t limitMax = 0, limitMin = 0;
  int32_t limitsEnabled = 0;
  int32_t shownMax = 100, shownMin = -100;
  uint64_t viewStart = 0;
  std::vector<int32_t> tmpValues, tmpFlags;

  // Stores.
  std::unique_ptr<SampleHistory> storeA, storeB;
  int32_t drawnStore = 0;
  int32_t runMax = 0, runMin = 0;
  int32_t rangeReset = 1;
  std::unique_ptr<ColumnRing> columnRing;
  int32_t ringColumns = 0;
  std::vector<int64_t> lastX;
  std::vector<int32_t> lastValue;
  int32_t firstRollingSample = 1;
  uint64_t latestColumn = 0;
  uint64_t latestTime = 0;
  int32_t drawnColumns = 0;
  int32_t columnsWidth = 0;  // the plot width the columns were placed for

  // True: the fast sweep painter (writes pixels directly and skips pixels
  // already drawn in the same colour); false: one SDL fill per rectangle.
  // Both give identical pixels.
  bool fastDrawing = true;

 private:
  void FoldRange(int32_t v) {
    if (rangeReset) {
      rangeReset = 0;
      runMax = runMin = v;
    } else {
      runMax = v > runMax ? v : runMax;
      runMin = v < runMin ? v : runMin;
    }
  }
  int SweepRow(int32_t v) const;
  // What every sample of one redraw shares: computed once per redraw.
  struct SweepGeom {
    int h = 0;
    double m = 0;   // pixels per µs
    int bw = 1;     // width of a sample's block
    int64_t tableLo = 0;
    const int32_t* table = nullptr;  // row of ymin + k, for ymin < v < ymax
    int64_t tableSize = 0;
  };
  SweepGeom MakeGeom(uint32_t tb);
  void DrawOneSample(const SweepGeom& g, int i, int32_t v, int64_t tRel);
  void Join(int x, int a, int b, uint32_t pixel);
  // AddSamplesRolling for column g, the valid values also added to
  // `history` when given (the caller holds the mutex).
  void PlaceColumns(const int32_t* values, uint64_t g, uint64_t tRel, const int32_t* valid, SampleHistory* history);
  void RebuildColumns();
  void NewStore(std::unique_ptr<SampleHistory>* store, uint64_t window);
  // Says once per run that a store dropped samples, and why.
  void ReportStoreTrouble(SampleHistory& store);
  void ClearPlotArea();
  void DrawBlink();
  void DrawValueLabels();
  void DrawValueGrid();
  void DrawTimeLabels(uint64_t o0);
  void DrawLimitLines();
  void DrawMarkers();
  int64_t ValueRange() const { return static_cast<int64_t>(ymax) - ymin; }
  // Fast painter: the runs of rows painted into one column are collected and
  // painted last-first when the column is left, each pixel once, with the
  // colour of the last run covering it (what painting them in order gives).
  // A variable's runs in one column join one another (each starts where the
  // one before it ended), so going backwards each run can only add rows
  // above or below the span its later runs covered: only those are looked
  // at. With many samples per column this makes the cost per sample a
  // comparison, whatever the data.
  void PaintColumn(int x, int a, int b, uint32_t pixel, int var);
  void FlushColumn();
  int PaintRows(uint8_t* base, int pitch, int a, int b, uint32_t pixel);
  void FastHold(uint32_t pixel, int64_t fromX, int x, int row);
  bool DrawChunkFast(const SweepGeom& g, const SampleEntry* entries, int n, uint64_t start);
  int64_t RowUnclamped(int64_t v) const;
  void Refresh();

  TimeGraphHost* host;
  size_t storeBudgetBytes = kStoreBudgetBytes;
  int reportedShortfalls = 0;
  SDL_Surface* surface = nullptr;
  TTF_Font* font = nullptr;
  bool blinkOn = false;
  std::vector<SampleEntry> chunk;
  struct Run {
    int32_t a, b;
    uint32_t pixel;
    int32_t var;
  };
  std::vector<Run> columnRuns;
  size_t columnRunCount = 0;
  int columnRunsX = -1;
  std::vector<uint64_t> paintedRows;
  // Per variable, while a column is painted backwards: rows [lo, hi] are
  // painted already (valid when serial equals flushSerial).
  struct VarSpan {
    int32_t lo, hi;
    uint32_t serial;
  };
  std::vector<VarSpan> spans;
  uint32_t flushSerial = 0;
  // The rows the runs of the column being collected reach.
  int columnLo = 0, columnHi = -1;
  // Row of every value inside the axis, for the current axis and height.
  std::vector<int32_t> rowTable;
  int64_t rowTableMin = 0, rowTableMax = 0, rowTableH = -1;
  uint32_t black, white, grey, markerOn, markerOff, red, blue;
};
