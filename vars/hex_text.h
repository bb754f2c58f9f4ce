#pragma once
// Hexadecimal text typed by the user: command byte strings ("01 02 0a") and
// single 32-bit numbers in grid cells ("0xff").
//
// Canonical byte-string text: lower-case hex digits grouped in pairs, each
// complete pair followed by one blank, a final odd digit appended alone:
// "abcd" -> "ab cd ", "abc" -> "ab c". Mode 0 puts "0x " in front.
#include <wx/string.h>

#include <cstdint>
#include <vector>

// The canonical form of `text`: lower-cased, blanks (spaces) removed, one
// leading "0x" dropped (mode != 0) or ensured (mode 0), every other
// character that is not a hex digit replaced by '0', then regrouped in pairs.
//   mode 1: "AB cD 1" -> "ab cd 1", "0x1234" -> "12 34 ", "12G4" -> "12 04 ",
//           "x" -> "0", "   " -> "", "" -> "".
//   mode 0: "ab" -> "0x ab ".
wxString NormalizeHexString(wxString text, int32_t mode);

// The bytes of a byte-string text: one byte per pair of digits of its
// canonical form (mode 1), a final odd digit as one byte of its own.
// "01 02 0A", "01020a" and "0x01020A" give 01 02 0a; "12 3" gives 12 03;
// "zz" gives 00; "" gives no bytes. Never fails.
std::vector<uint8_t> HexStringToBytes(const wxString& text);

// The same into a buffer allocated with new[]: *out receives it (the caller
// releases it with delete[]), *len its length; an empty text gives *len 0
// and a buffer of no bytes.
void HexStringToBytes(uint8_t** out, int32_t* len, const wxString& text);

// A typed 32-bit number for a hex cell: blanks removed, then read as C reads
// constants ("0x" hexadecimal, a leading 0 octal, else decimal); the whole
// text must be the number and fit in 32 bits. On success *cell receives the
// number as "0x%lx" ("255" -> "0xff", "010" -> "0x8", "1 0" -> "0xa") and
// the result is true; "ff", "", "0x" and "4294967296" give false.
bool HexCellText(const wxString& text, wxString* cell);
