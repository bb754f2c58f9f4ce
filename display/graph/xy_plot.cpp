#include "display/graph/xy_plot.h"

#include "display/graph/axis_marks.h"
#include "display/surface.h"
#include "display/graph/time_graph_math.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>

namespace {

using vemo::display::FillRect;
using vemo::display::ForEachAxisMark;

Uint32 Rgb(SDL_Surface* s, uint32_t rgb) {
  return SDL_MapRGB(s->format, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

void Text(SDL_Surface* s, TTF_Font* font, int x, int y, long value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%3ld", value);
  vemo::display::DrawText(s, font, x, y, buf);
}

}  // namespace

bool XyPlot::AddPair(int32_t yVar, int32_t xVar, uint32_t colour) {
  if (pairCount >= kMaxPairs) return false;
  pairs[pairCount] = XyPair{yVar, xVar, false, false, colour};
  ++pairCount;
  return true;
}

int XyPlot::BuildPairs(const std::vector<XyMember>& vars) {
  ClearPairs();
  int dropped = 0;
  for (size_t i = 0; i < vars.size(); ++i) {
    if (vars[i].xyPair < 0 || !vars[i].xyAxisY) continue;
    for (size_t j = 0; j < vars.size(); ++j) {
      if (vars[j].xyAxisY || vars[j].xyPair != vars[i].xyPair) continue;
      if (!AddPair(static_cast<int32_t>(i), static_cast<int32_t>(j), vars[i].colour)) ++dropped;
    }
  }
  return dropped;
}

bool XyPlot::Allocate(uint32_t size, int sets) {
  for (int j = 0; j < pairCount; ++j) {
    setA_[j].reset(new (std::nothrow) XyPoint[size]());  // zeroed: no point valid yet
    if (!setA_[j]) return false;
    if (sets == 2) {
      setB_[j].reset(new (std::nothrow) XyPoint[size]());  // zeroed: no point valid yet
      if (!setB_[j]) return false;
    }
  }
  return true;
}

uint32_t XyPlot::SetBufferSize(int64_t n) {
  for (int j = 0; j < kMaxPairs; ++j) {
    setA_[j].reset();
    setB_[j].reset();
  }
  allocatedPairs = 0;
  uint64_t size = static_cast<uint64_t>(std::clamp<int64_t>(n, 1, UINT32_MAX));
  const int sets = accumulate ? 1 : 2;
  if (pairCount > 0) {
    const uint64_t perPoint = sizeof(XyPoint) * static_cast<uint64_t>(pairCount) * static_cast<uint64_t>(sets);
    size = std::max<uint64_t>(1, std::min<uint64_t>(size, memoryBudget_ / perPoint));
    // A failed allocation falls back to smaller rings rather than failing
    // the start of acquisition.
    while (!Allocate(static_cast<uint32_t>(size), sets)) {
      for (int j = 0; j < kMaxPairs; ++j) {
        setA_[j].reset();
        setB_[j].reset();
      }
      if (size == 1) {
        ringSize = 1;
        ResetRing();
        return ringSize;  // nothing could be allocated: no pairs are stored
      }
      size /= 2;
    }
    allocatedPairs = pairCount;
  }
  ringSize = static_cast<uint32_t>(size);
  ResetRing();
  return ringSize;
}

void XyPlot::ResetRing() {
  state_[0] = state_[1] = XyRingState{};
  for (XyPair& p : pairs) p.yUpdated = p.xUpdated = false;
}

void XyPlot::Flip() {
  if (accumulate) return;
  drawSecond ^= 1;
  state_[FillSet()] = XyRingState{};
  for (XyPair& p : pairs) p.yUpdated = p.xUpdated = false;
}

void XyPlot::AddSample(const int32_t* values, const int32_t* valid, size_t count) {
  const int pairsInUse = std::min(pairCount, allocatedPairs);
  auto isValid = [&](int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < count && valid[index] != 0;
  };
  bool touched = false;
  for (int j = 0; j < pairCount; ++j) {
    XyPair& p = pairs[j];
    if (isValid(p.yVar)) p.yUpdated = touched = true;
    if (isValid(p.xVar)) p.xUpdated = touched = true;
  }
  if (!touched || pairsInUse == 0) return;
  XyRingState& st = state_[FillSet()];
  // A full ring in sweep mode takes no more points until the sweep ends.
  if (st.pointCount >= ringSize && !accumulate) return;
  Ring* set = Set(FillSet());
  // A set the rings were not allocated for (sweep mode switched on after
  // SetBufferSize allocated for rolling) stores nothing.
  if (!set[0]) return;
  bool stored = false;
  const uint32_t at = st.writeIndex;
  for (int j = 0; j < pairsInUse; ++j) {
    const XyPair& p = pairs[j];
    XyPoint& pt = set[j][at];
    // The flags stay set: once both members have arrived, every later sample
    // that updates either member stores the pair's current values again.
    pt.valid = p.yUpdated && p.xUpdated;
    if (pt.valid) {
      pt.horizontal = values[p.yVar];
      pt.vertical = values[p.xVar];
      stored = true;
    }
  }
  if (!stored) return;
  st.writeIndex = (at + 1) % ringSize;
  if (st.pointCount < ringSize) ++st.pointCount;
  else st.oldestIndex = (st.oldestIndex + 1) % ringSize;
}

const XyPoint* XyPlot::DrawnRing(int j) const {
  if (j < 0 || j >= allocatedPairs) return nullptr;
  return DrawnSet() == 0 ? setA_[j].get() : setB_[j].get();
}

void XyPlot::Render(SDL_Surface* s, TTF_Font* font, bool blink) {
  if (s == nullptr) return;
  const int W = s->w, H = s->h;
  const int w = W - 46, h = H - 25;
  const bool lock = SDL_MUSTLOCK(s);
  if (lock && SDL_LockSurface(s) != 0) return;
  SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 255, 255, 255));
  if (lock) SDL_UnlockSurface(s);
  DrawLabels(s, font, W, h);
  if (lock && SDL_LockSurface(s) != 0) return;
  DrawGrid(s, w, h);
  DrawPoints(s, w, h);
  if (blink) {
    blinkOn_ = !blinkOn_;
    FillRect(s, 0, H - 10, 10, 10, blinkOn_ ? SDL_MapRGB(s->format, 255, 0, 0) : SDL_MapRGB(s->format, 0, 0, 0));
  }
  if (lock) SDL_UnlockSurface(s);
}

