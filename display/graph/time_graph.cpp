/*
 * Gathers incoming samples for a graph and draws its axes, labels, grid, limits and markers onto
 * an SDL surface. In sweep mode AddSamples fills one store while the other is drawn, and EndSweep
 * exchanges the two; in rolling mode a single store serves as history. SetVariables picks the mode
 * and Reset then builds the matching stores, so samples arriving before the first Reset are
 * dropped. The scrolling methods turn an offset or a remembered centre into viewStart and redraw
 * from there. The public methods that touch stores or view state take the recursive mutex, which
 * lets them call one another.
 */
#include "display/graph/time_graph.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "display/graph/axis_marks.h"
#include "display/surface.h"
#include "display/graph/time_graph_math.h"
#include "iface/user_error.h"

using vemo::display::DrawText;
using vemo::display::ForEachAxisMark;
using vemo::display::FillRect;
using vemo::display::NearestDown;
using vemo::display::SurfacePixel;
using vemo::display::ToInt;


TimeGraph::TimeGraph(TimeGraphHost* h) : host(h) {
  black = SurfacePixel(0, 0, 0);
  white = SurfacePixel(255, 255, 255);
  grey = SurfacePixel(192, 192, 192);
  markerOn = SurfacePixel(54, 128, 255);
  markerOff = SurfacePixel(112, 112, 112);
  red = SurfacePixel(255, 0, 0);
  blue = SurfacePixel(0, 0, 255);
  font = vemo::display::OpenGraphFont();
  chunk.resize(SampleBlock::kEntries);
  SetVariables(0, nullptr, false);
  ComputeTimeStep();
}

// SDL_ttf fonts must not be closed once the library has been shut down, hence the TTF_WasInit
// test.
TimeGraph::~TimeGraph() {
  if (font && TTF_WasInit()) TTF_CloseFont(font);
}

void TimeGraph::SetSurface(SDL_Surface* s) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  surface = s;
}

void TimeGraph::Refresh() {
  if (host) host->RefreshSurface();
}

// ---------------------------------------------------------------------------
// Variables and stores

void TimeGraph::SetVariables(int n, const uint32_t* pixelColours, bool rollingMode) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  rolling = rollingMode ? 1 : 0;
  if (n < 0) n = 0;
  // Per-variable state survives a call that only changes colours or mode. A new count also drops
  // the column ring, because its rows are laid out with one cell per variable. With n = 0 lastX
  // stays empty, so this branch runs each time, which is harmless.
  if (n != count || lastX.empty()) {
    count = n;
    lastX.assign(static_cast<size_t>(n), 45);
    lastY.assign(static_cast<size_t>(n), 0);
    lastValue.assign(static_cast<size_t>(n), 0);
    tmpValues.assign(static_cast<size_t>(n), 0);
    tmpFlags.assign(static_cast<size_t>(n), 0);
    columnRing.reset();
  }
  colours.assign(static_cast<size_t>(n), 0);
  if (pixelColours) std::copy(pixelColours, pixelColours + n, colours.begin());
  if (!rolling) return;
  const int w = PlotWidth();
  // Must be read before ringColumns grows on the next line; afterwards the test would be true
  // every time and a ring that is too small would be kept. Here the ring only grows: going from
  // 800 to 600 plot columns reuses the larger one.
  const bool wasLarge = ringColumns >= w;
  if (ringColumns < w) ringColumns = w;
  if (columnRing && wasLarge) return;
  columnRing = std::make_unique<ColumnRing>(ringColumns + 1, count);
}

// Null in sweep mode until Reset has made both stores, so callers have to check the result.
SampleHistory* TimeGraph::DrawnStore() const {
  if (rolling) return storeA.get();
  if (!storeA || !storeB) return nullptr;
  return drawnStore == 1 ? storeB.get() : storeA.get();
}

// The counterpart of DrawnStore: in sweep mode it picks the store that is not on display. The null
// in rolling mode makes AddSamples do nothing there.
SampleHistory* TimeGraph::FillStore() const {
  if (rolling) return nullptr;
  return drawnStore == 1 ? storeA.get() : storeB.get();
}

