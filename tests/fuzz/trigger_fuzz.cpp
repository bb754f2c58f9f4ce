// Fuzz target for the trigger's settings element. The input is a document;
// each child of the root named `trigger` is read over the current record as
// the settings loader reads it and handed to the graph page, whose sweep run
// then waits for it on packets cut from the input. Checks:
//  - the pre-trigger time lies in 0..16777215;
//  - the record written and read back is the same;
//  - the page refuses a trigger variable that is not one of its variables
//    (and then keeps the trigger off), and takes every other record as it is;
//  - a sweep run with it stays inside the surface and its arithmetic
//    defined (ASan, UBSan).
#include <wx/xml/xml.h>

#include <algorithm>
#include <string>

#include "display/graph/trigger.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/headless_page.h"

namespace {

const char* const kName = "trigger";
constexpr int kVars = 3;

}  // namespace

void FuzzTrigger(const uint8_t* data, size_t size) {
  wxXmlDocument doc;
  if (!vemofuzz::ParseXml(data, size, &doc)) return;
  Trigger t;  // the main window's record before any file
  int elements = 0;
  for (const wxXmlNode* c = doc.GetRoot()->GetChildren(); c != nullptr && elements < 4; c = c->GetNext()) {
    if (c->GetType() != wxXML_ELEMENT_NODE || c->GetName() != "trigger") continue;
    ++elements;
    t.LoadXml(c);
    if (t.position < 0 || t.position > Trigger::kMaxPosition) vemofuzz::Fail(kName, "pre-trigger time out of range");

    wxXmlDocument out;
    auto* e = new wxXmlNode(wxXML_ELEMENT_NODE, "trigger");
    out.SetRoot(e);
    t.SaveXml(e);
    const std::string bytes = vemofuzz::XmlBytes(out);
    wxXmlDocument back;
    if (!vemofuzz::ParseXml(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &back))
      vemofuzz::Fail(kName, "the written element does not parse");
    Trigger again;
    again.en = !t.en;  // every field must come from the file
    again.value = ~t.value;
    again.position = t.position == 0 ? 1 : 0;
    again.variable = ~t.variable;
    again.slope_falling = !t.slope_falling;
    again.slope_rising = !t.slope_rising;
    again.LoadXml(back.GetRoot());
    if (!(again == t)) vemofuzz::Fail(kName, "the record reads back different:\n" + bytes);
  }
  if (elements == 0) return;

  // The settings loader hands the record to the graph page after the last
  // element (also a disabled one).
  vemofuzz::HeadlessPage page(kVars);
  const bool known = t.variable >= 0 && t.variable < kVars;
  if (page.engine.SetTrigger(t) != known) vemofuzz::Fail(kName, "SetTrigger's verdict on the variable");
  const Trigger used = page.engine.GetTrigger();
  if (!known && used.en) vemofuzz::Fail(kName, "a trigger on no variable stayed on");
  if (known && !(used == t)) vemofuzz::Fail(kName, "the page changed a valid record");

  page.Start(false);
  uint64_t ts = 0;
  const size_t steps = std::min<size_t>(size / 3, 300);
  for (size_t i = 0; i < steps; ++i) {
    const uint8_t* p = data + 3 * i;
    ts += static_cast<uint64_t>(p[0]) * 1000;
    const uint8_t packet[kVars] = {p[1], p[2], p[1]};
    page.engine.OnPacket(packet, kVars, ts, 1 + p[2] % kVars);
    page.Draw();
  }
  page.Stop();
}

VEMO_FUZZ_ENTRY(FuzzTrigger)
