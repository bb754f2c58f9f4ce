/*
 * Fits rectangles to a work area and replays a parsed layout file on a LayoutTarget. KeepInside
 * and PlaceFrame settle the size first and shift afterwards, because the shift depends on the
 * final size. ApplyLayoutIni walks the parts in sequence and returns at the first one that was not
 * read.
 */
#include "app/settings/layout_apply.h"

#include <algorithm>

namespace vemo::app {

namespace {

bool Known(const LayoutRect& area) { return area.width > 0 && area.height > 0; }

// Moves `r` onto `area` as far as needed; a rectangle larger than the area
// keeps its top left corner on it.
void ShiftInto(LayoutRect* r, const LayoutRect& area) {
  // The max comes last so the left edge wins: in an area from 0 to 1000, x 900 with width 300
  // gives 700, while width 1200 gives -200 and then 0.
  r->x = std::max(area.x, std::min(r->x, area.x + area.width - r->width));
  r->y = std::max(area.y, std::min(r->y, area.y + area.height - r->height));
}

}  // namespace

LayoutRect KeepInside(const LayoutRect& r, const LayoutRect& area) {
  if (!Known(area)) return r;
  LayoutRect out = r;
  out.width = std::min(r.width, area.width);
  out.height = std::min(r.height, area.height);
  ShiftInto(&out, area);
  return out;
}

LayoutRect PlaceFrame(const LayoutRect& current, int width, int height, int minWidth, int minHeight,
                      const LayoutRect& area) {
  LayoutRect r = current;
  r.width = width;
  r.height = height;
  if (Known(area)) {
    r.width = std::min(r.width, area.width);
    r.height = std::min(r.height, area.height);
  }
  // Runs after the cap so that the minimum wins: width 900 in an area of 800 with minimum 850
  // becomes 800, then 850.
  r.width = std::max(r.width, minWidth);
  r.height = std::max(r.height, minHeight);
  if (Known(area)) ShiftInto(&r, area);
  return r;
}

void ApplyLayoutIni(const LayoutIni& ini, LayoutTarget* target) {
  target->SetWindowLimits(ini.limitMax, ini.limitMin, ini.limitsEnabled);
  if (!ini.limitsRead) return;
  target->ApplyLimitsToGraph();
  if (!ini.sizeRead) return;
  target->SetFrameSize(ini.width, ini.height);
  for (int page = 0; page < ini.layoutCount && page < 3; ++page) {
    if (!ini.layouts[page].empty()) target->LoadLayout(page, ini.layouts[page]);
  }
}

}  // namespace vemo::app
