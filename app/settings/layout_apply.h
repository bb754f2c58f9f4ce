#pragma once
// Applying the layout file "graph.ini" (app/settings/layout_ini.h) to the program,
// without windows: which parts take effect for what the file held, and where
// the frame and floating panes land on the screen.
//
// Threads: GUI thread only.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/settings/layout_ini.h"

namespace vemo::app {

// Layout files larger than this are not read (a real one is a few KiB).
constexpr size_t kMaxLayoutBytes = size_t{1} << 20;

struct LayoutRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const LayoutRect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};

// `r` moved (and, when larger than `area`, shrunk) so that it lies wholly
// inside `area`; unchanged when it does already. An empty area (width or
// height 0: not known) leaves `r` as it is.
LayoutRect KeepInside(const LayoutRect& r, const LayoutRect& area);

// The frame's rectangle for a stored outer size: the size at least the
// minimum and at most the work area (the minimum wins on a smaller screen),
// at the frame's current position moved only as far as needed to keep it on
// the work area.
LayoutRect PlaceFrame(const LayoutRect& current, int width, int height, int minWidth, int minHeight,
                      const LayoutRect& area);

// What the layout file changes.
class LayoutTarget {
 public:
  virtual ~LayoutTarget() = default;
  // The main window's own limit fields (always, also for a missing file:
  // maximum 1, minimum 0, off).
  virtual void SetWindowLimits(int32_t max, int32_t min, bool enabled) = 0;
  // The window's limits into the graph page's numeric table and time graph.
  virtual void ApplyLimitsToGraph() = 0;
  // The frame's outer size.
  virtual void SetFrameSize(int width, int height) = 0;
  // A pane layout text for page 0 (graph page), 1 (LED panel) or 2
  // (command panel); never empty.
  virtual void LoadLayout(int page, const std::string& layout) = 0;
};

// Applies what `ini` read, in the file's order: the limits, the frame size,
// then the layouts; a part missing from the file leaves it and everything
// after it as it was. An empty layout line loads nothing.
void ApplyLayoutIni(const LayoutIni& ini, LayoutTarget* target);

}  // namespace vemo::app
