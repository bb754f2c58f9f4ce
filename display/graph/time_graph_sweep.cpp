// The time graph's sweep painter: a finished sweep (or a stretch of the
// rolling history) drawn sample by sample.
#include <algorithm>
#include <cmath>
#include <climits>

#include "display/surface.h"
#include "display/graph/time_graph.h"
#include "display/graph/time_graph_math.h"

using vemo::display::FillRect;
using vemo::display::NearestDown;
using vemo::display::ToInt;

void TimeGraph::Join(int x, int a, int b, uint32_t pixel) {
  const int h = PlotHeight();
  const int top = std::min(a, b), bottom = std::min(std::max(a, b), h);
  if (bottom >= top) FillRect(surface, x, top, 1, bottom - top + 1, pixel);
}

inline void TimeGraph::PaintColumn(int x, int a, int b, uint32_t pixel, int var) {
  if (x < 0 || x >= surface->w) return;
  a = std::max(a, 0);
  b = std::min(b, surface->h - 1);
  if (a > b) return;
  if (x != columnRunsX) {
    FlushColumn();
    columnRunsX = x;
    columnLo = a;
    columnHi = b;
  }
  columnLo = a < columnLo ? a : columnLo;
  columnHi = b > columnHi ? b : columnHi;
  if (columnRunCount > 0) {
    // Two runs of one colour in a row paint what their union paints.
    Run& last = columnRuns[columnRunCount - 1];
    if (last.pixel == pixel && a <= last.b + 1 && b >= last.a - 1) {
      last.a = std::min(last.a, a);
      last.b = std::max(last.b, b);
      return;
    }
  }
  if (columnRunCount == columnRuns.size()) columnRuns.resize(columnRuns.size() * 2 + 64);
  columnRuns[columnRunCount++] = Run{a, b, pixel, var};
}

// Paints the rows a..b of the column at `base` that no later run painted;
// returns how many that were.
inline int TimeGraph::PaintRows(uint8_t* base, int pitch, int a, int b, uint32_t pixel) {
  const uint8_t c0 = pixel & 0xFF, c1 = (pixel >> 8) & 0xFF, c2 = (pixel >> 16) & 0xFF;
  int painted = 0;
  for (int w = a >> 6; w <= b >> 6; ++w) {
    const int lo = std::max(a, w * 64) - w * 64, hi = std::min(b, w * 64 + 63) - w * 64;
    const uint64_t span = (hi == 63 ? ~uint64_t{0} : ((uint64_t{1} << (hi + 1)) - 1)) & ~((uint64_t{1} << lo) - 1);
    uint64_t fresh = span & ~paintedRows[static_cast<size_t>(w)];
    if (!fresh) continue;
    paintedRows[static_cast<size_t>(w)] |= fresh;
    painted += __builtin_popcountll(fresh);
    while (fresh) {
      const int row = w * 64 + __builtin_ctzll(fresh);
      uint8_t* p = base + row * pitch;
      p[0] = c0;
      p[1] = c1;
      p[2] = c2;
      fresh &= fresh - 1;
    }
  }
  return painted;
}

