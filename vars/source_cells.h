#pragma once
// The texts of the source editor's grids and how they read: the columns of
// the variables grid and of the sieve grid, the colour names, the XY choice,
// and numbers read from cell and attribute texts.
#include <wx/string.h>

#include <array>
#include <cstdint>

struct Sieve;

// Variables grid columns. The labels are also the attribute names of the
// settings file's `src` elements ("pky.type" is spelled so).
enum SourceColumn : int {
  COL_DST = 0,
  COL_NAME,
  COL_COLOR,
  COL_POS,
  COL_MASK,
  COL_TYPE,
  COL_MATH,
  COL_SRC,
  COL_GROUP,
  COL_XY,
  kSourceColumns
};
extern const char* const kSourceColumnLabels[kSourceColumns];
using SourceRow = std::array<wxString, kSourceColumns>;

// Sieve grid columns.
enum SieveColumn : int { SIEVE_NAME = 0, SIEVE_VAL, SIEVE_MASK, SIEVE_LEN, SIEVE_POS, SIEVE_ACTION, kSieveColumns };
extern const char* const kSieveColumnLabels[kSieveColumns];
using SieveRow = std::array<wxString, kSieveColumns>;

// The "dst" entry of a row that feeds no destination.
extern const char* const kNoDestination;  // "Disabled"

// "Red", "Green", "Blue", "Cyan", "Violet", "Orange", "Purple", "Black".
constexpr int kColourCount = 8;
extern const char* const kColourNames[kColourCount];
// 0xRRGGBB of a colour name (exact, case-sensitive); 0 (black) for any other text.
int32_t ColourFromName(const wxString& name);

// "NONE", "X 1", "Y 1", ..., "X 5", "Y 5".
constexpr int kXyChoiceCount = 11;
extern const char* const kXyChoices[kXyChoiceCount];
// Entry k >= 1 gives pair (k - 1) / 2, the Y member when k is even; "NONE"
// and any other text give pair -1, X.
void XyFromText(const wxString& text, int32_t* pair, bool* axisY);

// "pass" / "kill": whether a sieve's field must match.
extern const char* const kSieveActions[2];

// Reads a number cell or attribute as C's strtoul reads an unsigned 32-bit
// number: leading white space, an optional sign (a minus negates modulo
// 2^32), for base 16 an optional "0x", then the digits up to the first
// character that does not continue the number. A value beyond 32 bits gives
// 0xFFFFFFFF; a text that does not begin with a number gives 0.
uint32_t ReadU32(const wxString& text, int base);

// The cells of a new row with no row selected; `src` is the first source
// entry (empty while there is none).
SourceRow DefaultSourceRow(const wxString& src);

// A sieve as the sieve grid shows it: "val" and "mask" as "0x%x" of their
// low 32 bits, "len" and "pos" as "%d", "pass" or "kill".
SieveRow SieveCells(const Sieve& sieve);
// Sets every field of `sieve` from a whole sieve-grid row: "val" and "mask"
// read as 32-bit hex (the upper 32 bits cleared), "len" and "pos" as
// decimal, pass_onmatch exactly when the action is "pass".
void SieveFromCells(const SieveRow& cells, Sieve* sieve);
