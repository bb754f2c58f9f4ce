// The source editor's `sourcepanel` element and the older layouts, through
// real XML files.
#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include <memory>
#include <string>
#include <vector>

#include "iface/iface_mux.h"
#include "tests/support/memory_iface.h"
#include "tests/vars/recording_destination.h"
#include "vars/source_model.h"

namespace {

using vemotest::MemoryIface;
using vemotest::RecordingDestination;
using Calls = std::vector<std::string>;

// One width per column, no two alike, so a width that lands in the wrong column is noticed. The
// index in the attribute name counts from 0: col_width6 is the 150.
const std::vector<int> kWidths = {90, 120, 70, 60, 100, 80, 150, 110, 75, 65};

// The document's text, as the settings file holds it.
std::string Text(wxXmlDocument& doc) {
  wxStringOutputStream out;
  doc.Save(out, 2);
  return out.GetString().ToStdString();
}

wxXmlDocument Parse(const std::string& xml) {
  wxStringInputStream in(wxString::FromUTF8(xml.c_str()));
  wxXmlDocument doc;
  // EXPECT and not ASSERT, because the fatal form cannot be used in a function that returns a
  // value. After a failure the caller still gets a document, but one without a usable root.
  EXPECT_TRUE(doc.Load(in)) << xml;
  return doc;
}

// The model is a plain member here and is declared last, so it is destroyed before the
// destinations and the multiplexer it points to. Tests reload into this same model, which makes
// leftovers of earlier rows visible.
class SourceXmlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    iface.name = "A";
    mux.AddRemoveIface(&iface, true);
    for (RecordingDestination* d : {&led, &graph}) model.AddDestination(d);
    // Without this the model would not know "A", and new rows would start with an empty source.
    model.RefreshSources();
  }
  void TearDown() override { mux.AddRemoveIface(&iface, false); }

  // Saves the editor into a settings file on disk and reads it back.
  wxXmlDocument SaveToFile() {
    wxXmlDocument doc;
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "VemoConf");
    // The document owns its root and the root its children, so neither node is deleted here. The
    // model fills an element that is already in the tree.
    doc.SetRoot(root);
    auto* sp = new wxXmlNode(wxXML_ELEMENT_NODE, "sourcepanel");
    root->AddChild(sp);
    model.SaveXml(sp, kWidths);
    // This creates the file as well as the name, so it is removed again once it has been read
    // back.
    const wxString path = wxFileName::CreateTempFileName("vemo-sp");
    EXPECT_TRUE(doc.Save(path, 2));
    wxXmlDocument back;
    EXPECT_TRUE(back.Load(path));
    wxRemoveFile(path);
    return back;
  }
  // Looks at direct children and returns the first match, or null if there is none. The node
  // passed in must not be null.
  static const wxXmlNode* Child(const wxXmlNode* n, const char* name) {
    for (const wxXmlNode* c = n->GetChildren(); c != nullptr; c = c->GetNext())
      if (c->GetName() == name) return c;
    return nullptr;
  }
  bool Load(const std::string& sourcepanel, std::vector<int>* widths = nullptr) {
    wxXmlDocument doc = Parse(sourcepanel);
    // Widths start at 80, so a column without an attribute can be told from one that was read. The
    // document ends with this function; what the tests look at afterwards has to live in the
    // model.
    std::vector<int> w(kSourceColumns, 80);
    const bool ok = model.LoadXml(doc.GetRoot(), &w);
    if (widths != nullptr) *widths = w;
    return ok;
  }
  // Three rows with every kind of cell, sieves and scrambled ids.
  void MakeThreeRows() {
    for (int i = 0; i < 4; ++i) model.NewVar({});
    model.DeleteVar(0);                // ids 1, 2, 3
    model.MoveSelected({2}, true);     // ids 1, 3, 2
    // The rows cover both destinations, both directions, a name outside ASCII and, in the last
    // one, a formula that does not parse, which has to survive a save as text.
    const char* cells[3][kSourceColumns] = {
        {"Graph", "speed", "Blue", "2", "0xffff", "U16BE", "x*0.1", "A", "motor", "X 1"},
        {"Led", "ready", "Green", "0", "0x8", "U8", "x", "Lo: A", "status", "NONE"},
        {"Graph", "tørque", "Orange", "4", "0xffffffff", "FP32LE", "x*2+", "A", "", "Y 1"},
    };
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < kSourceColumns; ++c) model.SetCell(r, c, wxString::FromUTF8(cells[r][c]));
    model.AddSieve(0);
    model.SetSieveRow(0, 0, SieveRow{"id", "0x123", "0x7ff", "2", "0", "pass"});
    model.AddSieve(0);
    model.SetSieveRow(0, 1, SieveRow{"", "0x1", "0x1", "1", "3", "kill"});
    // Set on the sieve itself, since a mask entered through the row's cells would be cut to 32
    // bits.
    model.GetFilter(0)->sieves.Item(1)->mask = 0xFFFFFFFF00000001ull;  // 64 bits, as a file may hold
    led.Take();
    graph.Take();
  }

  IfaceMux mux;
  MemoryIface iface;
  RecordingDestination led{"Led", &mux}, graph{"Graph", &mux};
  SourceModel model{&mux};
};

