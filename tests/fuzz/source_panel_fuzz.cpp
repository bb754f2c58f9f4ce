// Fuzz target for the source editor's part of the settings file. The input
// is a document read the way the settings file's loader reads its elements:
// each child of the root named `sourcepanel` replaces the editor's rows, and
// each `ledpanel` or `vars` child appends rows in the older layouts (from
// its first child on). The editor has the three destinations and two
// interfaces of a real setup. Checks after every element:
//  - rows, variables and filters agree in number; every row's filter tags
//    with its variable's id and the ids are unique;
//  - every destination holds exactly the variables of the rows that name it,
//    in row order (the bookkeeping that the displays rely on);
//  - the rows written as a settings file and read back give the same cells
//    and the same filters (a second round gives the same file);
//  - every variable extracts from packets cut from the input without
//    reading outside them;
// and at the end the rows are deleted in an order taken from the input.
#include <wx/xml/xml.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "iface/iface_mux.h"
#include "iface/udp/udp_iface.h"
#include "tests/fuzz/destination_check.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/source_editor.h"
#include "tests/vars/recording_destination.h"
#include "vars/source_model.h"

namespace {

const char* const kName = "source_panel";

using Editor = vemotest::SourceEditor;

void CheckInvariants(Editor& e, const char* when) {
  SourceModel& m = *e.model;
  std::set<int> ids;
  for (int r = 0; r < m.GetRowCount(); ++r) {
    const Variable* v = m.GetVar(r);
    const Filter* f = m.GetFilter(r);
    if (v == nullptr || f == nullptr) vemofuzz::Fail(kName, std::string(when) + ": a row without variable or filter");
    if (!f->tag_onpass || f->tag_onpass_v != v->id)
      vemofuzz::Fail(kName, std::string(when) + ": a filter that does not tag with its variable's id");
    if (!ids.insert(v->id).second) vemofuzz::Fail(kName, std::string(when) + ": two variables share an id");
    if (f->sieveCount != static_cast<int32_t>(f->sieves.GetCount()))
      vemofuzz::Fail(kName, std::string(when) + ": sieveCount");
  }
  vemofuzz::CheckDestinations(m, {&e.led, &e.graph, &e.log}, kName, when);
}

std::string Saved(const SourceModel& m) {
  wxXmlDocument doc;
  auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "VemoConf");
  doc.SetRoot(root);
  auto* sp = new wxXmlNode(wxXML_ELEMENT_NODE, "sourcepanel");
  root->AddChild(sp);
  m.SaveXml(sp, std::vector<int>(kSourceColumns, 80));
  return vemofuzz::XmlBytes(doc);
}

void LoadSaved(Editor& e, const std::string& bytes) {
  wxXmlDocument doc;
  if (!vemofuzz::ParseXml(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &doc))
    vemofuzz::Fail(kName, "the written element does not parse:\n" + bytes);
  std::vector<int> widths(kSourceColumns, 0);
  if (!e.model->LoadXml(doc.GetRoot()->GetChildren(), &widths))
    vemofuzz::Fail(kName, "the written element has rows and filters in different numbers");
}

void CheckRoundTrip(Editor& e) {
  const std::string first = Saved(*e.model);
  Editor copy;
  LoadSaved(copy, first);
  CheckInvariants(copy, "read back");
  const SourceModel& a = *e.model;
  const SourceModel& b = *copy.model;
  if (a.GetRowCount() != b.GetRowCount()) vemofuzz::Fail(kName, "row count after writing");
  for (int r = 0; r < a.GetRowCount(); ++r) {
    if (a.GetRow(r) != b.GetRow(r)) vemofuzz::Fail(kName, "cells of row " + std::to_string(r) + " after writing");
    if (a.GetSieveCount(r) != b.GetSieveCount(r)) vemofuzz::Fail(kName, "sieves after writing");
    for (int s = 0; s < a.GetSieveCount(r); ++s) {
      const Sieve& x = *a.GetFilter(r)->sieves[static_cast<size_t>(s)];
      const Sieve& y = *b.GetFilter(r)->sieves[static_cast<size_t>(s)];
      if (x.pass_onmatch != y.pass_onmatch || x.mask != y.mask || x.val != y.val || x.len != y.len ||
          x.pos != y.pos || x.name != y.name)
        vemofuzz::Fail(kName, "a sieve reads back different");
    }
    const Filter& fa = *a.GetFilter(r);
    const Filter& fb = *b.GetFilter(r);
    if (fa.mintf != fb.mintf || fa.mintf_idx != fb.mintf_idx || fa.mdir != fb.mdir || fa.mdir_val != fb.mdir_val ||
        fa.mtag != fb.mtag || fa.mtag_v != fb.mtag_v || fa.pass_match != fb.pass_match ||
        fa.trg_onpass != fb.trg_onpass)
      vemofuzz::Fail(kName, "the tests of a filter read back different");
  }
  const std::string second = Saved(b);
  if (second != first) vemofuzz::Fail(kName, "a second round writes a different file");
}

void Extract(SourceModel& m, const uint8_t* data, size_t size) {
  const size_t cuts[] = {0, 1, 3, 8, size};
  for (const size_t n : cuts) {
    if (n > size) continue;
    const std::vector<uint8_t> packet(data, data + n);  // its own buffer: ASan sees overruns
    for (int r = 0; r < m.GetRowCount(); ++r) {
      PacketRec p;
      p.Borrow(packet.data(), static_cast<int32_t>(n));
      m.GetFilter(r)->Match(p);
      m.GetVar(r)->Extract(packet.data(), static_cast<int>(n));
    }
  }
}

}  // namespace

void FuzzSourcePanel(const uint8_t* data, size_t size) {
  wxXmlDocument doc;
  if (!vemofuzz::ParseXml(data, size, &doc)) return;
  Editor e;
  int elements = 0;
  for (const wxXmlNode* c = doc.GetRoot()->GetChildren(); c != nullptr && elements < 8; c = c->GetNext()) {
    if (c->GetType() != wxXML_ELEMENT_NODE) continue;
    const wxString name = c->GetName();
    if (name == "sourcepanel") {
      std::vector<int> widths(kSourceColumns, 80);
      e.model->LoadXml(c, &widths);
      for (int w : widths)
        if (w <= 0) vemofuzz::Fail(kName, "a column width that hides its cells");
    } else if (name == "ledpanel") {
      e.model->ImportLegacyLeds(c->GetChildren());
    } else if (name == "vars") {
      e.model->ImportLegacyGraphs(c->GetChildren());
    } else {
      continue;
    }
    ++elements;
    CheckInvariants(e, name.utf8_string().c_str());
  }
  if (elements == 0) return;
  CheckRoundTrip(e);
  Extract(*e.model, data, size);

  // Rows deleted in an order taken from the input, as "Del" does.
  for (size_t i = 0; e.model->GetRowCount() > 0; ++i) {
    const int row = static_cast<int>(data[i % size]) % e.model->GetRowCount();
    e.model->DeleteRows({row});
    CheckInvariants(e, "delete");
  }
}

VEMO_FUZZ_ENTRY(FuzzSourcePanel)