void TimeGraph::FlushColumn() {
  if (columnRunsX < 0 || columnRunCount == 0 || !surface) {
    columnRunCount = 0;
    columnRunsX = -1;
    return;
  }
  paintedRows.assign(static_cast<size_t>((surface->h + 63) / 64), 0);
  if (spans.size() < static_cast<size_t>(count)) spans.resize(static_cast<size_t>(count), VarSpan{0, 0, 0});
  if (++flushSerial == 0) {  // the serial wrapped: no stale span may look current
    for (VarSpan& sp : spans) sp.serial = 0;
    flushSerial = 1;
  }
  auto* base = static_cast<uint8_t*>(surface->pixels) + columnRunsX * 3;
  const int pitch = surface->pitch;
  VarSpan* const spanOf = spans.data();
  const size_t nSpans = spans.size();
  // Every row the column's runs reach lies in columnLo..columnHi: once all
  // of those are painted, the earlier runs are covered everywhere.
  const int reach = columnHi - columnLo + 1;
  int painted = 0;
  for (size_t k = columnRunCount; k-- > 0;) {
    const Run& r = columnRuns[k];
    const size_t v = static_cast<size_t>(r.var);
    if (v >= nSpans || spanOf[v].serial != flushSerial) {
      painted += PaintRows(base, pitch, r.a, r.b, r.pixel);
      if (v < nSpans) spanOf[v] = VarSpan{r.a, r.b, flushSerial};
    } else {
      // The later runs of this variable painted sp.lo..sp.hi (no later run
      // of any variable left a row there for this one): only the rows
      // beyond that span can still be this run's.
      VarSpan& sp = spanOf[v];
      const int lo = sp.lo, hi = sp.hi;
      if (r.a >= lo && r.b <= hi) continue;
      if (r.a < lo) painted += PaintRows(base, pitch, r.a, std::min(r.b, lo - 1), r.pixel);
      if (r.b > hi) painted += PaintRows(base, pitch, std::max(r.a, hi + 1), r.b, r.pixel);
      if (r.a <= hi + 1 && r.b >= lo - 1) {
        // Touching or overlapping: the painted rows form one span again.
        sp.lo = std::min(lo, r.a);
        sp.hi = std::max(hi, r.b);
      } else if (r.b - r.a > hi - lo) {
        sp.lo = r.a;  // apart (a variable's chain broken): keep the larger
        sp.hi = r.b;
      }
    }
    if (painted >= reach) break;
  }
  columnRunCount = 0;
  columnRunsX = -1;
}

TimeGraph::SweepGeom TimeGraph::MakeGeom(uint32_t tb) {
  SweepGeom g;
  g.h = PlotHeight();
  g.m = tb ? static_cast<double>(PlotWidth()) / tb : 0.0;
  g.bw = ToInt(g.m + 1);
  // Values at or beyond the axis ends clamp to the edges; those inside are
  // looked up when the axis is narrow enough for a table (the same rows
  // SweepRow gives, without a division per sample).
  const int64_t range = static_cast<int64_t>(ymax) - ymin;
  if (range > 1 && range <= (1 << 20) && g.h > 0) {
    if (rowTableMin != ymin || rowTableMax != ymax || rowTableH != g.h) {
      rowTable.resize(static_cast<size_t>(range + 1));
      for (int64_t k = 0; k <= range; ++k) rowTable[static_cast<size_t>(k)] = SweepRow(static_cast<int32_t>(ymin + k));
      rowTableMin = ymin;
      rowTableMax = ymax;
      rowTableH = g.h;
    }
    g.table = rowTable.data();
    g.tableLo = ymin;
    g.tableSize = range + 1;
  }
  return g;
}

void TimeGraph::DrawOneSample(const SweepGeom& g, int i, int32_t v, int64_t tRel) {
  FoldRange(v);
  const int h = g.h;
  int y;
  const int64_t k = static_cast<int64_t>(v) - g.tableLo;
  if (g.table && k >= 0 && k < g.tableSize)
    y = g.table[k];
  else
    y = SweepRow(v);
  const double m = g.m;
  const int x = ToInt(static_cast<double>(tRel) * m + 45);
  const uint32_t c = colours[i];
  const int prevY = lastY[i];
  if (x > 45) {
    const int bw = g.bw;
    if (!fastDrawing) {
      FillRect(surface, x, y, bw, 3, c);
      Join(x, prevY, y, c);
    } else if (bw == 1) {
      // Block and join share column x and form one run of rows.
      const int top = std::min(prevY, y);
      const int bottom = std::max(std::min(std::max(prevY, y), h), y + 2);
      PaintColumn(x, top, bottom, c, i);
    } else {
      FlushColumn();
      FillRect(surface, x, y, bw, 3, c);
      Join(x, prevY, y, c);
    }
  }
  lastY[i] = y;
  if (lastX[i] < x) {
    const int64_t hx = lastX[i];
    const int64_t hw = static_cast<int64_t>(x) - hx;
    if (!fastDrawing) {
      FillRect(surface, static_cast<int>(hx), prevY, static_cast<int>(std::min<int64_t>(hw, INT_MAX)), 2, c);
    } else {
      FastHold(c, hx, x, prevY);
    }
  }
  if (lastX[i] != x) lastX[i] = x;
}

