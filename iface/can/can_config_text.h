#pragma once
// Reading the CAN drivers' config texts ("Device 0, Baudrate 500, ID len 0"):
// each label is removed where it first occurs, then the field before the next
// ',' is read. A field that does not read leaves the setting as it was.
#include <wx/string.h>

#include <cstdint>

// The leading number of `text` in `base` 10 or 16 (blanks skipped, trailing
// text ignored). False, with *out unchanged, for a text without one or a
// number that does not fit in 32 bits.
bool ReadCanNumber(const wxString& text, int base, int32_t* out);

// Removes the first occurrence of `what` from `text`, if any.
void RemoveFirst(wxString* text, const wxString& what);

// Takes the text before the first ',' (all of it when there is none) off the
// front of `text` together with that ','.
wxString TakeField(wxString* text);
