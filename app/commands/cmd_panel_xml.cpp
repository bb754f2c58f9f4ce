/*
 * Converts the command panel's settings to XML attributes and child elements and back. Saving and
 * loading index the same two name tables by column, so a name's position in its table decides
 * which grid cell it fills. Numbers pass through a strict parser on loading, and one that does not
 * parse leaves its setting absent instead of failing the whole load. Cell texts are not checked
 * here. Nothing is kept between calls.
 */
#include "app/commands/cmd_panel_xml.h"

#include <wx/xml/xml.h>

#include <algorithm>

#include "platform/numtext.h"

namespace vemo::app {

namespace {

// Attribute names of the parameters grid's columns and of the commands
// grid's columns, in column order.
const char* const kParamAttrs[kParamColumns] = {"name",     "cmdnum",   "offset", "pkttype", "valmask",
                                                "rangemax", "rangemin", "shift",  "grp"};
// Must stay in step with the column constants: a reordered name would put saved texts into the
// wrong cells.
const char* const kCmdAttrs[kCmdColumns] = {"name", "cmdstring", "interf"};

// `absent` stands in only for a missing attribute; one that is present but empty gives the empty
// text.
wxString Attr(const wxXmlNode* e, const wxString& name, const wxString& absent = wxString()) {
  wxString v;
  return e->GetAttribute(name, &v) ? v : absent;
}

bool AttrIsTrue(const wxXmlNode* e, const wxString& name) { return Attr(e, name) == "true"; }

// A whole decimal number, or nothing.
std::optional<uint64_t> WholeNumber(const wxXmlNode* e, const wxString& name) {
  wxString text;
  uint64_t v = 0;
  if (!e->GetAttribute(name, &text) || !vemo::platform::ParseUnsignedWhole(text.ToStdString(), UINT64_MAX, &v))
    return std::nullopt;
  return v;
}

constexpr uint64_t kMaxWidth = 32767;

std::optional<int> Width(const wxXmlNode* e, const wxString& name) {
  const std::optional<uint64_t> v = WholeNumber(e, name);
  // Checked while still 64 bits wide, so that a huge number cannot wrap into a plausible width in
  // the cast.
  if (!v || *v > kMaxWidth) return std::nullopt;
  return static_cast<int>(*v);
}

}  // namespace

void SaveCommandPanel(wxXmlNode* e, const CommandPanelSettings& s) {
  for (int c = 0; c < kCmdColumns; ++c)
    e->AddAttribute(wxString::Format("cmdtab_w%d", c), wxString::Format("%d", s.cmdWidths[c].value_or(0)));
  for (int c = 0; c < kParamColumns; ++c)
    e->AddAttribute(wxString::Format("parmtab_w%d", c), wxString::Format("%d", s.paramWidths[c].value_or(0)));
  const bool periodic = s.periodic.value_or(false);
  e->AddAttribute("periodic_en", periodic ? "true" : "false");
  // An absent period is written as 0, which LoadCommandPanel reads back as 1 because of its lower
  // limit.
  e->AddAttribute("periodic_val", wxString::Format("%d", s.period.value_or(0)));

  for (const CommandPanelSettings::Param& p : s.params) {
    auto* child = new wxXmlNode(wxXML_ELEMENT_NODE, "parameter");
    // From here on the parent element owns the child and deletes it with itself.
    e->AddChild(child);  // appended (a node made with its parent goes first)
    for (int c = 0; c < kParamColumns; ++c) child->AddAttribute(kParamAttrs[c], p.row.cells[c]);
    child->AddAttribute("defaultval", p.defaultVal);
    child->AddAttribute("enabled", p.enabled ? "true" : "false");
    if (periodic) child->AddAttribute("toggle_pushed", p.togglePushed ? "true" : "false");
  }
  for (const CmdRowText& r : s.commands) {
    auto* child = new wxXmlNode(wxXML_ELEMENT_NODE, "cmdstring");
    e->AddChild(child);
    for (int c = 0; c < kCmdColumns; ++c) child->AddAttribute(kCmdAttrs[c], r.cells[c]);
  }
}

CommandPanelSettings LoadCommandPanel(const wxXmlNode* e, int maxParams) {
  CommandPanelSettings s;
  for (int c = 0; c < kCmdColumns; ++c) s.cmdWidths[c] = Width(e, wxString::Format("cmdtab_w%d", c));
  for (int c = 0; c < kParamColumns; ++c) s.paramWidths[c] = Width(e, wxString::Format("parmtab_w%d", c));
  wxString text;
  if (e->GetAttribute("periodic_en", &text)) s.periodic = text == "true";
  // Clamped before the narrowing cast: 0 becomes 1 and 5000 becomes 1000. A missing or malformed
  // number leaves the period absent.
  if (const std::optional<uint64_t> ms = WholeNumber(e, "periodic_val"))
    s.period = static_cast<int>(std::clamp<uint64_t>(*ms, 1, 1000));

  for (const wxXmlNode* child = e->GetChildren(); child != nullptr; child = child->GetNext()) {
    if (child->GetType() != wxXML_ELEMENT_NODE) continue;
    if (child->GetName() == "parameter") {
      if (static_cast<int>(s.params.size()) >= maxParams) continue;
      CommandPanelSettings::Param p;
      for (int c = 0; c < kParamColumns; ++c) p.row.cells[c] = Attr(child, kParamAttrs[c]);
      // Replaces what the loop stored, so that an element without a shift gets "0" and not an
      // empty cell.
      p.row.cells[kParamShift] = Attr(child, "shift", "0");
      p.defaultVal = Attr(child, "defaultval");
      p.enabled = AttrIsTrue(child, "enabled");
      p.togglePushed = AttrIsTrue(child, "toggle_pushed");
      s.params.push_back(p);
    } else {
      // The element's name is not checked, and attributes it lacks become empty cells, so the row
      // is added even when all three are missing.
      CmdRowText r;
      for (int c = 0; c < kCmdColumns; ++c) r.cells[c] = Attr(child, kCmdAttrs[c]);
      s.commands.push_back(r);
    }
  }
  return s;
}

}  // namespace vemo::app