void XyPlot::DrawGrid(SDL_Surface* s, int w, int h) {
  const Uint32 black = SDL_MapRGB(s->format, 0, 0, 0);
  const Uint32 grey = SDL_MapRGB(s->format, 192, 192, 192);
  FillRect(s, 45, h, w, 1, black);
  FillRect(s, 45, 0, 1, h, black);
  // The vertical marks' pixels count up from the bottom; the horizontal ones
  // start at the plot's left edge (x = 45).
  ForEachAxisMark(int64_t{vMax} - vMin, h, 10, 9, false, [&](int64_t off, int64_t m) {
    if (off == 0) return;
    FillRect(s, 42, static_cast<int>(h - m), 3, 1, black);
    FillRect(s, 46, static_cast<int>(h - m), w, 1, grey);
  });
  ForEachAxisMark(int64_t{hMax} - hMin, w, 50, 29, true, [&](int64_t off, int64_t m) {
    const int x = static_cast<int>(m + 45);
    FillRect(s, x, h + 1, 1, 3, black);
    if (off != 0) FillRect(s, x, 0, 1, h, grey);
  });
}

void XyPlot::DrawLabels(SDL_Surface* s, TTF_Font* font, int W, int h) {
  if (font == nullptr) return;
  ForEachAxisMark(int64_t{vMax} - vMin, h, 10, 9, false, [&](int64_t off, int64_t m) {
    Text(s, font, 5, static_cast<int>(h - m - 5), static_cast<long>(vMin + off));
  });
  ForEachAxisMark(int64_t{hMax} - hMin, W - 45, 50, 29, false, [&](int64_t off, int64_t m) {
    Text(s, font, static_cast<int>(m + 35), h + 5, static_cast<long>(hMin + off));
  });
}

void XyPlot::DrawPoints(SDL_Surface* s, int w, int h) {
  // An empty range has no scale: nothing can be placed (and nothing is
  // divided by zero).
  const int64_t hRange = int64_t{hMax} - hMin;
  const int64_t vRange = int64_t{vMax} - vMin;
  if (hRange == 0 || vRange == 0 || allocatedPairs == 0 || w <= 0 || h <= 0) return;
  const double hs = static_cast<double>(w) / static_cast<double>(hRange);
  const double vs = static_cast<double>(h) / static_cast<double>(vRange);
  const double sw = std::max(static_cast<double>(pointSize), hs);
  const double sh = std::max(static_cast<double>(pointSize), vs);
  const vemo::display::TruncatingDivision vDiv(vRange);
  // The pairs with a drawn ring (a set never allocated has none).
  int drawn = 0;
  Uint32 colours[kMaxPairs];
  const XyPoint* rings[kMaxPairs];
  for (int j = 0; j < std::min(pairCount, allocatedPairs); ++j) {
    if ((rings[drawn] = DrawnRing(j)) == nullptr) continue;
    colours[drawn++] = Rgb(s, pairs[j].colour);
  }
  const XyRingState& st = Drawn();
  const uint32_t count = std::min(st.pointCount, ringSize);
  uint32_t slot = st.oldestIndex % ringSize;
  for (uint32_t i = 0; i < count; ++i, slot = (slot + 1 == ringSize) ? 0 : slot + 1) {
    // The rings are read side by side, one stream each: asking for the
    // points a few cache lines ahead keeps the loop from waiting on memory.
    const uint32_t ahead = slot + 32 < ringSize ? slot + 32 : slot + 32 - ringSize;
    for (int j = 0; j < drawn; ++j) {
      __builtin_prefetch(&rings[j][ahead]);
      const XyPoint& p = rings[j][slot];
      if (!p.valid) continue;
      const double xf = std::clamp((static_cast<double>(p.horizontal) - hMin) * hs + 46.0, 46.0,
                                   static_cast<double>(w + 45));
      const int x = static_cast<int>(xf);
      const int64_t y = std::clamp<int64_t>(h - vDiv.Of((p.vertical - vMin) * h), 0, h);
      FillRect(s, static_cast<int>(x - sw / 2), static_cast<int>(static_cast<double>(y) - sh / 2), static_cast<int>(sw),
           static_cast<int>(sh), colours[j]);
    }
  }
}