TEST_F(SourceXmlTest, SaveAndLoadGiveBackRowsWidthsAndSievesWithIdsInRowOrder) {
  MakeThreeRows();
  std::vector<SourceRow> rows;
  for (int r = 0; r < 3; ++r) rows.push_back(model.GetRow(r));
  EXPECT_EQ(model.GetVar(1)->id, 3);

  wxXmlDocument doc = SaveToFile();
  const wxXmlNode* sp = doc.GetRoot()->GetChildren();
  ASSERT_EQ(sp->GetName(), "sourcepanel");
  ASSERT_EQ(sp->GetChildren()->GetName(), "sources");
  ASSERT_EQ(sp->GetChildren()->GetNext()->GetName(), "filters");
  const wxXmlNode* src = sp->GetChildren()->GetChildren();
  ASSERT_NE(src, nullptr);
  EXPECT_EQ(src->GetName(), "src");
  // Attributes in column order, named by the column labels.
  std::vector<wxString> names;
  for (const wxXmlAttribute* a = src->GetAttributes(); a != nullptr; a = a->GetNext()) names.push_back(a->GetName());
  EXPECT_EQ(names, std::vector<wxString>(kSourceColumnLabels, kSourceColumnLabels + kSourceColumns));
  EXPECT_EQ(sp->GetChildren()->GetAttribute("col_width6"), "150");

  std::vector<int> widths(kSourceColumns, 80);
  EXPECT_TRUE(model.LoadXml(sp, &widths));
  EXPECT_EQ(widths, kWidths);
  // The old rows go first, always row 0; then the rows come back with new ids.
  EXPECT_EQ(led.Take(), (Calls{"remove 0", "add 1@0"}));
  // Graph held rows 0 and 2. Deleting from the top, each of them is its first entry when its turn
  // comes, hence "remove 0" twice. The new rows 0 and 2 then take the places 0 and 1.
  EXPECT_EQ(graph.Take(), (Calls{"remove 0", "remove 0", "add 0@0", "add 2@1"}));
  ASSERT_EQ(model.GetRowCount(), 3);
  for (int r = 0; r < 3; ++r) {
    EXPECT_TRUE(model.GetRow(r) == rows[r]) << r;
    EXPECT_EQ(model.GetVar(r)->id, r);
    EXPECT_EQ(model.GetFilter(r)->tag_onpass_v, r);
  }
  EXPECT_EQ(model.GetVar(2)->name, wxString::FromUTF8("tørque"));
  EXPECT_TRUE(model.MathError(2));
  EXPECT_EQ(model.GetFilter(1)->mdir_val, 1);
  ASSERT_EQ(model.GetSieveCount(0), 2);
  EXPECT_EQ(model.GetFilter(0)->sieves.Item(1)->mask, 0xFFFFFFFF00000001ull);  // the file keeps 64 bits
  EXPECT_TRUE(model.GetSieveRow(0, 0) == (SieveRow{"id", "0x123", "0x7ff", "2", "0", "pass"}));

  // From now on a save gives the same file again.
  wxXmlDocument again = SaveToFile();
  // The comparison starts from this second save, not from the first, which was written while the
  // ids were still 1, 3, 2. The load has renumbered them to 0, 1, 2, and another load must not
  // change anything more.
  const std::string first = Text(again);
  model.LoadXml(again.GetRoot()->GetChildren(), &widths);
  wxXmlDocument third = SaveToFile();
  EXPECT_EQ(Text(third), first);
}

