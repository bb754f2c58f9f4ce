#pragma once
// The settings file as a whole: the root `VemoConf` with its description and
// version "V11", the `general` switches, the elements of the pages and the
// interface list, in the order written:
//
//   <VemoConf filename="..." version="V11">
//     <general .../> <trigger .../> <sourcepanel> <commandpanel>
//     <graphpanel .../> <ifaces> <interface name= config=/>... </ifaces>
//   </VemoConf>
//
// Reading takes the root's children in file order by their exact names
// (`trigger`, `general`, `commandpanel`, `ledpanel` and `vars` of older
// files, `sourcepanel`, `ifaces`, `graphpanel`) and ignores any other; the
// root's name and version are not examined. The pages' own elements are
// written and read by the pages, reached through SettingsParts, which the
// main window implements. Files are read whole with a size cap and written
// through WriteFileSafely (app/settings/safe_file.h).
//
// Threads: GUI thread only.
#include <wx/string.h>

#include <string>
#include <vector>

#include "app/settings/settings_xml.h"

class wxXmlDocument;
class wxXmlNode;

namespace vemo::app {

class SettingsParts {
 public:
  virtual ~SettingsParts() = default;
  // Fill the pages' elements (attributes and children of the given element).
  virtual void SaveTrigger(wxXmlNode* trigger) = 0;
  virtual void SaveSourcePanel(wxXmlNode* sourcepanel) = 0;
  virtual void SaveCommandPanel(wxXmlNode* commandpanel) = 0;
  virtual void SaveGraphPanel(wxXmlNode* graphpanel) = 0;

  // Called once per element of the file, in file order.
  virtual void LoadTrigger(const wxXmlNode* trigger) = 0;
  virtual void LoadGeneral(const wxXmlNode* general) = 0;
  virtual void LoadCommandPanel(wxXmlNode* commandpanel) = 0;
  // The first child of an older file's `ledpanel` / `vars` element (null
  // when it has none).
  virtual void ImportLegacyLeds(const wxXmlNode* first) = 0;
  virtual void ImportLegacyGraphs(const wxXmlNode* first) = 0;
  virtual void LoadSourcePanel(const wxXmlNode* sourcepanel) = 0;
  // The interfaces of one `ifaces` element (LoadIfaceTexts).
  virtual void LoadIfaces(const std::vector<IfaceText>& ifaces) = 0;
  virtual void LoadGraphPanel(wxXmlNode* graphpanel) = 0;
};

// The file's contents: `description` as the root's `filename`, the switches,
// the pages' elements and the interface list.
std::string BuildSettingsFile(const wxString& description, const GeneralSwitches& general,
                              const std::vector<IfaceText>& ifaces, SettingsParts* parts);

// Hands the root's children to `parts` as above.
void LoadSettingsElements(const wxXmlNode* root, SettingsParts* parts);

// The names of the root's child elements that nothing reads (a misspelt
// `<generl>`, say), each once, in file order.
std::vector<wxString> UnreadElements(const wxXmlNode* root);
// Whether the root has any child element that is read: a document without
// one would load nothing but empty the interface list and the variables.
bool HoldsSettings(const wxXmlNode* root);

// Settings files larger than this are not read.
constexpr size_t kMaxSettingsBytes = size_t{64} << 20;

enum class SettingsRead {
  Ok,
  Missing,     // no file at the path
  Unreadable,  // not a regular file, too large, or it cannot be read
  NotXml,      // not well-formed XML with a root element, or nested deeper
               // than kMaxSettingsDepth
  NoSettings,  // XML, but no element of a settings file under its root
};

// Reads and parses the file at `path` into `doc`. Unless Ok, `why` (when
// given) says why in words for the user ("No such file or directory", "it
// is not a regular file", "XML parsing error: 'mismatched tag' at line 3",
// "it holds no settings of this program").
SettingsRead ReadSettingsDocument(const wxString& path, wxXmlDocument* doc, wxString* why = nullptr);

// `path` as the C library names the file.
std::string FileSystemPath(const wxString& path);

}  // namespace vemo::app
