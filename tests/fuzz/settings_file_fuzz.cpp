// Fuzz target for the whole settings file. The input is the file's bytes,
// parsed as the main window reads the file; the root's children go through
// the loader the main window uses (LoadSettingsElements) to the pages'
// headless cores, as the window's own handlers hand them on: `trigger` to
// the trigger record, `general` over the current switches, `commandpanel`
// to the command panel's reader, `sourcepanel` and the older `ledpanel` /
// `vars` to the source editor (three destinations, the interfaces made so
// far), `ifaces` through the driver factory into the multiplexer (never
// opened), `graphpanel` over the graph settings. Checks:
//  - the source editor's rows, variables and filters agree in number, and
//    every destination holds the variables of the rows that name it;
//  - the file the program then writes (BuildSettingsFile) parses, loads
//    the same way and, written again, gives the same bytes: what the
//    program wrote from any file it accepted loads back to the same setup.
#include <wx/xml/xml.h>

#include <memory>
#include <string>
#include <vector>

#include "app/commands/cmd_panel_xml.h"
#include "app/settings/settings_doc.h"
#include "display/graph/graph_settings.h"
#include "display/graph/trigger.h"
#include "iface/drivers/iface_factory.h"
#include "iface/iface_mux.h"
#include "tests/fuzz/destination_check.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/vars/recording_destination.h"
#include "vars/source_model.h"

namespace {

const char* const kName = "settings_file";

using vemo::app::IfaceText;

// The main window's state that the settings file reaches, without windows.
class HeadlessSetup : public vemo::app::SettingsParts {
 public:
  HeadlessSetup() {
    model = std::make_unique<SourceModel>(&mux);
    for (auto* d : {&led, &graph, &log}) model->AddDestination(d);
    model->RefreshSources();
    // The command panel before any file: its grids' widths, periodic
    // sending off, the period spin at 100 ms.
    for (auto& w : commands.cmdWidths) w = 80;
    for (auto& w : commands.paramWidths) w = 80;
    commands.periodic = false;
    commands.period = 100;
  }
  ~HeadlessSetup() override {
    model.reset();
    DeleteIfaces();
  }

  void SaveTrigger(wxXmlNode* e) override { trigger.SaveXml(e); }
  void SaveSourcePanel(wxXmlNode* e) override { model->SaveXml(e, widths); }
  void SaveCommandPanel(wxXmlNode* e) override { vemo::app::SaveCommandPanel(e, commands); }
  void SaveGraphPanel(wxXmlNode* e) override { graphSettings.SaveXml(e); }

  void LoadTrigger(const wxXmlNode* e) override { trigger.LoadXml(e); }
  void LoadGeneral(const wxXmlNode* e) override { vemo::app::LoadGeneral(e, &general); }
  // As the panel reads it: widths, the periodic switch and the period the
  // element does not give stay as they were; the rows are replaced.
  void LoadCommandPanel(wxXmlNode* e) override {
    vemo::app::CommandPanelSettings s = vemo::app::LoadCommandPanel(e);
    for (int c = 0; c < vemo::app::kCmdColumns; ++c)
      if (s.cmdWidths[c]) commands.cmdWidths[c] = s.cmdWidths[c];
    for (int c = 0; c < vemo::app::kParamColumns; ++c)
      if (s.paramWidths[c]) commands.paramWidths[c] = s.paramWidths[c];
    if (s.periodic) commands.periodic = s.periodic;
    if (s.period) commands.period = s.period;
    commands.params = std::move(s.params);
    commands.commands = std::move(s.commands);
  }
  void ImportLegacyLeds(const wxXmlNode* first) override {
    model->ImportLegacyLeds(first);
    Check("ledpanel");
  }
  void ImportLegacyGraphs(const wxXmlNode* first) override {
    model->ImportLegacyGraphs(first);
    Check("vars");
  }
  void LoadSourcePanel(const wxXmlNode* e) override {
    model->LoadXml(e, &widths);
    Check("sourcepanel");
  }
  void LoadIfaces(const std::vector<IfaceText>& texts) override {
    DeleteIfaces();  // a second `ifaces` element replaces the first one's list
    for (const IfaceText& t : texts) {
      if (Iface* iface = CreateIfaceFromConfig(t.config, t.name)) ifaces.emplace_back(iface);
    }
    for (auto& i : ifaces) mux.AddRemoveIface(i.get(), true);
    model->RefreshSources();
    Check("ifaces");
  }
  void LoadGraphPanel(wxXmlNode* e) override { graphSettings.LoadXml(e); }

