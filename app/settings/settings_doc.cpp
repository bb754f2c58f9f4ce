/*
 * Turns the program's settings into the bytes of one XML document and back. BuildSettingsFile
 * creates the top-level elements, lets SettingsParts fill those of the pages and serialises the
 * tree. Reading takes two steps: ReadSettingsDocument checks the file and fills a wxXmlDocument
 * without touching any setting, and LoadSettingsElements then passes the root's children to
 * SettingsParts. One list of element names decides both what UnreadElements reports and whether
 * HoldsSettings accepts a document.
 */
#include "app/settings/settings_doc.h"

#include <sys/stat.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include <algorithm>
#include <cerrno>

#include "app/settings/safe_file.h"

namespace vemo::app {

namespace {

wxXmlNode* Element(const char* name) { return new wxXmlNode(wxXML_ELEMENT_NODE, name); }

const wxXmlNode* FirstChild(const wxXmlNode* e) { return e->GetChildren(); }

}  // namespace

std::string BuildSettingsFile(const wxString& description, const GeneralSwitches& general,
                              const std::vector<IfaceText>& ifaces, SettingsParts* parts) {
  auto* root = Element("VemoConf");
  root->AddAttribute("filename", description);
  root->AddAttribute("version", "V11");

  // The array order is the order in the file, and the calls below address the elements by index,
  // so both must change together.
  wxXmlNode* children[6] = {Element("general"),      Element("trigger"),    Element("sourcepanel"),
                            Element("commandpanel"), Element("graphpanel"), Element("ifaces")};
  SaveGeneral(children[0], general);
  parts->SaveTrigger(children[1]);
  parts->SaveSourcePanel(children[2]);
  parts->SaveCommandPanel(children[3]);
  parts->SaveGraphPanel(children[4]);
  // Remembering the last node lets each interface be linked directly behind it; AddChild would
  // walk the whole list of children every time.
  wxXmlNode* lastIface = nullptr;
  for (const IfaceText& t : ifaces) {
    wxXmlNode* node = MakeIfaceNode(t);
    if (lastIface == nullptr) children[5]->AddChild(node);
    else children[5]->InsertChildAfter(node, lastIface);
    lastIface = node;
  }
  for (wxXmlNode* child : children) root->AddChild(child);

  wxXmlDocument doc;
  doc.SetVersion("1.0");
  doc.SetFileEncoding("UTF-8");
  // The document takes ownership of the root and with it the whole tree, which is freed when `doc`
  // goes out of scope.
  doc.SetRoot(root);
  return DocumentBytes(doc);
}

namespace {
// Must name the same elements as the branches of LoadSettingsElements. A name missing here would
// be loaded yet reported as unread, and a file holding only that element would be refused as
// NoSettings.
const char* const kReadElements[] = {"trigger", "general", "commandpanel", "ledpanel",
                                     "vars",    "sourcepanel", "ifaces", "graphpanel"};
bool IsReadElement(const wxString& name) {
  for (const char* known : kReadElements)
    if (name == known) return true;
  return false;
}
}  // namespace

std::vector<wxString> UnreadElements(const wxXmlNode* root) {
  std::vector<wxString> names;
  for (const wxXmlNode* e = root->GetChildren(); e != nullptr; e = e->GetNext()) {
    if (e->GetType() != wxXML_ELEMENT_NODE || IsReadElement(e->GetName())) continue;
    if (std::find(names.begin(), names.end(), e->GetName()) == names.end()) names.push_back(e->GetName());
  }
  return names;
}

bool HoldsSettings(const wxXmlNode* root) {
  for (const wxXmlNode* e = root->GetChildren(); e != nullptr; e = e->GetNext())
    if (e->GetType() == wxXML_ELEMENT_NODE && IsReadElement(e->GetName())) return true;
  return false;
}

// An element that occurs twice is handed over twice, in file order; nothing here merges the two.
void LoadSettingsElements(const wxXmlNode* root, SettingsParts* parts) {
  for (wxXmlNode* e = root->GetChildren(); e != nullptr; e = e->GetNext()) {
    if (e->GetType() != wxXML_ELEMENT_NODE) continue;
    const wxString& name = e->GetName();
    if (name == "trigger") parts->LoadTrigger(e);
    else if (name == "general") parts->LoadGeneral(e);
    else if (name == "commandpanel") parts->LoadCommandPanel(e);
    else if (name == "ledpanel") parts->ImportLegacyLeds(FirstChild(e));
    else if (name == "vars") parts->ImportLegacyGraphs(FirstChild(e));
    else if (name == "sourcepanel") parts->LoadSourcePanel(e);
    else if (name == "ifaces") parts->LoadIfaces(LoadIfaceTexts(e));
    else if (name == "graphpanel") parts->LoadGraphPanel(e);
  }
}

std::string FileSystemPath(const wxString& path) {
  // The buffer is kept in a variable because data() points into it. A name without a converted
  // form gives an empty string, which ReadSettingsDocument reports as "no file name".
  const wxCharBuffer fn = path.fn_str();
  return fn.data() != nullptr ? std::string(fn.data()) : std::string();
}

SettingsRead ReadSettingsDocument(const wxString& path, wxXmlDocument* doc, wxString* why) {
  wxString scratch;
  wxString& reason = why != nullptr ? *why : scratch;
  const std::string fsPath = FileSystemPath(path);
  struct stat st {};
  // Any failure of stat() counts as Missing, including a folder that may not be searched; `reason`
  // then carries the system's text for it.
  if (fsPath.empty() || ::stat(fsPath.c_str(), &st) != 0) {
    reason = fsPath.empty() ? wxString("no file name") : wxSysErrorMsgStr(static_cast<unsigned long>(errno));
    return SettingsRead::Missing;
  }
  std::string bytes;
  int err = 0;
  if (!ReadSmallFile(fsPath, kMaxSettingsBytes, &bytes, &err)) {
    // An error number of 0 means the file was turned down, not that a call failed, so the earlier
    // stat() result tells a wrong file type from an excessive size. The shift by 20 turns bytes
    // into MiB: 64 << 20 prints as 64.
    if (err != 0) reason = wxSysErrorMsgStr(static_cast<unsigned long>(err));
    else if (!S_ISREG(st.st_mode)) reason = "it is not a regular file";
    else reason = wxString::Format("it is larger than %zu MiB", kMaxSettingsBytes >> 20);
    return SettingsRead::Unreadable;
  }
  if (!ParseDocument(bytes, doc, &reason)) return SettingsRead::NotXml;
  // Runs only after a successful parse, which guarantees a root to look at. On NoSettings `doc`
  // already holds the parsed tree, so the return value, not the document, tells whether to load
  // it.
  if (!HoldsSettings(doc->GetRoot())) {
    reason = "it holds no settings of this program";
    return SettingsRead::NoSettings;
  }
  return SettingsRead::Ok;
}

}  // namespace vemo::app
