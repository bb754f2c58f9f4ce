#include "app/settings/settings_xml.h"

#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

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

int ElementDepth(const std::string& b, int limit) {
  const size_t n = b.size();
  int depth = 0, deepest = 0;
  size_t i = 0;
  // Where `what` ends (just past it), searching from `from`; n when never.
  auto past = [&](const char* what, size_t from) {
    const size_t at = b.find(what, from);
    return at == std::string::npos ? n : at + std::strlen(what);
  };
  while ((i = b.find('<', i)) != std::string::npos) {
    if (b.compare(i, 4, "<!--") == 0) {
      i = past("-->", i + 4);
    } else if (b.compare(i, 9, "<![CDATA[") == 0) {
      i = past("]]>", i + 9);
    } else if (b.compare(i, 2, "<?") == 0) {
      i = past("?>", i + 2);
    } else if (b.compare(i, 2, "<!") == 0) {  // a declaration: nests nothing
      i = past(">", i + 2);
    } else if (b.compare(i, 2, "</") == 0) {
      --depth;
      i = past(">", i + 2);
    } else {  // a start tag, to its '>' outside quoted attribute values
      char quote = 0;
      size_t j = i + 1;
      for (; j < n; ++j) {
        const char c = b[j];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      const bool empty = j < n && b[j - 1] == '/';  // <a/> opens and closes at once
      deepest = std::max(deepest, depth + 1);
      if (!empty) ++depth;
      if (deepest > limit) return deepest;
      i = j < n ? j + 1 : n;
    }
  }
  return deepest;
}

namespace {

// Takes what the toolkit logs while it lives (the XML reader's errors).
class LogCapture : public wxLog {
 public:
  LogCapture() : previous_(wxLog::SetActiveTarget(this)) {}
  ~LogCapture() override { wxLog::SetActiveTarget(previous_); }
  wxString text;

 protected:
  void DoLogRecord(wxLogLevel, const wxString& msg, const wxLogRecordInfo&) override {
    if (!text.empty()) text += "\n";
    text += msg;
  }

 private:
  wxLog* previous_;
};

}  // namespace

bool ParseDocument(const std::string& bytes, wxXmlDocument* doc, wxString* why) {
  if (ElementDepth(bytes, kMaxSettingsDepth) > kMaxSettingsDepth) {
    if (why != nullptr) *why = wxString::Format("its elements nest deeper than %d levels", kMaxSettingsDepth);
    return false;
  }
  wxMemoryInputStream stream(bytes.data(), bytes.size());
  bool ok;
  wxString logged;
  if (why != nullptr) {
    LogCapture capture;
    ok = doc->Load(stream) && doc->GetRoot() != nullptr;
    logged = capture.text;
  } else {
    ok = doc->Load(stream) && doc->GetRoot() != nullptr;
  }
  if (!ok && why != nullptr) *why = !logged.empty() ? logged : wxString("it is not an XML document");
  return ok;
}

}  // namespace vemo::app