  // The interface list as the main window writes it.
  std::vector<IfaceText> IfaceTexts() const {
    std::vector<IfaceText> out;
    for (const auto& i : ifaces) out.push_back(IfaceText{i->name, i->GetDriverName() + ":" + i->GetConfig()});
    return out;
  }

  void Check(const char* when) {
    SourceModel& m = *model;
    for (int r = 0; r < m.GetRowCount(); ++r) {
      if (m.GetVar(r) == nullptr || m.GetFilter(r) == nullptr)
        vemofuzz::Fail(kName, std::string(when) + ": a row without variable or filter");
    }
    vemofuzz::CheckDestinations(m, {&led, &graph, &log}, kName, when);
  }

  void DeleteIfaces() {
    // Out of the multiplexer first, so that it never holds a freed interface.
    for (auto& i : ifaces) mux.AddRemoveIface(i.get(), false);
    for (auto& i : ifaces) i->Close();
    ifaces.clear();
  }

  IfaceMux mux;
  std::vector<std::unique_ptr<Iface>> ifaces;
  vemotest::RecordingDestination led{"Led", &mux}, graph{"Graph", &mux}, log{"Log", &mux};
  std::unique_ptr<SourceModel> model;
  std::vector<int> widths = std::vector<int>(kSourceColumns, 80);
  Trigger trigger;
  vemo::app::GeneralSwitches general;
  vemo::app::CommandPanelSettings commands;
  GraphSettings graphSettings;
};

// Loads `data` into `setup` as the main window loads a file; false when it
// is not a settings document at all.
bool Load(const uint8_t* data, size_t size, HeadlessSetup* setup, wxString* description) {
  wxXmlDocument doc;
  if (!vemofuzz::ParseXml(data, size, &doc)) return false;
  const wxXmlNode* root = doc.GetRoot();
  wxString filename;
  if (root->GetAttribute("filename", &filename)) *description = filename;
  vemo::app::LoadSettingsElements(root, setup);
  return true;
}

std::string Write(HeadlessSetup& setup, const wxString& description) {
  return vemo::app::BuildSettingsFile(description, setup.general, setup.IfaceTexts(), &setup);
}

}  // namespace

void FuzzSettingsFile(const uint8_t* data, size_t size) {
  HeadlessSetup first;
  wxString description;
  if (!Load(data, size, &first, &description)) return;
  const std::string written = Write(first, description);
  if (written.empty()) vemofuzz::Fail(kName, "nothing written");

  HeadlessSetup second;
  wxString again;
  if (!Load(reinterpret_cast<const uint8_t*>(written.data()), written.size(), &second, &again))
    vemofuzz::Fail(kName, "the file the program wrote does not parse:\n" + written);
  if (again != description) vemofuzz::Fail(kName, "the description reads back different");
  if (second.model->GetRowCount() != first.model->GetRowCount()) vemofuzz::Fail(kName, "rows read back different");
  if (second.ifaces.size() != first.ifaces.size()) vemofuzz::Fail(kName, "interfaces read back different");
  const std::string rewritten = Write(second, again);
  if (rewritten != written) vemofuzz::Fail(kName, "the file written from what was read back differs:\n" + written +
                                                      "\n----\n" + rewritten);
}

VEMO_FUZZ_ENTRY(FuzzSettingsFile)
