// The source editor's part of the settings file: the `sourcepanel` element
// and the element layouts of older files.
#include <wx/xml/xml.h>

#include <map>

#include "iface/iface_mux.h"
#include "vars/source_model.h"

namespace {

GridTable EmptySourceTable() {
  GridTable t;
  t.labels.assign(kSourceColumnLabels, kSourceColumnLabels + kSourceColumns);
  return t;
}

}  // namespace

void SourceModel::SaveXml(wxXmlNode* sourcepanel, const std::vector<int>& widths) const {
  GridTable table = EmptySourceTable();
  table.widths = widths;
  for (const SourceRow& row : cells_) table.rows.emplace_back(row.begin(), row.end());
  auto* sources = new wxXmlNode(wxXML_ELEMENT_NODE, "sources");
  SaveGridXml(sources, "src", table);
  auto* filters = new wxXmlNode(wxXML_ELEMENT_NODE, "filters");
  wxXmlNode* last = nullptr;
  for (int r = 0; r < filters_.GetCount(); ++r) {
    auto* filter = new wxXmlNode(wxXML_ELEMENT_NODE, "filter");
    filters_.Item(r)->SaveXml(filter);
    if (last == nullptr) filters->AddChild(filter);
    else filters->InsertChildAfter(filter, last);
    last = filter;
  }
  sourcepanel->AddChild(sources);
  sourcepanel->AddChild(filters);
}

bool SourceModel::LoadXml(const wxXmlNode* sourcepanel, std::vector<int>* widths) {
  while (GetRowCount() > 0) DeleteVar(0);
  GridTable table = EmptySourceTable();
  table.widths = *widths;
  std::vector<std::unique_ptr<Filter>> loaded;
  for (const wxXmlNode* child = sourcepanel->GetChildren(); child != nullptr; child = child->GetNext()) {
    if (child->GetType() != wxXML_ELEMENT_NODE) continue;
    if (child->GetName() == "sources") {
      LoadGridXml(child, &table);
    } else if (child->GetName() == "filters") {
      for (const wxXmlNode* f = child->GetChildren(); f != nullptr; f = f->GetNext()) {
        if (f->GetType() != wxXML_ELEMENT_NODE) continue;
        loaded.push_back(std::make_unique<Filter>());
        loaded.back()->LoadXml(f);
      }
    }
  }
  *widths = table.widths;
  const bool consistent = loaded.size() == table.rows.size();
  // Rows and filters are matched by position; a row without a filter gets a
  // new one, and filters beyond the last row are dropped.
  loaded.resize(table.rows.size());
  for (size_t r = 0; r < table.rows.size(); ++r) {
    SourceRow cells;
    std::copy(table.rows[r].begin(), table.rows[r].end(), cells.begin());
    const int row = GetRowCount();
    const int id = NextFreeVarId();
    AppendRow(cells);
    std::unique_ptr<Filter> f = loaded[r] ? std::move(loaded[r]) : MakeRowFilter(id);
    f->tag_onpass = true;  // the tags in the file are not used
    f->tag_onpass_v = id;
    filters_.Add(std::move(f));
    mux_->AddFilter(filters_.Item(row));
    ApplySrc(row);
    CreateVariable(row, id);
  }
  return consistent;
}

void SourceModel::ImportLegacyLeds(const wxXmlNode* first) { ImportLegacy(first, true); }

void SourceModel::ImportLegacyGraphs(const wxXmlNode* first) { ImportLegacy(first, false); }

// One row per element: the LED layout ("ledpanel" children) or the graph
// variable layout ("vars" children). A missing attribute keeps the text of
// the element before (empty for the first), except an LED's group.
void SourceModel::ImportLegacy(const wxXmlNode* first, bool leds) {
  static const char* const kLedAttrs[] = {"color", "caption", "varpos", "bitpos", "varsource",
                                          "filpos", "fillen", "filmask", "filval"};
  static const char* const kGraphAttrs[] = {"color", "varpos", "varmask", "vartype", "varoffs", "varscale",
                                            "varname", "varxy", "source", "filpos", "fillen", "filmask", "filval"};
  std::map<wxString, wxString> a;  // the texts read so far, by attribute
  for (const wxXmlNode* e = first; e != nullptr; e = e->GetNext()) {
    if (e->GetType() != wxXML_ELEMENT_NODE) continue;
    if (leds) {
      for (const char* name : kLedAttrs) e->GetAttribute(name, &a[name]);
      a["grp"] = e->GetAttribute("grp", "");
    } else {
      for (const char* name : kGraphAttrs) e->GetAttribute(name, &a[name]);
    }
    const int id = NextFreeVarId();
    const int row = GetRowCount();
    if (leds) {
      const wxString mask = wxString::Format("0x%x", 1u << (ReadU32(a["bitpos"], 10) % 32));
      AppendRow(SourceRow{"Led", a["caption"], a["color"], a["varpos"], mask, "U8", "x", a["varsource"], a["grp"],
                          kXyChoices[0]});
    } else {
      const wxString math = "x * " + a["varscale"] + " + " + a["varoffs"];
      AppendRow(SourceRow{"Graph", a["varname"], a["color"], a["varpos"], a["varmask"], a["vartype"], math,
                          a["source"], "", a["varxy"]});
    }
    NewRowFilter(id);
    ApplySrc(row);
    CreateVariable(row, id);
    Sieve* s = GetFilter(row)->AddSieve();
    s->pos = static_cast<int32_t>(ReadU32(a["filpos"], 10));
    s->mask = ReadU32(a["filmask"], 16);
    s->len = static_cast<int32_t>(ReadU32(a["fillen"], 10));
    s->val = ReadU32(a["filval"], 16);
    s->name = wxString::Format(leds ? "F_led %d" : "F_var %d", row + 1);
    s->pass_onmatch = true;
  }
}