// A null valid array discards the whole set, while a zero flag skips just that variable. Stored
// values also widen runMax and runMin through FoldRange.
void TimeGraph::AddSamples(const int32_t* values, int64_t tRel, const int32_t* valid) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (!valid) return;
  SampleHistory* store = FillStore();
  if (!store) return;
  for (int i = 0; i < count; ++i) {
    if (!valid[i]) continue;
    store->Add(i, static_cast<uint64_t>(tRel), values[i]);
    FoldRange(values[i]);
  }
  if (store->HasShortfalls()) ReportStoreTrouble(*store);
}

void TimeGraph::NewStore(std::unique_ptr<SampleHistory>* store, uint64_t window) {
  *store = std::make_unique<SampleHistory>(window);
  // With 64-bit pointers a block takes 32784 bytes, so the default 256 MB gives 8188 blocks, or
  // about 16.7 million entries. The cap below keeps a huge budget from overflowing the int
  // parameter.
  const size_t blocks = storeBudgetBytes / sizeof(SampleBlock);
  (*store)->SetMaxBlocks(static_cast<int>(std::min<size_t>(blocks, INT32_MAX)));
}

void TimeGraph::ReportStoreTrouble(SampleHistory& store) {
  // TakeShortfalls clears the store's flags, and the mask removes the kinds already reported. Both
  // stores share reportedShortfalls, so the second one does not repeat the first one's message;
  // Reset clears it for the next run.
  const int fresh = store.TakeShortfalls() & ~reportedShortfalls;
  if (fresh == 0) return;
  reportedShortfalls |= fresh;
  if (fresh & SampleHistory::kOutOfMemory)
    PostUserError("Not enough memory for the graph history: the oldest samples were dropped");
  if (fresh & SampleHistory::kAtBudget)
    PostUserError(wxString::Format("The graph history is limited to %u MB: the oldest samples were dropped",
                                   static_cast<unsigned>(storeBudgetBytes >> 20)));
}

// The index flips first, so FillStore then names the store that was on display until now; that one
// is emptied for the next sweep while the finished one becomes visible. Off the GUI thread the
// redraw is only posted. Without a host the call counts as being on the GUI thread.
void TimeGraph::EndSweep() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (!rolling && storeA && storeB) {
    drawnStore = drawnStore ? 0 : 1;
    FillStore()->Reset();
  }
  if (host && !host->IsGuiThread())
    host->PostRedraw();
  else if (live)
    OnRedrawEvent();
}

void TimeGraph::Reset() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  firstRollingSample = 1;
  drawnColumns = 0;
  live = 1;
  drawnStore = 0;
  resyncCount = 0;
  viewCentre = 0;
  viewStart = 0;
  rangeReset = 1;
  reportedShortfalls = 0;
  storeA.reset();
  storeB.reset();
  if (rolling) {
    // The rolling window covers the visible time base plus the extra history, with a negative
    // historySize counted as zero. The sum is made in 64 bits so that it cannot wrap.
    NewStore(&storeA, static_cast<uint64_t>(timeBase) + static_cast<uint64_t>(std::max(historySize, 0)));
  } else {
    NewStore(&storeA, timeBase);
    NewStore(&storeB, timeBase);
  }
  // Replacing the ring with one of the same size is what clears its cells.
  if (columnRing) columnRing = std::make_unique<ColumnRing>(columnRing->Size(), count);
  if (host) host->EnableScrollbar(false);
  RefreshScales();
}

bool TimeGraph::ChangeTimeBase(uint32_t us) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (us == timeBase) return false;
  timeBase = us;
  ComputeTimeStep();
  // The rolling history keeps its extra history however the base moves.
  const uint64_t extra = rolling ? static_cast<uint64_t>(std::max(historySize, 0)) : 0;
  if (storeA) storeA->SetWindow(timeBase + extra);
  if (storeB) storeB->SetWindow(timeBase);
  RefreshScales();
  return true;
}

// Doubles the label spacing from 10000 until one step is at least 7 pixels per label character
// wide. For a time base of 10000000 on 600 columns the label has 9 characters and needs 63 pixels:
// 640000 gives 39, 1280000 gives 77 and is taken. Without a surface or time base the step stays
// 10000.
void TimeGraph::ComputeTimeStep() {
  char buf[32];
  const int len = snprintf(buf, sizeof buf, " %5llu", static_cast<unsigned long long>(timeBase));
  const int w = PlotWidth();
  timeStep = 10000;
  if (w <= 0 || timeBase == 0) return;
  const uint64_t uw = static_cast<uint64_t>(w), tb = timeBase;
  uint64_t s = 10000;
  for (int i = 0; i < 48; ++i) {
    const uint64_t onScreen = (uw + 45) - ((tb - s) * uw / tb + 45);
    if (onScreen >= static_cast<uint64_t>(7 * len)) break;
    s *= 2;
  }
  timeStep = s;
}

