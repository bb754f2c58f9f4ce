// Fuzz target for the layout file "graph.ini". The input is the file's
// contents. Checks:
//  - the limits are on only with the maximum above the minimum; a size read
//    is inside the accepted range; at most three layout texts, none holding
//    a line end;
//  - what was read, written back as the program writes the file, reads
//    back the same.
#include <string>

#include "app/layout_ini.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

const char* const kName = "layout_ini";

bool Same(const vemo::app::LayoutIni& a, const vemo::app::LayoutIni& b) {
  if (a.limitMax != b.limitMax || a.limitMin != b.limitMin || a.limitsEnabled != b.limitsEnabled) return false;
  if (a.sizeRead != b.sizeRead || a.width != b.width || a.height != b.height) return false;
  // A layout the file does not reach loads nothing, as an empty one does.
  for (int i = 0; i < 3; ++i) {
    const std::string none;
    if ((i < a.layoutCount ? a.layouts[i] : none) != (i < b.layoutCount ? b.layouts[i] : none)) return false;
  }
  return true;
}

}  // namespace

void FuzzLayoutIni(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const vemo::app::LayoutIni ini = vemo::app::ParseLayoutIni(text);
  if (ini.limitsEnabled && !(ini.limitMax > ini.limitMin)) vemofuzz::Fail(kName, "limits on without a span");
  if (ini.sizeRead && (ini.width <= 0 || ini.height <= 0 || ini.width > vemo::app::kLayoutMaxSide ||
                       ini.height > vemo::app::kLayoutMaxSide))
    vemofuzz::Fail(kName, "size out of range");
  if (ini.sizeRead && !ini.limitsRead) vemofuzz::Fail(kName, "a size read without the limits before it");
  if (ini.layoutCount < 0 || ini.layoutCount > 3 || (ini.layoutCount > 0 && !ini.sizeRead))
    vemofuzz::Fail(kName, "layout count");
  for (int i = 0; i < ini.layoutCount; ++i)
    if (ini.layouts[i].find('\n') != std::string::npos) vemofuzz::Fail(kName, "a layout with a line end");

  // The window writes what it has: the limits as read, its size, and the
  // three layouts (an empty text for a page the file did not reach).
  if (!ini.sizeRead) return;
  const std::string written = vemo::app::FormatLayoutIni(ini.limitMax, ini.limitMin, ini.limitsEnabled, ini.width,
                                                         ini.height, ini.layouts[0], ini.layouts[1], ini.layouts[2]);
  vemo::app::LayoutIni again = vemo::app::ParseLayoutIni(written);
  vemo::app::LayoutIni expected = ini;
  if (!ini.limitsEnabled) {  // "d" keeps no values
    expected.limitMax = 1;
    expected.limitMin = 0;
  }
  if (!Same(expected, again)) vemofuzz::Fail(kName, "the file written back reads different");
}

VEMO_FUZZ_ENTRY(FuzzLayoutIni)
