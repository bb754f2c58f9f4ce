/*
 * Stores typed values as XML attribute texts and reads them back. The readers parse into a local
 * first and assign only on success, so a caller can preset defaults in its targets.
 */
#include "iface/xml_attr.h"

#include <wx/xml/xml.h>

#include "platform/numtext.h"

namespace xmlattr {

namespace {
bool Get(const wxXmlNode* e, const wxString& name, wxString* out) {
  // Accepts a null element and treats it as a missing attribute; the setters dereference theirs,
  // so they need a real one.
  return e != nullptr && e->GetAttribute(name, out);
}
}  // namespace

void SetBool(wxXmlNode* e, const wxString& name, bool v) { e->AddAttribute(name, v ? "1" : "0"); }

void GetBool(const wxXmlNode* e, const wxString& name, bool* v) {
  wxString s;
  // A present attribute with any other text, even "true", sets false.
  if (Get(e, name, &s)) *v = (s == "1");
}

void SetInt(wxXmlNode* e, const wxString& name, int64_t v) {
  e->AddAttribute(name, wxString::Format("%lld", static_cast<long long>(v)));
}

void GetInt32(const wxXmlNode* e, const wxString& name, int32_t* v) {
  wxString s;
  uint64_t u = 0;
  // The value is cut to 32 bits and reinterpreted as signed: 4294967295 becomes -1.
  if (Get(e, name, &s) && vemo::platform::ParseUnsignedPrefix(s.ToStdString(), &u))
    *v = static_cast<int32_t>(static_cast<uint32_t>(u));
}

void SetHex64(wxXmlNode* e, const wxString& name, uint64_t v) {
  e->AddAttribute(name, vemo::platform::FormatHex64(v));
}

void GetHex64(const wxXmlNode* e, const wxString& name, uint64_t* v) {
  wxString s;
  uint64_t u = 0;
  if (Get(e, name, &s) && vemo::platform::ParseHexPrefix(s.ToStdString(), &u)) *v = u;
}

void SetText(wxXmlNode* e, const wxString& name, const wxString& v) { e->AddAttribute(name, v); }

void GetText(const wxXmlNode* e, const wxString& name, wxString* v) {
  wxString s;
  if (Get(e, name, &s)) *v = s;
}

}  // namespace xmlattr