TEST_F(SourceXmlTest, FiltersBeforeSourcesLoadTheSame) {
  // The stored index 7 and tag 9 are wrong on purpose: both have to be replaced by what the row
  // itself says, even though the filter is read first.
  const char* xml = R"(<sourcepanel>
      <filters><filter mintf="1" mintf_idx="7" tag_onpass="1" tag_onpass_v="9"><sieve pos="3" len="1" mask="0xFF" val="0x1"/></filter></filters>
      <sources col_width1="200"><src dst="Graph" name="a" pkt.mask="0xff" src="Lo: A"/></sources>
    </sourcepanel>)";
  std::vector<int> widths;
  EXPECT_TRUE(Load(xml, &widths));
  EXPECT_EQ(widths[1], 200);
  EXPECT_EQ(widths[0], 80);  // no attribute: as it was
  ASSERT_EQ(model.GetRowCount(), 1);
  // The tag follows the new row's id. A kept 9 would mark packets for a variable that does not
  // exist.
  EXPECT_EQ(model.GetFilter(0)->tag_onpass_v, 0);
  EXPECT_EQ(model.GetFilter(0)->mintf_idx, 0);  // the source cell wins over the stored index
  EXPECT_EQ(model.GetFilter(0)->mdir_val, 1);
  EXPECT_EQ(model.GetSieveCount(0), 1);
  EXPECT_EQ(model.GetRow(0)[COL_TYPE], "");  // a missing attribute gives an empty cell...
  EXPECT_STREQ(model.GetVar(0)->type->name, "U8");  // ... which keeps the type
  EXPECT_EQ(graph.Ids(), (std::vector<int>{0}));
}

struct MismatchCase {
  const char* what;
  int rows, filters;
};

// The rows decide. With three rows and one filter, rows 1 and 2 get filters without sieves; with
// one row and three filters, two filters are dropped. LoadXml reports the mismatch by returning
// false but still loads the rows.
TEST_F(SourceXmlTest, RowsAndFiltersInDifferentNumbersLoadEveryRowWithOneFilter) {
  const MismatchCase cases[] = {{"fewer filters", 3, 1}, {"more filters", 1, 3}, {"no filters", 2, 0}};
  for (const MismatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string xml = "<sourcepanel><sources>";
    for (int r = 0; r < c.rows; ++r) xml += "<src dst=\"Graph\" name=\"r" + std::to_string(r) + "\" src=\"A\"/>";
    xml += "</sources><filters>";
    for (int f = 0; f < c.filters; ++f) xml += "<filter><sieve name=\"s" + std::to_string(f) + "\"/></filter>";
    xml += "</filters></sourcepanel>";
    // Each load replaces the rows of the case before, so the loop needs no clearing of its own.
    EXPECT_FALSE(Load(xml));
    ASSERT_EQ(model.GetRowCount(), c.rows);
    for (int r = 0; r < c.rows; ++r) {
      const Filter* f = model.GetFilter(r);
      EXPECT_EQ(f->tag_onpass_v, r);
      EXPECT_EQ(f->mintf_idx, 0);
      // Filters are paired with rows by position, so a row has its sieve exactly when the file had
      // a filter at that place.
      EXPECT_EQ(model.GetSieveCount(r), r < c.filters ? 1 : 0);
    }
    // The next save is consistent again: surplus filters are gone.
    wxXmlDocument doc = SaveToFile();
    const wxXmlNode* filters = Child(doc.GetRoot()->GetChildren(), "filters");
    int saved = 0;
    for (const wxXmlNode* f = filters->GetChildren(); f != nullptr; f = f->GetNext()) ++saved;
    EXPECT_EQ(saved, c.rows);
  }
}

TEST_F(SourceXmlTest, OnlyElementsAreRowsFiltersAndSieves) {
  // Comments stand where rows, filters and sieves are expected. If one were counted as a node of
  // its kind, the numbers would no longer be two and two, and the load would return false.
  const char* xml = R"(<sourcepanel>
      <!-- written by hand -->
      <sources><!-- first row --><src name="a"/><src name="b"/></sources>
      <filters><filter><!-- no sieve here --></filter><!-- between --><filter/></filters>
      <other/>
    </sourcepanel>)";
  EXPECT_TRUE(Load(xml));
  ASSERT_EQ(model.GetRowCount(), 2);
  EXPECT_EQ(model.GetSieveCount(0), 0);
  // No rows and no filters agree in number, so this is a successful load that leaves the editor
  // empty.
  EXPECT_TRUE(Load("<sourcepanel/>"));
  EXPECT_EQ(model.GetRowCount(), 0);
}

