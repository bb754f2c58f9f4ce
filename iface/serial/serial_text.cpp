/*
 * Takes settings out of a driver's config text, turns number texts into values, lists the ports
 * and words the driver messages. TakeSetting works on one shrinking string: the caller passes the
 * same rest for key after key. Number parsing is left to the platform helpers, which get the text
 * as UTF-8.
 */
#include "iface/serial/serial_text.h"

#include <string>

#include "iface/gui/error_box.h"
#include "platform/numtext.h"
#include "platform/serial_port.h"

namespace serialtext {
namespace {
bool IsBlank(wxUniChar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

void TrimStart(wxString* s) {
  size_t i = 0;
  while (i < s->length() && IsBlank((*s)[i])) ++i;
  s->erase(0, i);
}
}  // namespace

bool TakeSetting(wxString* rest, const wxString& key, wxString* value) {
  TrimStart(rest);
  const int pos = rest->Find(key);
  if (pos == wxNOT_FOUND) return false;
  rest->erase(static_cast<size_t>(pos), key.length());
  TrimStart(rest);
  // "Device ttyS0, Baud rate 9600" with key "Device" gives "ttyS0" and leaves " Baud rate 9600"; a
  // last setting without a comma empties rest.
  const int comma = rest->Find(',');
  *value = comma == wxNOT_FOUND ? *rest : rest->Left(static_cast<size_t>(comma));
  if (comma == wxNOT_FOUND) rest->clear();
  else rest->erase(0, static_cast<size_t>(comma) + 1);
  return !value->empty();
}

uint64_t LeadingDecimal(const wxString& text) {
  const std::string s = text.utf8_string();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  // Tested before parsing so that a sign gives 0: "-5" is 0.
  if (i >= s.size() || s[i] < '0' || s[i] > '9') return 0;
  uint64_t v = 0;
  vemo::platform::ParseUnsignedPrefix(s.substr(i), &v);
  return v;
}

bool ParseCNumber(const wxString& text, uint64_t max, uint64_t* value) {
  return vemo::platform::ParseCInteger(text.utf8_string(), max, value);
}

wxArrayString SystemPorts() {
  wxArrayString out;
  for (const std::string& p : vemo::platform::ListSystemSerialPorts()) out.Add(wxString::FromUTF8(p));
  return out;
}

void ShowDriverError(const wxString& message) { PostErrorBox(message); }

wxString LineGoneText(const wxString& name, const wxString& device, const wxString& reason) {
  return "interface " + name + ": the serial line " + device + " has gone (" + reason +
         "); it is read no more until acquisition is started again";
}

}  // namespace serialtext
