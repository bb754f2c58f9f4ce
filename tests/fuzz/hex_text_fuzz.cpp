// Fuzz target for the hex texts typed into the command panel (byte strings)
// and into the hex cells of the grids (32-bit numbers). The first byte picks
// the mode of the byte-string form; the rest is the text (UTF-8, or each
// byte one character when it is not UTF-8). Checks:
//  - the canonical form holds only hex digits in pairs followed by a blank
//    (a last single digit alone), behind "0x " in mode 0, and is its own
//    canonical form;
//  - the bytes of a text are the pairs of its canonical form, and both byte
//    conversions agree;
//  - a hex cell's number is "0x" and lower-case digits without leading
//    zeros, and reads back as itself.
#include <wx/string.h>

#include <string>
#include <vector>

#include "tests/fuzz/fuzz_target.h"
#include "vars/hex_text.h"

namespace {

const char* const kName = "hex_text";

int Digit(wxUniChar c) {
  const auto v = c.GetValue();
  if (v >= '0' && v <= '9') return static_cast<int>(v - '0');
  if (v >= 'a' && v <= 'f') return static_cast<int>(v - 'a' + 10);
  return -1;
}

// The digits of a canonical text, checking its shape on the way.
std::vector<int> CanonicalDigits(const wxString& text, int mode) {
  size_t i = 0;
  if (mode == 0) {
    if (!text.StartsWith("0x ")) vemofuzz::Fail(kName, "mode 0 text without its \"0x \"");
    i = 3;
  }
  std::vector<int> digits;
  while (i < text.length()) {
    const int d = Digit(text[i]);
    if (d < 0) vemofuzz::Fail(kName, "a canonical text holds a non-digit");
    digits.push_back(d);
    ++i;
    if (i == text.length()) break;  // a last single digit
    const int e = Digit(text[i]);
    if (e < 0) vemofuzz::Fail(kName, "a pair is broken");
    digits.push_back(e);
    ++i;
    if (i >= text.length() || text[i] != ' ') vemofuzz::Fail(kName, "a pair without its blank");
    ++i;
  }
  return digits;
}

}  // namespace

void FuzzHexText(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const int mode = data[0] & 1;
  const char* text8 = reinterpret_cast<const char*>(data + 1);
  wxString text = wxString::FromUTF8(text8, size - 1);
  if (text.empty() && size > 1) text = wxString::From8BitData(text8, size - 1);

  const wxString canon = NormalizeHexString(text, mode);
  const std::vector<int> digits = CanonicalDigits(canon, mode);
  if (NormalizeHexString(canon, mode) != canon) vemofuzz::Fail(kName, "the canonical form is not its own");

  const std::vector<uint8_t> bytes = HexStringToBytes(text);
  if (bytes.size() != (digits.size() + 1) / 2) vemofuzz::Fail(kName, "byte count");
  for (size_t j = 0; j < bytes.size(); ++j) {
    const int want = 2 * j + 1 < digits.size() ? digits[2 * j] << 4 | digits[2 * j + 1] : digits[2 * j];
    if (bytes[j] != want) vemofuzz::Fail(kName, "a byte differs from its pair");
  }
  uint8_t* raw = nullptr;
  int32_t len = -1;
  HexStringToBytes(&raw, &len, text);
  if (len != static_cast<int32_t>(bytes.size()) || !std::equal(bytes.begin(), bytes.end(), raw))
    vemofuzz::Fail(kName, "the two byte conversions differ");
  delete[] raw;

  wxString cell;
  if (HexCellText(text, &cell)) {
    if (!cell.StartsWith("0x") || cell.length() < 3 || cell.length() > 10) vemofuzz::Fail(kName, "cell shape");
    for (size_t i = 2; i < cell.length(); ++i)
      if (Digit(cell[i]) < 0) vemofuzz::Fail(kName, "cell digit");
    if (cell.length() > 3 && cell[2] == '0') vemofuzz::Fail(kName, "cell with a leading zero");
    wxString again;
    if (!HexCellText(cell, &again) || again != cell) vemofuzz::Fail(kName, "a cell does not read as itself");
  }
}

VEMO_FUZZ_ENTRY(FuzzHexText)
