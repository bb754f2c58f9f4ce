// Fuzz target for the command panel's part of the settings file. The input
// is a document; each child of the root named `commandpanel` is read as the
// panel reads it, and then used as the panel uses it: every parameter's
// value text becomes its value source, and every parameter's command is
// built as a send would build it, at a few times. Checks:
//  - at most 256 parameters; widths and period within their ranges;
//  - a built command has the length of its template, its bytes outside the
//    patched fields unchanged, and a dropped one names a real reason;
//  - the settings written as the program writes them read back the same.
#include <wx/xml/xml.h>

#include <memory>
#include <string>
#include <vector>

#include "app/commands/cmd_defs.h"
#include "app/commands/cmd_panel_xml.h"
#include "app/commands/cmd_param_source.h"
#include "tests/fuzz/fuzz_target.h"
#include "vars/hex_text.h"

namespace {

using vemo::app::CmdDefs;
using vemo::app::CommandPanelSettings;

const char* const kName = "command_panel";

bool SameSettings(const CommandPanelSettings& a, const CommandPanelSettings& b) {
  for (int c = 0; c < vemo::app::kCmdColumns; ++c)
    if (a.cmdWidths[c] != b.cmdWidths[c]) return false;
  for (int c = 0; c < vemo::app::kParamColumns; ++c)
    if (a.paramWidths[c] != b.paramWidths[c]) return false;
  if (a.periodic.value_or(false) != b.periodic.value_or(false) || a.period != b.period) return false;
  if (a.params.size() != b.params.size() || a.commands.size() != b.commands.size()) return false;
  const bool periodic = a.periodic.value_or(false);
  for (size_t i = 0; i < a.params.size(); ++i) {
    const auto& p = a.params[i];
    const auto& q = b.params[i];
    for (int c = 0; c < vemo::app::kParamColumns; ++c)
      if (p.row.cells[c] != q.row.cells[c]) return false;
    if (p.defaultVal != q.defaultVal || p.enabled != q.enabled) return false;
    // The toggle is written only in periodic mode.
    if (periodic && p.togglePushed != q.togglePushed) return false;
  }
  for (size_t i = 0; i < a.commands.size(); ++i)
    for (int c = 0; c < vemo::app::kCmdColumns; ++c)
      if (a.commands[i].cells[c] != b.commands[i].cells[c]) return false;
  return true;
}

void CheckRanges(const CommandPanelSettings& s) {
  if (s.params.size() > static_cast<size_t>(vemo::app::kMaxParams)) vemofuzz::Fail(kName, "more than 256 parameters");
  for (const auto& w : s.cmdWidths)
    if (w && (*w < 0 || *w > 32767)) vemofuzz::Fail(kName, "a command column width out of range");
  for (const auto& w : s.paramWidths)
    if (w && (*w < 0 || *w > 32767)) vemofuzz::Fail(kName, "a parameter column width out of range");
  if (s.period && (*s.period < 1 || *s.period > 1000)) vemofuzz::Fail(kName, "period out of range");
}

// Builds every parameter's command as a send does and checks the bytes.
void BuildAll(const CommandPanelSettings& s) {
  std::vector<vemo::app::CmdRowText> commands = s.commands;
  std::vector<vemo::app::ParamRowText> params;
  std::vector<std::shared_ptr<vemo::app::CmdParamSource>> sources;
  for (const auto& p : s.params) {
    params.push_back(p.row);
    auto src = std::make_shared<vemo::app::CmdParamSource>(
        vemo::app::ReadRangeCell(p.row.cells[vemo::app::kParamRangeMax]),
        vemo::app::ReadRangeCell(p.row.cells[vemo::app::kParamRangeMin]));
    // A table file named in a damaged file is read like any other; the
    // fuzzer's texts name no real file but the path exists as a text.
    src->Reparse(p.defaultVal);
    sources.push_back(src);
  }
  const CmdDefs defs(commands, params, sources);
  std::vector<uint8_t> out;
  for (size_t row = 0; row < params.size(); ++row) {
    for (const uint64_t t : {uint64_t{0}, uint64_t{1000}, uint64_t{1} << 40, ~uint64_t{0}}) {
      bool colour = false;
      const vemo::app::SendProblem p = defs.Build(static_cast<int>(row), t, &out, &colour);
      const int num = defs.Params()[row].cmdNum;
      if (p.kind == vemo::app::SendProblem::kBadCommand) {
        if (num >= 1 && static_cast<size_t>(num) <= commands.size())
          vemofuzz::Fail(kName, "a real command refused as invalid");
        continue;
      }
      if (num < 1 || static_cast<size_t>(num) > commands.size())
        vemofuzz::Fail(kName, "a command number outside the commands was not refused");
      const std::vector<uint8_t> tmpl = HexStringToBytes(commands[static_cast<size_t>(num - 1)].cells[vemo::app::kCmdString]);
      if (out.size() != tmpl.size()) vemofuzz::Fail(kName, "a built command changed its length");
      if (p.kind == vemo::app::SendProblem::kNone) {
        // Bytes that no field of the command covers keep the template's value.
        std::vector<bool> covered(out.size(), false);
        for (const int i : defs.Commands()[static_cast<size_t>(num - 1)].params) {
          const CmdDefs::Param& q = defs.Params()[static_cast<size_t>(i)];
          const int width = vemo::app::PktTypeWidth(q.type);
          for (int k = 0; k < width; ++k)
            if (q.offset >= 0 && q.offset + k < static_cast<int64_t>(covered.size()))
              covered[static_cast<size_t>(q.offset + k)] = true;
        }
        for (size_t k = 0; k < out.size(); ++k)
          if (!covered[k] && out[k] != tmpl[k]) vemofuzz::Fail(kName, "a byte outside every field changed");
      }
    }
  }
}

}  // namespace

void FuzzCommandPanel(const uint8_t* data, size_t size) {
  wxXmlDocument doc;
  if (!vemofuzz::ParseXml(data, size, &doc)) return;
  int elements = 0;
  for (const wxXmlNode* c = doc.GetRoot()->GetChildren(); c != nullptr && elements < 4; c = c->GetNext()) {
    if (c->GetType() != wxXML_ELEMENT_NODE || c->GetName() != "commandpanel") continue;
    ++elements;
    const CommandPanelSettings s = vemo::app::LoadCommandPanel(c);
    CheckRanges(s);
    BuildAll(s);

    wxXmlDocument out;
    auto* e = new wxXmlNode(wxXML_ELEMENT_NODE, "commandpanel");
    out.SetRoot(e);
    vemo::app::SaveCommandPanel(e, s);
    const std::string bytes = vemofuzz::XmlBytes(out);
    wxXmlDocument back;
    if (!vemofuzz::ParseXml(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &back))
      vemofuzz::Fail(kName, "the written element does not parse:\n" + bytes);
    CommandPanelSettings again = vemo::app::LoadCommandPanel(back.GetRoot());
    // An absent width or period is written as 0; the panel's current value
    // stands for it, and so it reads back as written.
    CommandPanelSettings expected = s;
    for (auto& w : expected.cmdWidths) w = w.value_or(0);
    for (auto& w : expected.paramWidths) w = w.value_or(0);
    expected.period = std::max(1, expected.period.value_or(0));
    if (!SameSettings(expected, again)) vemofuzz::Fail(kName, "the settings read back different");
  }
}

VEMO_FUZZ_ENTRY(FuzzCommandPanel)
