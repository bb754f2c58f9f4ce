#include "app/settings/settings_xml.h"

#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include <cstdint>

#include "platform/numtext.h"

namespace vemo::app {

namespace {

const char* Bit(bool b) { return b ? "1" : "0"; }

// Characters an XML 1.0 document can hold. The toolkit's writer puts any
// other character into the file as it is (a NUL even ends the file there),
// and the file then no longer loads: every setting in it would be lost.
bool IsXmlChar(wxUniChar::value_type c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

bool IsXmlText(const wxString& s) {
  for (wxString::const_iterator i = s.begin(); i != s.end(); ++i)
    if (!IsXmlChar((*i).GetValue())) return false;
  return true;
}

// The text with each character XML cannot hold replaced by U+FFFD.
wxString XmlText(const wxString& s) {
  wxString out;
  out.reserve(s.length());
  for (wxString::const_iterator i = s.begin(); i != s.end(); ++i)
    out += IsXmlChar((*i).GetValue()) ? *i : wxUniChar(0xFFFD);
  return out;
}

// Whether a node, its attributes or anything below it holds such a
// character (element and attribute names are the program's own).
bool NeedsXmlText(const wxXmlNode* n) {
  for (; n != nullptr; n = n->GetNext()) {
    if (!IsXmlText(n->GetContent())) return true;
    for (const wxXmlAttribute* a = n->GetAttributes(); a != nullptr; a = a->GetNext())
      if (!IsXmlText(a->GetValue())) return true;
    if (NeedsXmlText(n->GetChildren())) return true;
  }
  return false;
}

void MakeXmlText(wxXmlNode* n) {
  for (; n != nullptr; n = n->GetNext()) {
    n->SetContent(XmlText(n->GetContent()));
    for (wxXmlAttribute* a = n->GetAttributes(); a != nullptr; a = a->GetNext()) a->SetValue(XmlText(a->GetValue()));
    MakeXmlText(n->GetChildren());
  }
}

bool ReadSwitch(const wxXmlNode* e, const char* name, bool* out) {
  wxString text;
  if (!e->GetAttribute(name, &text)) return false;
  *out = text == "1";
  return true;
}

// The leading decimal number of a text (blanks, an optional sign, digits):
// whether there is one, and whether it is zero.
bool LeadingNumber(const wxString& text, bool* isZero) {
  uint64_t v = 0;
  if (!vemo::platform::ParseUnsignedPrefix(text.ToStdString(), &v)) return false;
  *isZero = v == 0;
  return true;
}

}  // namespace

void SaveGeneral(wxXmlNode* general, const GeneralSwitches& s) {
  general->AddAttribute("xy_enabled", Bit(s.xyEnabled));
  general->AddAttribute("show_advanced", Bit(s.showAdvanced));
  general->AddAttribute("num_enabled", Bit(s.numEnabled));
  general->AddAttribute("rolling", Bit(s.rolling));
}

GeneralFound LoadGeneral(const wxXmlNode* general, GeneralSwitches* s) {
  GeneralFound found;
  if (general == nullptr) return found;
  wxString text;
  bool zero = false;
  if (general->GetAttribute("show_advanced", &text) && LeadingNumber(text, &zero)) {
    s->showAdvanced = !zero;
    found.showAdvanced = true;
  }
  found.xyEnabled = ReadSwitch(general, "xy_enabled", &s->xyEnabled);
  found.numEnabled = ReadSwitch(general, "num_enabled", &s->numEnabled);
  found.rolling = ReadSwitch(general, "rolling", &s->rolling);
  return found;
}

wxXmlNode* MakeIfaceNode(const IfaceText& iface) {
  auto* node = new wxXmlNode(wxXML_ELEMENT_NODE, "interface");
  node->AddAttribute("name", iface.name);
  node->AddAttribute("config", iface.config);
  return node;
}

std::vector<IfaceText> LoadIfaceTexts(const wxXmlNode* ifaces) {
  std::vector<IfaceText> out;
  if (ifaces == nullptr) return out;
  for (const wxXmlNode* c = ifaces->GetChildren(); c != nullptr; c = c->GetNext()) {
    if (c->GetType() != wxXML_ELEMENT_NODE) continue;
    IfaceText t;
    if (!c->GetAttribute("config", &t.config)) continue;
    c->GetAttribute("name", &t.name);
    out.push_back(t);
  }
  return out;
}

std::string DocumentBytes(const wxXmlDocument& doc) {
  wxMemoryOutputStream stream;
  if (NeedsXmlText(doc.GetRoot())) {
    wxXmlDocument copy(doc);
    MakeXmlText(copy.GetRoot());
    if (!copy.Save(stream, 2)) return std::string();
  } else if (!doc.Save(stream, 2)) {
    return std::string();
  }
  std::string bytes(stream.GetLength(), '\0');
  stream.CopyTo(bytes.data(), bytes.size());
  return bytes;
}

bool ParseDocument(const std::string& bytes, wxXmlDocument* doc) {
  wxMemoryInputStream stream(bytes.data(), bytes.size());
  return doc->Load(stream) && doc->GetRoot() != nullptr;
}

}  // namespace vemo::app
