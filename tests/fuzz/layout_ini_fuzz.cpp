// Fuzz target for the layout file "graph.ini". The input is the file's
// contents, read and applied as the main window applies it at its start
// (ApplyLayoutIni), with the frame placed on a few screens as the window
// places itself. Checks:
//  - the window's limits are always set; the graph gets them, the frame
//    its size and the pages their non-empty layouts only as far as the file
//    was read, in that order;
//  - the frame placed for the size read is at least its minimum and, on a
//    screen that holds the minimum, lies wholly on the screen;
//  - the limits are on only with the maximum above the minimum; a size read
//    is inside the accepted range; at most three layout texts, none holding
//    a line end;
//  - what was read, written back as the program writes the file, reads
//    back the same.
#include <string>

#include <vector>

#include "app/settings/layout_apply.h"
#include "app/settings/layout_ini.h"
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

// What the main window does with the file, recorded: the calls in order,
// and the frame placed on `area` as MainWindow::SetFrameSize places it.
class RecordingWindow : public vemo::app::LayoutTarget {
 public:
  explicit RecordingWindow(const vemo::app::LayoutRect& area) : area_(area) {}
  void SetWindowLimits(int32_t, int32_t, bool) override { calls.push_back('L'); }
  void ApplyLimitsToGraph() override { calls.push_back('G'); }
  void SetFrameSize(int width, int height) override {
    calls.push_back('S');
    const vemo::app::LayoutRect r =
        vemo::app::PlaceFrame(vemo::app::LayoutRect{100, 80, 920, 800}, width, height, kMinW, kMinH, area_);
    if (r.width < kMinW || r.height < kMinH) vemofuzz::Fail(kName, "the frame below its minimum size");
    const bool known = area_.width > 0 && area_.height > 0;
    if (known && kMinW <= area_.width && kMinH <= area_.height &&
        (r.x < area_.x || r.y < area_.y || r.x + r.width > area_.x + area_.width ||
         r.y + r.height > area_.y + area_.height))
      vemofuzz::Fail(kName, "the frame placed off the screen");
  }
  void LoadLayout(int page, const std::string& layout) override {
    if (layout.empty()) vemofuzz::Fail(kName, "an empty layout loaded");
    calls.push_back(static_cast<char>('0' + page));
  }
  std::string calls;
  static constexpr int kMinW = 600, kMinH = 400;

 private:
  vemo::app::LayoutRect area_;
};

// The calls the file must give.
std::string ExpectedCalls(const vemo::app::LayoutIni& ini) {
  std::string calls = "L";
  if (!ini.limitsRead) return calls;
  calls += 'G';
  if (!ini.sizeRead) return calls;
  calls += 'S';
  for (int page = 0; page < ini.layoutCount; ++page)
    if (!ini.layouts[page].empty()) calls += static_cast<char>('0' + page);
  return calls;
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

  // Screens: a common one, one smaller than the frame's minimum, one beside
  // another (not at 0,0), and one not known yet.
  const vemo::app::LayoutRect screens[] = {{0, 0, 1280, 1024}, {0, 0, 500, 300}, {1920, 24, 1024, 744}, {0, 0, 0, 0}};
  for (const vemo::app::LayoutRect& area : screens) {
    RecordingWindow window(area);
    vemo::app::ApplyLayoutIni(ini, &window);
    if (window.calls != ExpectedCalls(ini)) vemofuzz::Fail(kName, "applied " + window.calls);
  }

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
