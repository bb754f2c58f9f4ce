#include "display/graph/trigger.h"

#include <wx/xml/xml.h>

#include <algorithm>
#include <climits>
#include <string>


namespace {

// The leading decimal number of `text` (blanks, then an optional sign, then
// digits; whatever follows is ignored). False when there are no digits or the
// number does not fit in 32 signed bits.
bool ParseInt32Prefix(const wxString& text, int32_t* out) {
  const std::string s = text.ToStdString();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\v' ||
                          s[i] == '\f'))
    ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
  int64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > int64_t{1} << 32) return false;  // already beyond 32 bits either way
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

void ReadInt(const wxXmlNode* e, const char* name, int32_t* field) {
  wxString text;
  int32_t v = 0;
  if (e->GetAttribute(name, &text) && ParseInt32Prefix(text, &v)) *field = v;
}

void ReadBool(const wxXmlNode* e, const char* name, bool* field) {
  wxString text;
  if (e->GetAttribute(name, &text)) *field = (text == "1");
}

const char* Bool(bool b) { return b ? "1" : "0"; }

}  // namespace

void Trigger::SaveXml(wxXmlNode* e) const {
  e->AddAttribute("en", Bool(en));
  e->AddAttribute("value", wxString::Format("%ld", static_cast<long>(value)));
  e->AddAttribute("position", wxString::Format("%ld", static_cast<long>(position)));
  e->AddAttribute("variable", wxString::Format("%d", static_cast<int>(variable)));
  e->AddAttribute("slope_falling", Bool(slope_falling));
  e->AddAttribute("slope_rising", Bool(slope_rising));
}

void Trigger::LoadXml(const wxXmlNode* e) {
  if (e == nullptr) return;
  ReadBool(e, "en", &en);
  ReadInt(e, "value", &value);
  ReadInt(e, "position", &position);
  // A negative time would become a huge unsigned history window downstream.
  position = std::clamp(position, int32_t{0}, kMaxPosition);
  ReadInt(e, "variable", &variable);
  ReadBool(e, "slope_falling", &slope_falling);
  ReadBool(e, "slope_rising", &slope_rising);
}