// ---------------------------------------------------------------------------
// Geometry

int64_t TimeGraph::RowUnclamped(int64_t v) const {
  const int64_t h = PlotHeight();
  const int64_t range = static_cast<int64_t>(ymax) - ymin;
  // An empty axis maps every value to the bottom row instead of dividing by zero. Otherwise, with
  // an axis of -100 to 100 and h = 400, value 0 lands on row 200. Results outside 0..h are left as
  // they are, which DrawLimitLines relies on.
  if (range == 0) return h;
  return h - (v - ymin) * h / range;
}

int TimeGraph::ValueRow(int64_t v) const {
  const int64_t h = PlotHeight();
  return static_cast<int>(std::clamp<int64_t>(RowUnclamped(v), 0, std::max<int64_t>(h, 0)));
}

// Rounds through NearestDown where ValueRow truncates, so the two can differ by a row for the same
// value. Values beyond the axis are pinned to the top or bottom row.
int TimeGraph::SweepRow(int32_t v) const {
  const int64_t h = PlotHeight();
  const int64_t range = static_cast<int64_t>(ymax) - ymin;
  if (range == 0 || h <= 0) return static_cast<int>(std::max<int64_t>(h, 0));
  // The product in 64 bits (it passes 2^31 for wide axes), the division in
  // floating point.
  const double e = static_cast<double>((static_cast<int64_t>(v) - ymin) * h) / static_cast<double>(range);
  const int64_t y = h - NearestDown(e);
  return static_cast<int>(y < 0 ? 0 : y > h ? h : y);
}

void TimeGraph::PixelToRange(int y, int64_t* low, int64_t* high) const {
  const int64_t h = PlotHeight();
  const int64_t range = static_cast<int64_t>(ymax) - ymin;
  if (h <= 0) {
    *low = *high = ymin;
    return;
  }
  const double e = static_cast<double>(h - y) * static_cast<double>(range) / static_cast<double>(h);
  // Half the number of values per row, from an integer quotient: 1000 values on 400 rows give 2,
  // so f is 1. When the axis has fewer values than rows the quotient is 0 and low equals high.
  const double f = static_cast<double>(range / h) * 0.5;
  *low = ymin + NearestDown(e - f);
  *high = ymin + NearestDown(e + f);
}

std::string TimeGraph::ClickReadout(int x, int y) const {
  const int w = PlotWidth();
  int64_t low, high;
  PixelToRange(y, &low, &high);
  int64_t t0 = 0, t1 = 0;
  if (w > 0) {
    // Time at the clicked column, measured from the axis at x = 45. With a time base of 50000 on
    // 500 columns, x = 295 gives 25000 and half a column is 50, so the readout spans 24950 to
    // 25050 after viewStart.
    const double o = static_cast<double>(x - 45) / w * timeBase;
    const double half = static_cast<double>(timeBase) / w * 0.5;
    t0 = static_cast<int32_t>(ToInt(o - half));
    t1 = static_cast<int32_t>(ToInt(o + half));
  }
  // A click left of the value axis gives a start before the view's origin;
  // it is shown as a negative time rather than wrapped around.
  char buf[160];
  snprintf(buf, sizeof buf, "Sel X: (%lld-%lld), Y: (%lld-%lld)",
           static_cast<long long>(static_cast<int64_t>(viewStart) + t0),
           static_cast<long long>(static_cast<int64_t>(viewStart) + t1), static_cast<long long>(low),
           static_cast<long long>(high));
  return buf;
}

// ---------------------------------------------------------------------------
// Scales

void TimeGraph::DrawValueLabels() {
  const int h = PlotHeight();
  ForEachAxisMark(ValueRange(), h, 10, 9, false, [&](int64_t, int64_t m) {
    int64_t lo, hi;
    // The mark's height is turned back into a row and then into values, so a label shows the
    // middle of what its row covers, in agreement with the click readout.
    PixelToRange(static_cast<int>(h - m), &lo, &hi);
    char buf[32];
    snprintf(buf, sizeof buf, "%3lld", static_cast<long long>((lo + hi) / 2));
    DrawText(surface, font, 5, static_cast<int>(h - m - 5), buf);
  });
}

