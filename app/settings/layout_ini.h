#pragma once
// The layout file "graph.ini": the graph limits, the main window's outer size
// and the pane layouts of the graph page, the LED panel and the command panel.
//
//   e\n<max>\n<min>\n     limits on (or "d\n": limits off, values not kept)
//   <width> <height>      the frame's outer size, no line end of its own
//   \n<layout>            three times: graph page, LED panel, command panel
//
// Reading stops at the first part that is missing or does not read; what was
// read before it applies, what follows it does not.
#include <cstdint>
#include <string>

namespace vemo::app {

struct LayoutIni {
  // The window's limits; max 1, min 0, off when the file gives none.
  int32_t limitMax = 1;
  int32_t limitMin = 0;
  bool limitsEnabled = false;
  // Whether the file got as far as each part: the limits are applied to the
  // graph page only when `limitsRead`, the size only when `sizeRead`.
  bool limitsRead = false;
  bool sizeRead = false;
  int width = 0;
  int height = 0;
  // The layout texts read, in page order (an empty one loads nothing); fewer
  // than three when the file ends early.
  int layoutCount = 0;
  std::string layouts[3];
};

// A size the reader accepts; anything else counts as missing (the window
// never takes a size that the file got wrong by orders of magnitude).
constexpr int kLayoutMaxSide = 32767;

// Reads the file's contents. The limits are on only when max > min; the
// values are kept either way (the limits dialog shows them).
LayoutIni ParseLayoutIni(const std::string& text);

// The file's contents for these values.
std::string FormatLayoutIni(int32_t limitMax, int32_t limitMin, bool limitsEnabled, int width, int height,
                            const std::string& graphLayout, const std::string& ledLayout,
                            const std::string& cmdLayout);

}  // namespace vemo::app
