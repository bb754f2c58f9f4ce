/*
 * Turns typed hexadecimal text into canonical text, bytes or one number. The byte-string functions
 * share HexDigits, which reduces the input to bare digits, so the text shown and the bytes made
 * from it agree. HexCellText takes its own way through ParseCInteger and, unlike the others, can
 * refuse its input.
 */
#include "vars/hex_text.h"

#include <algorithm>
#include <string>

#include "platform/numtext.h"

namespace {

// Expects a digit or a lower-case a-f, as HexDigits delivers them: 'b' gives 98 - 97 + 10 = 11,
// while 'B' would give -21.
int HexValue(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

// The digits of the canonical form without its blanks or "0x": lower case,
// blanks removed, one leading "0x" dropped, non-digits turned into '0'.
std::string HexDigits(const wxString& text) {
  std::string t;
  t.reserve(text.length());
  for (wxString::const_iterator i = text.begin(); i != text.end(); ++i) {
    const wxUniChar::value_type c = (*i).GetValue();
    // Only the space is skipped; a tab stays and ends up as a '0' digit.
    if (c == ' ') continue;
    // Only ASCII letters change case; whatever else is not a digit becomes '0'.
    t.push_back(c < 128 ? static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c) : '?');
  }
  size_t first = 0;
  // Blanks and upper case are gone by now, so "0X12" and "0 x12" lose their prefix too. Only one
  // is dropped: "0x0x1" leaves "0x1", which becomes "001".
  if (t.size() >= 2 && t[0] == '0' && t[1] == 'x') first = 2;
  std::string digits;
  digits.reserve(t.size() - first);
  for (size_t i = first; i < t.size(); ++i) {
    const char c = t[i];
    digits.push_back((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ? c : '0');
  }
  return digits;
}

}  // namespace

wxString NormalizeHexString(wxString text, int32_t mode) {
  const std::string digits = HexDigits(text);
  std::string out = mode == 0 ? "0x " : "";
  out.reserve(out.size() + digits.size() + digits.size() / 2);
  for (size_t i = 0; i < digits.size(); i += 2) {
    out.push_back(digits[i]);
    if (i + 1 < digits.size()) {
      out.push_back(digits[i + 1]);
      out.push_back(' ');
    }
  }
  return wxString::FromAscii(out.c_str());
}

std::vector<uint8_t> HexStringToBytes(const wxString& text) {
  const std::string digits = HexDigits(text);
  // Rounds up so that an odd last digit gets its own byte: "123" has 3 digits and gives 2 bytes,
  // 0x12 and 0x03.
  std::vector<uint8_t> bytes((digits.size() + 1) / 2);
  for (size_t j = 0; j < bytes.size(); ++j) {
    const size_t i = 2 * j;
    bytes[j] = static_cast<uint8_t>(i + 1 < digits.size() ? HexValue(digits[i]) << 4 | HexValue(digits[i + 1])
                                                          : HexValue(digits[i]));
  }
  return bytes;
}

void HexStringToBytes(uint8_t** out, int32_t* len, const wxString& text) {
  const std::vector<uint8_t> bytes = HexStringToBytes(text);
  *out = new uint8_t[bytes.size()];
  std::copy(bytes.begin(), bytes.end(), *out);
  *len = static_cast<int32_t>(bytes.size());
}

bool HexCellText(const wxString& text, wxString* cell) {
  wxString t = text;
  t.Replace(" ", "");
  uint64_t v = 0;
  // The 32-bit limit keeps the cast below lossless even where unsigned long has 32 bits.
  if (!t.IsAscii() || !vemo::platform::ParseCInteger(t.ToStdString(), 0xFFFFFFFFu, &v)) return false;
  *cell = wxString::Format("0x%lx", static_cast<unsigned long>(v));
  return true;
}