void TimeGraph::DrawValueGrid() {
  const int h = PlotHeight(), w = PlotWidth();
  ForEachAxisMark(ValueRange(), h, 10, 9, false, [&](int64_t, int64_t m) {
    // A mark at height 0 would paint grey over the black time axis.
    if (m == 0) return;
    FillRect(surface, 42, static_cast<int>(h - m), 3, 1, black);
    FillRect(surface, 46, static_cast<int>(h - m), w, 1, grey);
  });
}

void TimeGraph::DrawLimitLines() {
  const int64_t h = PlotHeight();
  const int w = PlotWidth();
  // Unclamped rows are needed here: a limit outside the axis is left out, whereas a clamped one
  // would appear falsely at the edge.
  const int64_t yMax = RowUnclamped(limitMax), yMin = RowUnclamped(limitMin);
  if (yMax >= 0 && yMax <= h) FillRect(surface, 46, static_cast<int>(yMax), w, 2, red);
  if (yMin >= 0 && yMin <= h) FillRect(surface, 46, static_cast<int>(yMin), w, 2, blue);
}

void TimeGraph::DrawMarkers() {
  if (markerState == -1) return;
  const uint32_t c = markerState == 1 ? markerOn : markerOff;
  const int64_t h = PlotHeight();
  const int H = surface->h;
  int64_t e = (static_cast<int64_t>(markerLevel) - ymin) * h;
  // With an empty or inverted axis the division is skipped, and the clamp below still keeps the
  // marker within the plot height.
  if (ymax > ymin) e /= static_cast<int64_t>(ymax) - ymin;
  const int y0 = static_cast<int>(std::clamp<int64_t>(h - e, 0, std::max<int64_t>(h, 0))) - 4;
  FillRect(surface, 31, y0, 2, 10, c);
  FillRect(surface, 33, y0 + 1, 2, 8, c);
  FillRect(surface, 35, y0 + 2, 2, 6, c);
  FillRect(surface, 37, y0 + 3, 2, 4, c);
  FillRect(surface, 39, y0 + 4, 2, 2, c);
  if (markerPosition >= 0 && static_cast<uint32_t>(markerPosition) <= timeBase && timeBase > 0) {
    // The marker's two-pixel tip is drawn at g + 4, so adding 41 puts it on the axis origin, x =
    // 45, for position 0.
    const int g = ToInt(static_cast<double>(PlotWidth()) / timeBase * markerPosition) + 41;
    FillRect(surface, g + 4, H - 11, 2, 2, c);
    FillRect(surface, g + 3, H - 9, 4, 2, c);
    FillRect(surface, g + 2, H - 7, 6, 2, c);
    FillRect(surface, g + 1, H - 5, 8, 2, c);
    FillRect(surface, g, H - 3, 10, 2, c);
  }
}

void TimeGraph::DrawTimeLabels(uint64_t o0) {
  const int W = surface->w, H = surface->h;
  const int w = PlotWidth(), h = PlotHeight();
  const uint64_t step = timeStep ? timeStep : 10000;
  // Distance from the view start to the next multiple of step: o0 = 25000 with step 10000 gives
  // 5000, so the first label reads 30000. The outer modulo yields 0 rather than a full step when
  // o0 is itself a multiple.
  const uint64_t first = (step - o0 % step) % step;
  char buf[48];
  if (timeBase > 0 && w > 0) {
    for (uint64_t f = first; f <= timeBase; f += step) {
      const int x = static_cast<int>(static_cast<double>(f) * w / timeBase) + 45;
      const int len = snprintf(buf, sizeof buf, " %5llu", static_cast<unsigned long long>(o0 + f));
      // Leaves out a label that would run past the right edge, estimated at 5 pixels per
      // character.
      if (x <= W - 1 - 5 * len) DrawText(surface, font, x - 15, h + 5, buf);
    }
  }
  FillRect(surface, 45, h, w, 1, black);
  FillRect(surface, 45, 0, 1, h, black);
  if (limitsEnabled) DrawLimitLines();
  DrawValueGrid();
  if (timeBase > 0 && w > 0) {
    for (uint64_t f = first; f <= timeBase; f += step) {
      const int x = static_cast<int>(f * static_cast<uint64_t>(w) / timeBase + 45);
      FillRect(surface, x, h + 1, 1, 3, black);
      // At f = 0 the grid line would fall on x = 45 and paint over the value axis.
      if (f != 0) FillRect(surface, x, 0, 1, h, grey);
    }
  }
  snprintf(buf, sizeof buf, "Rsync: %lu", static_cast<unsigned long>(resyncCount));
  DrawText(surface, font, W - 50, H - 10, buf);
  DrawMarkers();
}