// The previous value held as a 2-row line from column hx up to x - 1.
void TimeGraph::FastHold(uint32_t c, int64_t hx, int x, int row) {
  const int x0 = static_cast<int>(std::max<int64_t>(hx, 0));
  const int x1 = std::min(x - 1, surface->w - 1);
  const int r0 = std::max(row, 0), r1 = std::min(row + 1, surface->h - 1);
  if (x0 > x1 || r0 > r1) return;
  if (columnRunsX >= x0 && columnRunsX <= x1) FlushColumn();
  auto* px = static_cast<uint8_t*>(surface->pixels);
  const uint8_t c0 = c & 0xFF, c1 = (c >> 8) & 0xFF, c2 = (c >> 16) & 0xFF;
  for (int r = r0; r <= r1; ++r) {
    uint8_t* p = px + r * surface->pitch + x0 * 3;
    for (int xx = x0; xx <= x1; ++xx, p += 3) {
      p[0] = c0;
      p[1] = c1;
      p[2] = c2;
    }
  }
}

namespace {

// The column of a sample `rel` time units after the sweep's start.
inline int ColumnOf(uint64_t rel, double m) {
  const double xd = static_cast<double>(static_cast<int64_t>(std::min<uint64_t>(rel, INT64_MAX))) * m + 45;
  return xd < 2147483647.0 ? static_cast<int>(xd) : INT_MAX;
}

// The first time after `rel` whose column lies beyond `x` (ColumnOf(rel)):
// the estimate from the scale, corrected to the exact boundary of
// ColumnOf, which never decreases with the time. rel + 1 (no saving, always
// right) where the estimate does not settle within a few steps.
uint64_t NextColumnTime(uint64_t rel, int x, double m) {
  if (!(m > 0) || x == INT_MAX || rel >= (uint64_t{1} << 52)) return rel + 1;
  const double guess = std::ceil((static_cast<double>(x) + 1 - 45) / m);
  if (!(guess > static_cast<double>(rel)) || guess > 4.0e15) return rel + 1;
  uint64_t t = static_cast<uint64_t>(guess);
  for (int step = 0; step < 8 && ColumnOf(t, m) <= x; ++step) ++t;
  if (ColumnOf(t, m) <= x) return rel + 1;
  for (int step = 0; step < 8 && t - 1 > rel && ColumnOf(t - 1, m) > x; ++step) --t;
  if (t - 1 > rel && ColumnOf(t - 1, m) > x) return rel + 1;
  return t;
}

}  // namespace

