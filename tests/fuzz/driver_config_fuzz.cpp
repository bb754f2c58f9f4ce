// Fuzz target for the drivers' config texts, on their way through the
// settings file: written into an `interface` element as the settings file
// writes it, read back as the loader reads it and handed to the factory. The
// first byte picks the driver (or, above the seven, hands the whole text to
// the factory with its own driver name); the rest is the config text (UTF-8,
// or each byte one character when it is not UTF-8). Checks:
//  - a written file always loads back;
//  - the factory makes the named driver, and nothing for an unknown name;
//  - the driver made from a file, saved again, writes the same file: a saved
//    settings file loads the same interface every time;
//  - the serial driver's packet rules read from the texts as its Open reads
//    them: a rule that is off is never refused.
#include <wx/string.h>
#include <wx/xml/xml.h>

#include <memory>
#include <string>
#include <vector>

#include "app/settings/settings_xml.h"
#include "iface/drivers/iface_factory.h"
#include "iface/serial/uart_iface.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

const char* const kName = "driver_config";

wxString Text(const uint8_t* data, size_t size) {
  const char* p = reinterpret_cast<const char*>(data);
  wxString t = wxString::FromUTF8(p, size);
  if (t.empty() && size > 0) t = wxString::From8BitData(p, size);
  return t;
}

// The settings file of one interface, and the interface its loader makes.
std::string FileOf(const wxString& config) {
  wxXmlDocument doc;
  auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "VemoConf");
  doc.SetRoot(root);
  auto* ifaces = new wxXmlNode(root, wxXML_ELEMENT_NODE, "ifaces");
  ifaces->AddChild(vemo::app::MakeIfaceNode({"name", config}));
  return vemofuzz::XmlBytes(doc);
}

Iface* Load(const std::string& file) {
  wxXmlDocument doc;
  if (!vemofuzz::ParseXml(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &doc))
    vemofuzz::Fail(kName, "a written settings file does not load:\n" + file);
  const std::vector<vemo::app::IfaceText> texts = vemo::app::LoadIfaceTexts(doc.GetRoot()->GetChildren());
  if (texts.size() != 1) vemofuzz::Fail(kName, "the interface did not come back");
  return CreateIfaceFromConfig(texts[0].config, texts[0].name);
}

}  // namespace

void FuzzDriverConfig(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const int pick = data[0];
  const wxString text = Text(data + 1, size - 1);
  if (pick >= kDriverCount) {
    // The factory's own split of "<driver name>:<config>".
    std::unique_ptr<Iface> any(Load(FileOf(text)));
    if (any && !text.StartsWith(any->GetDriverName())) vemofuzz::Fail(kName, "the factory made another driver");
    return;
  }
  const wxString driver = DriverNames[pick];
  std::unique_ptr<Iface> first(Load(FileOf(driver + ":" + text)));
  if (!first || first->GetDriverName() != driver) vemofuzz::Fail(kName, "the factory did not make the driver");
  if (first->name != "name") vemofuzz::Fail(kName, "name");
  const std::string saved = FileOf(driver + ":" + first->GetConfig());
  std::unique_ptr<Iface> second(Load(saved));
  if (!second) vemofuzz::Fail(kName, "the saved file made no driver");
  const std::string again = FileOf(driver + ":" + second->GetConfig());
  if (again != saved)
    vemofuzz::Fail(kName, std::string(driver.utf8_str()) + ": a saved interface reads back different:\n" + saved +
                              "\n" + again);

  if (pick == DRIVER_SERIAL) {
    auto* u = static_cast<UartIface*>(first.get());
    FramingRules rules;
    const wxString bad = u->ReadRules(&rules);
    if (!bad.empty() && !u->endCharEnable && !u->timeoutEnable && !u->lenEnable)
      vemofuzz::Fail(kName, "a rule that is off was refused");
    if (bad.empty() && (rules.endCharEnable != u->endCharEnable || rules.timeoutEnable != u->timeoutEnable ||
                        rules.lenEnable != u->lenEnable))
      vemofuzz::Fail(kName, "the rules read differ from the switches");
  }
}

VEMO_FUZZ_ENTRY(FuzzDriverConfig)
