/*
 * Picks driver settings out of a comma-separated config text and turns their texts into numbers.
 * TakeSetting consumes the text as it goes, so a caller passes the same string again for the next
 * key; the number readers leave their input alone. The port list and the error display stand apart
 * from this parsing.
 */
#include "iface/serial_text.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

#include <cstdio>
#include <string>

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

// Removes the key, the value and its comma from `rest`: "Parity None, Stop bits 1" with key
// "Parity" gives "None" and leaves " Stop bits 1". The value is read from the start of what
// remains, so keys are taken in the order they stand in the text.
bool TakeSetting(wxString* rest, const wxString& key, wxString* value) {
  TrimStart(rest);
  const int pos = rest->Find(key);
  if (pos == wxNOT_FOUND) return false;
  rest->erase(static_cast<size_t>(pos), key.length());
  TrimStart(rest);
  const int comma = rest->Find(',');
  *value = comma == wxNOT_FOUND ? *rest : rest->Left(static_cast<size_t>(comma));
  if (comma == wxNOT_FOUND) rest->clear();
  else rest->erase(0, static_cast<size_t>(comma) + 1);
  // An empty value also returns false, but its key and comma are already consumed, unlike a
  // missing key.
  return !value->empty();
}

uint64_t LeadingDecimal(const wxString& text) {
  const std::string s = text.utf8_string();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  // The digit test comes before the parser, so a signed text such as "-5" gives 0.
  if (i >= s.size() || s[i] < '0' || s[i] > '9') return 0;
  uint64_t v = 0;
  vemo::platform::ParseUnsignedPrefix(s.substr(i), &v);
  return v;
}

bool ParseCNumber(const wxString& text, uint64_t max, uint64_t* value) {
  const std::string s = text.utf8_string();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  int base = 10;
  if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  } else if (i < s.size() && s[i] == '0') {
    // The leading 0 stays in place to be read as a digit, so "0" alone is 0, while "08" fails.
    base = 8;
  }
  // Catches an empty text and a bare "0x".
  if (i >= s.size()) return false;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    if (d >= base) return false;
    // Tests for overflow before multiplying. With max 255 in base 16, "ff" passes (15 <= (255 -
    // 15) / 16), but a third digit in "100" fails because 16 > 255 / 16 = 15.
    if (v > (max - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return false;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  *value = v;
  return true;
}

wxArrayString SystemPorts() {
  wxArrayString out;
  for (const std::string& p : vemo::platform::ListSystemSerialPorts()) out.Add(wxString::FromUTF8(p));
  return out;
}

void ShowDriverError(const wxString& message) {
  wxAppConsole* app = wxAppConsole::GetInstance();
  if (app != nullptr && app->IsGUI()) {
    // The box opens later from the event loop, after this function has returned, so the lambda
    // holds its own copy of the message.
    app->CallAfter([message] { wxMessageBox(message, "Error", wxOK | wxICON_ERROR); });
  } else {
    std::fprintf(stderr, "%s\n", static_cast<const char*>(message.utf8_str()));
  }
}

}  // namespace serialtext