// The sweep painter's inner loop for the common case (sample blocks one
// pixel wide): the same steps as DrawOneSample, with the per-redraw values
// kept in locals.
bool TimeGraph::DrawChunkFast(const SweepGeom& g, const SampleEntry* entries, int n, uint64_t start) {
  int32_t* ly = lastY.data();
  int64_t* lx = lastX.data();
  const uint32_t* col = colours.data();
  const int h = g.h;
  const double m = g.m;
  const uint64_t tb = timeBase;
  uint64_t colFrom = 1, colTo = 0;  // times [colFrom, colTo) fall in column colX
  int colX = 0;
  // The value range seen, in locals for the loop (FoldRange's steps).
  int32_t seenMin = runMin, seenMax = runMax;
  bool reset = rangeReset != 0;
  bool ended = false;
  for (int k = 0; k < n && !ended; ++k) {
    const SampleEntry& e = entries[k];
    const int i = e.variable;
    if (i < 0 || i >= count) continue;
    const int32_t v = e.value;
    if (e.timestamp < start) {
      ly[i] = ValueRow(v);
      continue;
    }
    const uint64_t rel = e.timestamp - start;
    if (reset) {
      reset = false;
      seenMin = seenMax = v;
    } else {
      seenMax = v > seenMax ? v : seenMax;
      seenMin = v < seenMin ? v : seenMin;
    }
    const int64_t key = static_cast<int64_t>(v) - g.tableLo;
    const int y = (g.table && key >= 0 && key < g.tableSize) ? g.table[key] : SweepRow(v);
    // Samples come in time order, many to a column: the column's times are
    // known once its first sample was placed, and the rest are compared
    // with them instead of being converted one by one.
    if (rel < colFrom || rel >= colTo) {
      colX = ColumnOf(rel, m);
      colFrom = rel;
      colTo = NextColumnTime(rel, colX, m);
    }
    const int x = colX;
    const int prevY = ly[i];
    if (x > 45) {
      const int top = prevY < y ? prevY : y;
      const int hi = prevY > y ? prevY : y;
      const int joinBottom = hi < h ? hi : h;
      PaintColumn(x, top, joinBottom > y + 2 ? joinBottom : y + 2, col[i], i);
    }
    ly[i] = y;
    if (lx[i] < x) FastHold(col[i], lx[i], x, prevY);
    lx[i] = x;
    ended = rel > tb;
  }
  runMin = seenMin;
  runMax = seenMax;
  rangeReset = reset ? 1 : 0;
  return ended;
}

void TimeGraph::DrawSamples(const int32_t* values, int64_t tRel, uint32_t tb, const int32_t* flags) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (!surface) return;
  const SweepGeom g = MakeGeom(tb);
  for (int i = 0; i < count; ++i)
    if (flags[i]) DrawOneSample(g, i, values[i], tRel);
  FlushColumn();
}

void TimeGraph::RedrawFromHistory(uint64_t start) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  SampleHistory* store = DrawnStore();
  if (!store || !surface) return;
  rangeReset = 1;
  ClearPlotArea();
  std::fill(lastX.begin(), lastX.end(), 45);
  columnRunCount = 0;
  columnRunsX = -1;
  shownMax = runMax;
  shownMin = runMin;
  DrawValueLabels();
  DrawTimeLabels(start);
  const SweepGeom g = MakeGeom(timeBase);
  store->Rewind();
  bool done = false;
  while (!done) {
    if (fastDrawing && g.bw == 1) {
      // Drawn in place, one block run at a time under the store's lock.
      std::lock_guard<std::recursive_mutex> storeLock(store->Mutex());
      int n = 0;
      const SampleEntry* run = store->NextRun(&n);
      if (n == 0) break;
      done = DrawChunkFast(g, run, n, start);
      continue;
    }
    const int n = store->ReadChunk(chunk.data(), static_cast<int>(chunk.size()));
    if (n == 0) break;
    for (int k = 0; k < n; ++k) {
      const SampleEntry& e = chunk[static_cast<size_t>(k)];
      if (e.variable < 0 || e.variable >= count) continue;
      if (e.timestamp < start) {
        lastY[e.variable] = ValueRow(e.value);
        continue;
      }
      const uint64_t rel = e.timestamp - start;
      DrawOneSample(g, e.variable, e.value, static_cast<int64_t>(std::min<uint64_t>(rel, INT64_MAX)));
      if (rel > timeBase) {
        done = true;
        break;
      }
    }
  }
  FlushColumn();
  shownMax = runMax;
  shownMin = runMin;
  Refresh();
}

void TimeGraph::OnRedrawEvent() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (!live || !surface) return;
  RedrawFromHistory(0);
  DrawBlink();
  Refresh();
}