void TimeGraph::DrawBackground() {
  if (!surface) return;
  FillRect(surface, 0, 0, surface->w, surface->h, white);
  DrawValueLabels();
  DrawTimeLabels(0);
  // DrawTimeLabels paints the limits before the grid, so they are drawn once more here to lie on
  // top of the grey lines.
  if (limitsEnabled) DrawLimitLines();
}

void TimeGraph::RefreshScales() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (!surface) return;
  DrawBackground();
  // The background has just wiped the curves. When the graph is not live, UpdateScrollbar also
  // redraws them from the history.
  if (!live) UpdateScrollbar();
  Refresh();
}

// Leaves the value labels left of the axis standing, except in the bottom 20 rows, where the first
// time label reaches left of x = 46.
void TimeGraph::ClearPlotArea() {
  const int W = surface->w, H = surface->h;
  FillRect(surface, 46, 0, W - 45, H, white);
  FillRect(surface, 0, H - 20, 46, 20, white);
}

void TimeGraph::DrawBlink() {
  blinkOn = !blinkOn;
  FillRect(surface, 0, surface->h - 10, 10, 10, blinkOn ? red : black);
}

// ---------------------------------------------------------------------------
// History scrolling

void TimeGraph::UpdateHistoryScroll() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  SampleHistory* store = DrawnStore();
  const uint64_t span = store ? store->Span() : 0;
  if (host) {
    if (span > timeBase) {
      // Position equal to range puts the scroll bar at its end, which matches the newest data
      // shown by ScrollTo(0) below.
      host->SetScrollbar(static_cast<int64_t>(span - timeBase), static_cast<int64_t>(span - timeBase));
      host->EnableScrollbar(true);
    } else {
      host->EnableScrollbar(false);
    }
  }
  ScrollTo(0);
}

void TimeGraph::ScrollTo(uint64_t offset) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  lastScrollOffset = offset;
  SampleHistory* store = DrawnStore();
  const uint64_t last = store ? store->LastTs() : 0;
  // Offsets count back from the newest sample: last = 120000, time base 50000 and offset 30000
  // start the view at 40000. The two comparisons come before the subtraction because the unsigned
  // result would wrap when the data is too short.
  if (last < timeBase || last - timeBase < offset)
    viewStart = 0;
  else
    viewStart = last - timeBase - offset;
  RedrawFromHistory(viewStart);
  // Remembered so that UpdateScrollbar can keep the same moment in the middle after the time base
  // changes.
  viewCentre = viewStart + timeBase / 2;
}

void TimeGraph::UpdateScrollbar() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  SampleHistory* store = DrawnStore();
  if (!store) return;
  const uint64_t span = store->Span();
  const uint64_t last = store->LastTs();
  const uint64_t first = last - span;
  const uint64_t half = timeBase / 2;
  // Centres the view on viewCentre but never starts it before the oldest kept sample. The
  // comparison with half prevents an unsigned wrap. With centre 65000 and time base 20000 the view
  // starts at 55000, if the history reaches back that far.
  uint64_t s = viewCentre < half ? first : std::max(viewCentre - half, first);
  // The scroll bar is disabled only if the whole history fits and the view starts at its
  // beginning; a view that starts later still needs the bar to get back.
  if (span <= timeBase && s == first) {
    if (host) host->EnableScrollbar(false);
  } else if (host) {
    const int64_t range = span > timeBase ? static_cast<int64_t>(span - timeBase) : 0;
    host->SetScrollbar(static_cast<int64_t>(s - first), range);
    const int w = PlotWidth();
    // The time covered by two pixels: 50000 on 500 columns gives 200. A result of 0 is not passed
    // on to the host.
    const int scale = w > 0 ? ToInt(static_cast<double>(timeBase) / w * 2.0) : 0;
    if (scale != 0) host->SetScrollScale(scale);
    host->EnableScrollbar(true);
  }
  viewStart = s;
  RedrawFromHistory(s);
}
