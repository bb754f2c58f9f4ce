#include "app/settings/settings_doc.h"

#include <sys/stat.h>
#include <wx/xml/xml.h>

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

  wxXmlNode* children[6] = {Element("general"),      Element("trigger"),    Element("sourcepanel"),
                            Element("commandpanel"), Element("graphpanel"), Element("ifaces")};
  SaveGeneral(children[0], general);
  parts->SaveTrigger(children[1]);
  parts->SaveSourcePanel(children[2]);
  parts->SaveCommandPanel(children[3]);
  parts->SaveGraphPanel(children[4]);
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
  doc.SetRoot(root);
  return DocumentBytes(doc);
}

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
  const wxCharBuffer fn = path.fn_str();
  return fn.data() != nullptr ? std::string(fn.data()) : std::string();
}

SettingsRead ReadSettingsDocument(const wxString& path, wxXmlDocument* doc) {
  const std::string fsPath = FileSystemPath(path);
  struct stat st {};
  if (fsPath.empty() || ::stat(fsPath.c_str(), &st) != 0) return SettingsRead::Missing;
  std::string bytes;
  if (!ReadSmallFile(fsPath, kMaxSettingsBytes, &bytes)) return SettingsRead::Unreadable;
  return ParseDocument(bytes, doc) ? SettingsRead::Ok : SettingsRead::NotXml;
}

}  // namespace vemo::app