// VEMO_VARS_TEST_DATA is a macro with the directory of the fixture files and has to come from the
// build.
wxXmlDocument LoadFixture(const char* name) {
  wxXmlDocument doc;
  EXPECT_TRUE(doc.Load(wxString(VEMO_VARS_TEST_DATA) + "/" + name));
  return doc;
}

TEST_F(SourceXmlTest, OldLedLayoutBecomesLedRows) {
  wxXmlDocument doc = LoadFixture("legacy_leds.xvmo");
  const wxXmlNode* ledpanel = Child(doc.GetRoot(), "ledpanel");
  ASSERT_NE(ledpanel, nullptr);
  // The importer gets the first child and walks its siblings, so it has to pass over nodes that
  // are not elements.
  model.ImportLegacyLeds(ledpanel->GetChildren());  // a comment comes first
  ASSERT_EQ(model.GetRowCount(), 2);
  const SourceRow first{"Led", "ready", "Green", "2", "0x8", "U8", "x", "A", "status", "NONE"};
  // Bit 35 wraps to bit 3, and 1 shifted left by 3 is 0x8, the same mask as in the first row.
  const SourceRow second{"Led", "fault", "Green", "2", "0x8", "U8", "x", "A", "", "NONE"};  // bitpos 35 wraps
  EXPECT_TRUE(model.GetRow(0) == first);
  EXPECT_TRUE(model.GetRow(1) == second);
  EXPECT_EQ(led.Take(), (Calls{"add 0@0", "add 1@1"}));
  EXPECT_TRUE(model.GetSieveRow(0, 0) == (SieveRow{"F_led 1", "0x10", "0xff", "1", "0", "pass"}));
  EXPECT_TRUE(model.GetSieveRow(1, 0) == (SieveRow{"F_led 2", "0x11", "0xff", "1", "0", "pass"}));
  EXPECT_EQ(model.GetFilter(1)->tag_onpass_v, 1);
  EXPECT_TRUE(model.GetFilter(1)->mintf);
  EXPECT_EQ(model.GetFilter(1)->mintf_idx, 0);
}

TEST_F(SourceXmlTest, OldGraphLayoutBecomesGraphRowsWithScaleAndOffset) {
  model.NewVar({});  // imports append after the rows there are
  wxXmlDocument doc = LoadFixture("legacy_vars.xvmo");
  model.ImportLegacyGraphs(Child(doc.GetRoot(), "vars")->GetChildren());
  model.ImportLegacyLeds(Child(doc.GetRoot(), "ledpanel")->GetChildren());  // empty: nothing
  ASSERT_EQ(model.GetRowCount(), 3);
  // Scale and offset of the old layout become formula text. The offset keeps its own sign after
  // the plus, hence "+ -5".
  const SourceRow first{"Graph", "torque", "Blue", "4", "0xffff", "S16BE", "x * 2 + -5", "Lo: A", "", "Y 1"};
  const SourceRow second{"Graph", "speed", "Blue", "4", "0xffff", "S16BE", "x * 0.5 + -5", "Lo: A", "", "Y 1"};
  EXPECT_TRUE(model.GetRow(1) == first);
  EXPECT_TRUE(model.GetRow(2) == second);
  // The ids start at 1 because the row made above has 0. That row is disabled, so Graph's own list
  // still starts at 0.
  EXPECT_EQ(graph.Take(), (Calls{"add 1@0", "add 2@1"}));
  // The number in the sieve's name is the row number plus one and counts the row that was there
  // before the import.
  EXPECT_TRUE(model.GetSieveRow(1, 0) == (SieveRow{"F_var 2", "0x302", "0xffff", "2", "1", "pass"}));
  EXPECT_EQ(model.GetFilter(2)->mdir_val, 1);
  // The formula works: bytes FF 38 as S16BE are -200.
  const uint8_t bytes[] = {0, 0, 0, 0, 0xFF, 0x38};
  // Position 4 picks the last two bytes. The formula then gives -200 * 2 + -5 = -405, which also
  // shows that the type's sign survives the 0xffff mask.
  ASSERT_EQ(model.GetVar(1)->Extract(bytes, 6), 0);
  EXPECT_EQ(model.GetVar(1)->value, -405);
}

}  // namespace
