// Fuzz target for the graph page's settings element. The input is a
// document; each child of the root named `graphpanel` is read over the
// current settings as the page reads it, applied to the page's drawing core
// and engine as the page applies it, and then used: a sweep run and a
// rolling run of packets cut from the input are drawn with it, and the
// stopped rolling history is scrolled. Checks:
//  - every value lies in the range its dialog or control allows, and the
//    value axis has its maximum above its minimum;
//  - the settings written and read back are the same;
//  - drawing with them stays inside the surface (ASan) and does no
//    undefined arithmetic (UBSan).
#include <wx/xml/xml.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/graph/graph_settings.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/headless_page.h"

namespace {

const char* const kName = "graph_panel";

void CheckRanges(const GraphSettings& s) {
  if (s.timeBase < TimeGraph::kMinTimeBase || s.timeBase > TimeGraph::kMaxTimeBase)
    vemofuzz::Fail(kName, "time base out of range");
  if (s.ymax <= s.ymin) vemofuzz::Fail(kName, "value axis without a span");
  if (s.xyBufferSize < GraphSettings::kMinBuffer || s.xyBufferSize > GraphSettings::kMaxBuffer)
    vemofuzz::Fail(kName, "XY buffer size out of range");
  if (s.historySize < 0 || s.historySize > GraphSettings::kMaxBuffer) vemofuzz::Fail(kName, "history out of range");
  if (s.fps < 1 || s.fps > GraphSettings::kMaxFps) vemofuzz::Fail(kName, "frame rate out of range");
}

bool Same(const GraphSettings& a, const GraphSettings& b) {
  return a.timeBase == b.timeBase && a.ymin == b.ymin && a.ymax == b.ymax && a.xyPointSize == b.xyPointSize &&
         a.xyBufferSize == b.xyBufferSize && a.historySize == b.historySize && a.fps == b.fps;
}

// What the page does with loaded settings (GraphWrapper::LoadXml).
void Apply(const GraphSettings& s, vemofuzz::HeadlessPage& page) {
  TimeGraph& g = page.graph;
  {
    std::lock_guard<std::recursive_mutex> lock(g.mutex);
    g.timeBase = s.timeBase;
    g.ComputeTimeStep();
    g.historySize = s.historySize;
    g.ymax = s.ymax;
    g.ymin = s.ymin;
  }
  page.engine.SetFps(s.fps);
  g.RefreshScales();
}

// Packets from the input: each step takes a time step and two values.
void Run(vemofuzz::HeadlessPage& page, bool rolling, const uint8_t* data, size_t size, uint32_t timeBase) {
  page.Start(rolling);
  uint64_t ts = 0;
  const size_t steps = std::min<size_t>(size / 3, 200);
  for (size_t i = 0; i < steps; ++i) {
    const uint8_t* p = data + 3 * i;
    // Steps of up to a quarter time base reach the sweep ends within a few
    // packets; a zero byte repeats a timestamp.
    ts += static_cast<uint64_t>(p[0]) * (timeBase / 1000 + 1);
    const uint8_t packet[2] = {p[1], p[2]};
    page.engine.OnPacket(packet, 2, ts, 1 + (p[0] & 1));
    if ((i & 15) == 15) page.Draw();
  }
  page.Draw();
  page.Stop();
  if (rolling) page.graph.ScrollTo(ts / 2);
}

}  // namespace

void FuzzGraphPanel(const uint8_t* data, size_t size) {
  wxXmlDocument doc;
  if (!vemofuzz::ParseXml(data, size, &doc)) return;
  GraphSettings s;  // the page's settings before any file
  vemofuzz::HeadlessPage page(2);
  int elements = 0;
  for (const wxXmlNode* c = doc.GetRoot()->GetChildren(); c != nullptr && elements < 4; c = c->GetNext()) {
    if (c->GetType() != wxXML_ELEMENT_NODE || c->GetName() != "graphpanel") continue;
    ++elements;
    s.LoadXml(c);
    CheckRanges(s);

    wxXmlDocument out;
    auto* e = new wxXmlNode(wxXML_ELEMENT_NODE, "graphpanel");
    out.SetRoot(e);
    s.SaveXml(e);
    const std::string bytes = vemofuzz::XmlBytes(out);
    wxXmlDocument back;
    if (!vemofuzz::ParseXml(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &back))
      vemofuzz::Fail(kName, "the written element does not parse");
    GraphSettings again;
    again.LoadXml(back.GetRoot());
    if (!Same(s, again)) vemofuzz::Fail(kName, "the settings read back different:\n" + bytes);

    Apply(s, page);
  }
  if (elements == 0) return;
  Run(page, false, data, size, s.timeBase);
  Run(page, true, data, size, s.timeBase);
}

VEMO_FUZZ_ENTRY(FuzzGraphPanel)
