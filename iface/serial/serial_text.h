#pragma once
// Helpers shared by the two serial-line drivers and their dialogs: reading
// "Key value, Key value" config texts, the numbers users type into them, the
// system's port list, and error messages from a driver's Open.
#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>

namespace serialtext {

// Takes one setting out of `rest`, the config text still to be read:
// removes leading white space, then the first occurrence of `key` wherever
// it stands (none: false, `rest` unchanged), then white space again; the
// value runs up to the next ',' (blanks before it kept). An empty value
// gives false; either way the value and that ',' are removed from `rest`.
bool TakeSetting(wxString* rest, const wxString& key, wxString* value);

// The value of the leading decimal digits of `text` (after blanks; 0 when
// there are none; saturates at UINT64_MAX).
uint64_t LeadingDecimal(const wxString& text);

// An unsigned number with the usual prefixes ("0x" hexadecimal, a leading
// "0" octal, else decimal), after optional leading blanks; the rest of the
// text must be the number. False when it is not one or exceeds `max`.
bool ParseCNumber(const wxString& text, uint64_t max, uint64_t* value);

// The system's serial ports, in the order the port list gives them.
wxArrayString SystemPorts();

// Shows an error box ("Error", OK, error icon, no parent) for a driver. The
// box is posted to the GUI thread so that the caller (possibly holding the
// multiplexer's locks, possibly on another thread) never waits for the user;
// without a GUI application the text goes to standard error.
void ShowDriverError(const wxString& message);

// The message that tells the user, once, that the line of interface `name`
// on `device` has gone (`reason`, from the port) and is read no more until
// acquisition starts again.
wxString LineGoneText(const wxString& name, const wxString& device, const wxString& reason);

}  // namespace serialtext
