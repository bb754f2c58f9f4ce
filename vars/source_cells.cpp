/*
 * Translates between the texts of grid cells and the values they stand for, and supplies the cells
 * of a new source row. The text tables serve both directions: the strings written into cells are
 * the ones later compared with, so a changed spelling no longer matches cells that hold the old
 * one. Reading never reports an error; text that is not recognised falls back to a fixed value or
 * to the number read so far.
 */
#include "vars/source_cells.h"

#include "iface/data_filter.h"

// The order is that of the cells in DefaultSourceRow.
const char* const kSourceColumnLabels[kSourceColumns] = {"dst",      "name", "color", "pkt.pos", "pkt.mask",
                                                         "pky.type", "math", "src",   "group",   "xy"};
const char* const kSieveColumnLabels[kSieveColumns] = {"name", "val", "mask", "len", "pos", "action"};
const char* const kNoDestination = "Disabled";
const char* const kColourNames[kColourCount] = {"Red", "Green", "Blue", "Cyan", "Violet", "Orange", "Purple", "Black"};
// XyFromText computes its result from the index, so "NONE" must stay first and X and Y must
// alternate.
const char* const kXyChoices[kXyChoiceCount] = {"NONE", "X 1", "Y 1", "X 2", "Y 2", "X 3",
                                                "Y 3",  "X 4", "Y 4", "X 5", "Y 5"};
const char* const kSieveActions[2] = {"pass", "kill"};

namespace {
// Runs parallel to kColourNames, as 0xRRGGBB; reorder both together.
const int32_t kColourValues[kColourCount] = {0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF,
                                             0xFF00FF, 0xFFB400, 0x9221D9, 0x000000};

int DigitValue(wxUniChar::value_type c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a') + 10;
  if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A') + 10;
  // Larger than any base in use, so a character that is no digit ends the number in ReadU32.
  return 99;
}

bool IsSpace(wxUniChar::value_type c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

int32_t ColourFromName(const wxString& name) {
  for (int i = 0; i < kColourCount; ++i)
    if (name == kColourNames[i]) return kColourValues[i];
  // An unknown name, or one in different case, thus looks like "Black".
  return 0;
}

void XyFromText(const wxString& text, int32_t* pair, bool* axisY) {
  *pair = -1;
  *axisY = false;
  for (int k = 1; k < kXyChoiceCount; ++k) {
    // "Y 2" is entry 4: (4 - 1) / 2 gives pair 1, and the remainder 1 makes it the Y axis. Without
    // a match the pair stays -1.
    if (text == kXyChoices[k]) {
      *pair = (k - 1) / 2;
      *axisY = (k - 1) % 2 == 1;
      return;
    }
  }
}

uint32_t ReadU32(const wxString& text, int base) {
  const std::wstring s = text.ToStdWstring();
  size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // The prefix counts only when a hex digit follows; "0xg" is read as the "0" before the x.
  if (base == 16 && i + 2 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') &&
      DigitValue(s[i + 2]) < 16)
    i += 2;
  uint64_t v = 0;
  for (; i < s.size() && DigitValue(s[i]) < base; ++i) {
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitValue(s[i]));
    // Checking after each digit keeps v far below the 64-bit limit. The return skips the sign, so
    // a negative number that is too large gives the same result.
    if (v > 0xFFFFFFFFu) return 0xFFFFFFFFu;  // out of range, as strtoul reports it
  }
  const uint32_t u = static_cast<uint32_t>(v);
  return negative ? 0u - u : u;
}

SourceRow DefaultSourceRow(const wxString& src) {
  return SourceRow{kNoDestination, "", kColourNames[0], "0", "0x00", "U8", "x", src, "", kXyChoices[0]};
}

SieveRow SieveCells(const Sieve& s) {
  return SieveRow{s.name,
                  wxString::Format("0x%x", static_cast<unsigned>(s.val & 0xFFFFFFFFu)),
                  wxString::Format("0x%x", static_cast<unsigned>(s.mask & 0xFFFFFFFFu)),
                  wxString::Format("%d", s.len),
                  wxString::Format("%d", s.pos),
                  s.pass_onmatch ? kSieveActions[0] : kSieveActions[1]};
}

void SieveFromCells(const SieveRow& cells, Sieve* s) {
  s->name = cells[SIEVE_NAME];
  s->val = ReadU32(cells[SIEVE_VAL], 16);
  s->mask = ReadU32(cells[SIEVE_MASK], 16);
  // A minus sign survives the unsigned step: "-8" is read as 4294967288, and the cast makes it -8
  // again.
  s->len = static_cast<int32_t>(ReadU32(cells[SIEVE_LEN], 10));
  s->pos = static_cast<int32_t>(ReadU32(cells[SIEVE_POS], 10));
  // Whatever is not exactly "pass" counts as "kill", an empty cell included.
  s->pass_onmatch = cells[SIEVE_ACTION] == kSieveActions[0];
}
