/*
 * Writes the graph settings as XML attributes and reads them back over the current values. Loading
 * handles each attribute on its own, so one unusable text does not stop the others, and the limits
 * are applied after parsing. The value axis is repaired last, when both of its ends are known.
 */
#include "display/graph/graph_settings.h"

#include <wx/xml/xml.h>

#include <algorithm>
#include <climits>
#include <string>

#include "display/graph/time_graph.h"
#include "platform/numtext.h"

namespace {

// The leading number of the attribute's text as a signed 64-bit value
// (blanks, an optional sign, digits; the rest ignored). False when the
// attribute is missing or has no digits; digits beyond 64 bits saturate.
bool ReadNumber(const wxXmlNode* e, const char* name, int64_t* out) {
  wxString text;
  if (!e->GetAttribute(name, &text)) return false;
  const std::string s = text.ToStdString();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  bool negative = false;
  // The sign is consumed here because the parser below takes only unsigned digits; "-12abc" yields
  // -12, and a lone "-" fails the digit test.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
  uint64_t u = 0;
  if (!vemo::platform::ParseUnsignedPrefix(s.substr(i), &u)) return false;
  // Capping at this limit keeps both the signed cast and the negation within int64_t.
  const uint64_t limit = uint64_t{1} << 62;  // far beyond every field's range
  const int64_t magnitude = static_cast<int64_t>(std::min(u, limit));
  *out = negative ? -magnitude : magnitude;
  return true;
}

// A number outside 32 bits leaves the field untouched instead of being clamped: "3000000000"
// changes nothing.
void ReadInt32(const wxXmlNode* e, const char* name, int32_t* field) {
  int64_t v = 0;
  if (ReadNumber(e, name, &v) && v >= INT32_MIN && v <= INT32_MAX) *field = static_cast<int32_t>(v);
}

}  // namespace

// AddAttribute appends without looking for an existing name, so the node should not already carry
// these attributes.
void GraphSettings::SaveXml(wxXmlNode* e) const {
  e->AddAttribute("xscale", wxString::Format("%lu", static_cast<unsigned long>(timeBase)));
  e->AddAttribute("yminscale", wxString::Format("%d", static_cast<int>(ymin)));
  e->AddAttribute("ymaxscale", wxString::Format("%d", static_cast<int>(ymax)));
  e->AddAttribute("xyptsz", wxString::Format("%d", static_cast<int>(xyPointSize)));
  e->AddAttribute("bufsz", wxString::Format("%d", static_cast<int>(xyBufferSize)));
  e->AddAttribute("xybufsz", wxString::Format("%d", static_cast<int>(historySize)));
  e->AddAttribute("fps", wxString::Format("%d", static_cast<int>(fps)));
}

void GraphSettings::LoadXml(const wxXmlNode* e) {
  if (e == nullptr || e->GetType() != wxXML_ELEMENT_NODE) return;
  int64_t v = 0;
  // The range test comes before the cast, since 4294967296 would otherwise wrap to 0 and be
  // clamped to the minimum.
  if (ReadNumber(e, "xscale", &v) && v >= 0 && v <= UINT32_MAX)
    timeBase = std::clamp(static_cast<uint32_t>(v), TimeGraph::kMinTimeBase, TimeGraph::kMaxTimeBase);
  ReadInt32(e, "yminscale", &ymin);
  ReadInt32(e, "ymaxscale", &ymax);
  ReadInt32(e, "xyptsz", &xyPointSize);
  ReadInt32(e, "xybufsz", &historySize);
  historySize = std::clamp(historySize, int32_t{0}, kMaxBuffer);
  ReadInt32(e, "bufsz", &xyBufferSize);
  xyBufferSize = std::clamp(xyBufferSize, kMinBuffer, kMaxBuffer);
  wxString text;
  uint64_t f = 0;
  if (e->GetAttribute("fps", &text) && vemo::platform::ParseUnsignedWhole(text.ToStdString(), UINT64_MAX, &f) &&
      f != 0)
    fps = static_cast<int32_t>(std::min<uint64_t>(f, kMaxFps));
  // Runs even when only one end was read: a yminscale of 5 over the default maximum of 1 becomes
  // the range 1 to 5.
  RepairYRange(&ymax, &ymin);
}

void GraphSettings::RepairYRange(int32_t* max, int32_t* min) {
  if (*max < *min) std::swap(*max, *min);
  if (*max == *min) {
    // Raising INT32_MAX would overflow, so there the minimum is lowered instead.
    if (*max == INT32_MAX)
      --*min;
    else
      ++*max;
  }
}
