#pragma once
// Attribute helpers for the settings file's XML elements. Numbers are read
// and written without regard to the user's locale; a missing attribute, or
// one that does not start with a number, leaves the target unchanged.
#include <wx/string.h>

#include <cstdint>

class wxXmlNode;

namespace xmlattr {

// "1" / "0".
void SetBool(wxXmlNode* e, const wxString& name, bool v);
// True exactly when the text is "1"; unchanged when the attribute is missing.
void GetBool(const wxXmlNode* e, const wxString& name, bool* v);

// "%d".
void SetInt(wxXmlNode* e, const wxString& name, int64_t v);
// An unsigned decimal number taken as 32 bits ("-1" reads as -1).
void GetInt32(const wxXmlNode* e, const wxString& name, int32_t* v);

// "0x" and upper-case hex digits.
void SetHex64(wxXmlNode* e, const wxString& name, uint64_t v);
// Unsigned 64-bit hex, optional "0x".
void GetHex64(const wxXmlNode* e, const wxString& name, uint64_t* v);

void SetText(wxXmlNode* e, const wxString& name, const wxString& v);
void GetText(const wxXmlNode* e, const wxString& name, wxString* v);

}  // namespace xmlattr
