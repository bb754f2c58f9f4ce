// The source editor page under a real display, used as a user uses it:
// buttons clicked with the mouse, cells typed into and chosen from.
#include "vars/source_panel.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/sstream.h>
#include <wx/stattext.h>
#include <wx/xml/xml.h>

#include <memory>
#include <string>
#include <vector>

#include "iface/iface_mux.h"
#include "tests/support/gui_util.h"
#include "tests/support/memory_iface.h"
#include "tests/vars/recording_destination.h"
#include "vars/grid_xml_ser.h"

namespace {

using vemotest::ChooseInGridCell;
using vemotest::ClickOn;
using vemotest::MemoryIface;
using vemotest::PressKey;
using vemotest::Pump;
using vemotest::RecordingDestination;
using vemotest::TapButton;
using vemotest::TypeIntoGridCell;
using vemotest::TypeIntoOpenGridCell;

enum { kVarGrid = 6000, kSieveGrid = 6001, kDn = 6002, kUp = 6003, kDel = 6004, kNew = 6005,
       kSieveDel = 6006, kSieveNew = 6007 };

std::string Text(wxXmlDocument& doc) {
  wxStringOutputStream out;
  doc.Save(out, 2);
  return out.GetString().ToStdString();
}

class SourcePanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mux.AddRemoveIface(&ifaceA, true);
    frame = new wxFrame(nullptr, wxID_ANY, "Var source", wxPoint(0, 0), wxSize(1150, 640));
    MakePanel();
    frame->Show();
    Pump(150);
  }
  void TearDown() override {
    frame->Destroy();
    Pump(30);
    while (mux.GetIfaceCount() > 0) mux.AddRemoveIface(mux.GetIface(0), false);
  }
  void MakePanel() {
    panel = new SourcePanel(frame, wxPoint(0, 0), frame->GetClientSize(), &mux);
    for (RecordingDestination* d : {&led, &graph, &log}) panel->AddDestination(d);
    panel->RefreshSources();
    frame->SendSizeEvent();
    Pump(50);
  }
  GridXMLSer* VarGrid() { return static_cast<GridXMLSer*>(panel->FindWindow(kVarGrid)); }
  GridXMLSer* SieveGrid() { return static_cast<GridXMLSer*>(panel->FindWindow(kSieveGrid)); }
  wxWindow* Control(int id) { return panel->FindWindow(id); }
  // Clicks the row's label, as a user selects a whole row.
  void ClickRowLabel(int row) {
    wxGrid* g = VarGrid();
    const wxRect cell = g->CellToRect(row, 0);
    ClickOn(g->GetGridRowLabelWindow(), wxPoint(20, cell.y + cell.height / 2 - g->GetViewStart().y));
  }
  // Two variables "A" and "B"; A has the sieves "a0" and "a1", B the sieve "b0".
  void MakeTwoVariables() {
    ClickOn(Control(kNew));
    ClickOn(Control(kNew));
    ASSERT_EQ(VarGrid()->GetNumberRows(), 2);
    for (int row : {0, 1}) {
      TypeIntoGridCell(VarGrid(), row, COL_NAME, row == 0 ? "A" : "B");
      ClickRowLabel(row);
      for (const char* name : row == 0 ? std::vector<const char*>{"a0", "a1"} : std::vector<const char*>{"b0"}) {
        ClickOn(Control(kSieveNew));
        TypeIntoGridCell(SieveGrid(), SieveGrid()->GetNumberRows() - 1, SIEVE_NAME, name);
      }
    }
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int r = 0; r < VarGrid()->GetNumberRows(); ++r)
      names.push_back(VarGrid()->GetCellValue(r, COL_NAME).ToStdString());
    return names;
  }
  // The sieve names of row `row`, as the sieve grid shows them once the row is selected.
  std::vector<std::string> SieveNames(int row) {
    ClickRowLabel(row);
    std::vector<std::string> names;
    for (int r = 0; r < SieveGrid()->GetNumberRows(); ++r)
      names.push_back(SieveGrid()->GetCellValue(r, SIEVE_NAME).ToStdString());
    return names;
  }
  // What the settings file holds.
  std::string Saved() {
    wxXmlDocument doc;
    doc.SetRoot(new wxXmlNode(wxXML_ELEMENT_NODE, "sourcepanel"));
    panel->SaveXml(doc.GetRoot());
    return Text(doc);
  }
  std::vector<bool> Enabled(std::initializer_list<int> ids) {
    std::vector<bool> e;
    for (int id : ids) e.push_back(Control(id)->IsThisEnabled());
    return e;
  }
  // Every column is wide enough for its label and every cell.
  void ExpectColumnsShowTheirContent(wxGrid* g) {
    wxClientDC dc(g->GetGridWindow());
    for (int c = 0; c < g->GetNumberCols(); ++c) {
      dc.SetFont(g->GetLabelFont());
      int need = dc.GetTextExtent(g->GetColLabelValue(c)).x;
      dc.SetFont(g->GetDefaultCellFont());
      for (int r = 0; r < g->GetNumberRows(); ++r) need = std::max(need, dc.GetTextExtent(g->GetCellValue(r, c)).x);
      EXPECT_GE(g->GetColSize(c), need + 4) << "column " << g->GetColLabelValue(c);
    }
  }

  IfaceMux mux;
  MemoryIface ifaceA{"A"}, ifaceB{"B"};
  RecordingDestination led{"Led", &mux}, graph{"Graph", &mux}, log{"Log", &mux};
  wxFrame* frame = nullptr;
  SourcePanel* panel = nullptr;
};

TEST_F(SourcePanelTest, TypedVariableAndSieveRouteAndSurviveSaveAndLoad) {
  ClickOn(Control(kNew));
  GridXMLSer* g = VarGrid();
  ASSERT_EQ(g->GetNumberRows(), 1);
  EXPECT_EQ(g->GetCellValue(0, COL_SRC), "A");
  ASSERT_TRUE(ChooseInGridCell(g, 0, COL_DST, "Graph"));
  EXPECT_EQ(graph.Take(), (std::vector<std::string>{"add 0@0"}));
  TypeIntoGridCell(g, 0, COL_NAME, "speed");
  ASSERT_TRUE(ChooseInGridCell(g, 0, COL_TYPE, "S16BE"));
  TypeIntoGridCell(g, 0, COL_POS, "1");
  TypeIntoGridCell(g, 0, COL_MASK, "0xffff");
  TypeIntoGridCell(g, 0, COL_MATH, "x*0.5+1");
  ASSERT_TRUE(ChooseInGridCell(g, 0, COL_COLOR, "Orange"));
  EXPECT_EQ(graph.Take(), (std::vector<std::string>(6, "update 0")));

  ClickRowLabel(0);
  EXPECT_EQ(static_cast<wxStaticText*>(panel->FindWindow("filterLabel"))->GetLabel(), "speed");
  ASSERT_TRUE(Control(kSieveNew)->IsEnabled());
  ClickOn(Control(kSieveNew));
  GridXMLSer* s = SieveGrid();
  ASSERT_EQ(s->GetNumberRows(), 1);
  TypeIntoGridCell(s, 0, SIEVE_NAME, "hdr");
  TypeIntoGridCell(s, 0, SIEVE_VAL, "0x12");
  TypeIntoGridCell(s, 0, SIEVE_MASK, "255");
  TypeIntoGridCell(s, 0, SIEVE_LEN, "1");
  ASSERT_TRUE(ChooseInGridCell(s, 0, SIEVE_ACTION, "kill"));
  EXPECT_EQ(s->GetCellValue(0, SIEVE_MASK), "0xff");
  vemotest::MaybeScreenshot(frame, "source_panel_edited");
  ExpectColumnsShowTheirContent(g);
  ExpectColumnsShowTheirContent(s);

  // The variable reads what was typed...
  VarsArr vars;
  panel->GetVarsForDestination(vars, &graph);
  ASSERT_EQ(vars.GetCount(), 1);
  const uint8_t bytes[] = {0x13, 0xFF, 0x38};  // FF 38 as S16BE is -200
  ASSERT_EQ(vars.Item(0)->Extract(bytes, 3), 0);
  EXPECT_EQ(vars.Item(0)->value, -99);
  EXPECT_EQ(vars.Item(0)->colour, 0xFFB400);
  // ...and its filter routes by the typed sieve: "kill" drops byte 0 = 0x12
  // (into the ring of the graph's client, which takes packets while it is
  // subscribed).
  ASSERT_EQ(mux.Subscribe(graph.GetClient()), 0);
  for (uint8_t first : {0x12, 0x13}) {
    std::vector<uint8_t> packet = {first, 0xFF, 0x38};
    PacketRec p;
    p.Borrow(packet.data(), 3);
    mux.Dispatch(&p, 1);
  }
  PacketRec out;
  ASSERT_TRUE(graph.GetClient()->Pop(&out, 0));
  EXPECT_EQ(out.data[0], 0x13);
  EXPECT_EQ(out.tag, 0);
  EXPECT_FALSE(graph.GetClient()->Pop(&out, 0));
  mux.Unsubscribe(graph.GetClient());

  // Saved into a settings file, loaded by a new page: the same text again.
  wxXmlDocument doc;
  doc.SetRoot(new wxXmlNode(wxXML_ELEMENT_NODE, "VemoConf"));
  auto* sp = new wxXmlNode(wxXML_ELEMENT_NODE, "sourcepanel");
  doc.GetRoot()->AddChild(sp);
  panel->SaveXml(sp);
  const wxString path = wxFileName::CreateTempFileName("vemo-sp");
  ASSERT_TRUE(doc.Save(path, 2));
  const std::string saved = Text(doc);
  const GridTable before = g->ToGridTable();
  // The grid alone reads its element back the same way.
  GridXMLSer* copy = new GridXMLSer(frame, wxID_ANY);
  copy->CreateGrid(0, kSourceColumns);
  for (int c = 0; c < kSourceColumns; ++c) copy->SetColLabelValue(c, kSourceColumnLabels[c]);
  copy->LoadXml(sp->GetChildren());
  EXPECT_EQ(copy->ToGridTable().rows, before.rows);
  EXPECT_EQ(copy->GetColumnWidths(), before.widths);
  copy->Destroy();
  panel->Destroy();
  Pump(30);
  MakePanel();
  wxXmlDocument back;
  ASSERT_TRUE(back.Load(path));
  wxRemoveFile(path);
  panel->LoadXml(back.GetRoot()->GetChildren());
  EXPECT_EQ(VarGrid()->ToGridTable().rows, before.rows);
  EXPECT_EQ(VarGrid()->GetColumnWidths(), before.widths);
  ClickRowLabel(0);
  ASSERT_EQ(SieveGrid()->GetNumberRows(), 1);
  EXPECT_EQ(SieveGrid()->ToGridTable().rows,
            (std::vector<std::vector<wxString>>{{"hdr", "0x12", "0xff", "1", "0", "kill"}}));
  wxXmlDocument again;
  again.SetRoot(new wxXmlNode(wxXML_ELEMENT_NODE, "VemoConf"));
  auto* sp2 = new wxXmlNode(wxXML_ELEMENT_NODE, "sourcepanel");
  again.GetRoot()->AddChild(sp2);
  panel->SaveXml(sp2);
  EXPECT_EQ(Text(again), saved);
}

TEST_F(SourcePanelTest, ButtonsFollowSelectionAndLockAndLoadReportsMismatch) {
  const std::initializer_list<int> all = {kNew, kDel, kUp, kDn, kVarGrid, kSieveNew, kSieveDel, kSieveGrid};
  EXPECT_EQ(Enabled(all), (std::vector<bool>{true, false, false, false, true, false, false, false}));
  for (int i = 0; i < 3; ++i) ClickOn(Control(kNew));  // each new row is selected alone
  EXPECT_EQ(Enabled(all), (std::vector<bool>{true, true, true, true, true, true, false, true}));
  TypeIntoGridCell(VarGrid(), 2, COL_NAME, "third");
  TypeIntoGridCell(VarGrid(), 1, COL_MATH, "x+");  // does not parse: shown red
  ClickRowLabel(2);
  ClickOn(Control(kUp));
  EXPECT_EQ(VarGrid()->GetCellValue(1, COL_NAME), "third");
  EXPECT_EQ(VarGrid()->GetSelectedRows(), wxArrayInt(1, 1));
  EXPECT_EQ(VarGrid()->GetCellBackgroundColour(2, COL_MATH), *wxRED);
  EXPECT_NE(VarGrid()->GetCellBackgroundColour(0, COL_MATH), *wxRED);

  // Interface A is deleted: the row still naming it is fed by nothing, shown red.
  mux.AddRemoveIface(&ifaceB, true);
  panel->RefreshSources();
  ASSERT_TRUE(ChooseInGridCell(VarGrid(), 0, COL_SRC, "Lo: B"));
  mux.AddRemoveIface(&ifaceA, false);
  panel->RefreshSources();
  EXPECT_EQ(VarGrid()->GetCellBackgroundColour(1, COL_SRC), *wxRED);
  EXPECT_NE(VarGrid()->GetCellBackgroundColour(0, COL_SRC), *wxRED);
  vemotest::MaybeScreenshot(frame, "source_panel_marks");

  panel->running = true;
  panel->UpdateButtons();
  panel->UpdateFilterButtons();
  EXPECT_EQ(Enabled(all), std::vector<bool>(8, false));
  vemotest::MaybeScreenshot(frame, "source_panel_running");
  panel->running = false;
  panel->UpdateButtons();
  panel->UpdateFilterButtons();

  vemotest::MessageBoxCatcher boxes;
  wxXmlDocument doc;
  ASSERT_TRUE(doc.Load(wxString(VEMO_VARS_TEST_DATA) + "/mismatch.xvmo"));
  panel->LoadXml(doc.GetRoot()->GetChildren());
  ASSERT_EQ(boxes.messages.size(), 1u);
  EXPECT_EQ(boxes.messages[0], "Load XML failed. Corrupted file?\n");
  EXPECT_EQ(boxes.captions[0], "Error");
  ASSERT_EQ(VarGrid()->GetNumberRows(), 2);
  EXPECT_EQ(led.Ids(), (std::vector<int>{0, 1}));
  EXPECT_EQ(Enabled(all), (std::vector<bool>{true, true, false, false, true, false, false, false}));

  ClickRowLabel(0);
  ClickOn(Control(kDel));
  EXPECT_EQ(VarGrid()->GetNumberRows(), 1);
  EXPECT_EQ(VarGrid()->GetCellValue(0, COL_NAME), "second");
  EXPECT_EQ(led.Ids(), (std::vector<int>{1}));
}

// Escape ends an edit without a change: the cell shows what it held when
// the edit began, although one editor serves the whole column and last
// stored another row's value.
TEST_F(SourcePanelTest, EscapeInAHexCellKeepsTheRowsValue) {
  MakeTwoVariables();
  GridXMLSer* g = VarGrid();
  TypeIntoGridCell(g, 0, COL_MASK, "0x1234");
  TypeIntoGridCell(g, 1, COL_MASK, "255");
  ASSERT_EQ(g->GetCellValue(1, COL_MASK), "0xff");
  ASSERT_TRUE(ChooseInGridCell(g, 1, COL_DST, "Graph"));
  for (const char* keys : {"7", ""}) {
    ASSERT_TRUE(TypeIntoOpenGridCell(g, 1, COL_MASK, keys, true));
    PressKey(WXK_ESCAPE);
    EXPECT_EQ(g->GetCellValue(1, COL_MASK), "0xff") << "typed '" << keys << "'";
  }
  VarsArr vars;
  panel->GetVarsForDestination(vars, &graph);
  ASSERT_EQ(vars.GetCount(), 1);
  EXPECT_EQ(vars.Item(0)->mask, 0xffu);
  EXPECT_EQ(g->GetCellValue(0, COL_MASK), "0x1234");

  // The sieve grid's "val" and "mask" columns the same way.
  ClickRowLabel(0);
  GridXMLSer* s = SieveGrid();
  TypeIntoGridCell(s, 0, SIEVE_VAL, "0x10");
  ASSERT_EQ(s->GetCellValue(1, SIEVE_VAL), "0x0");
  const std::string before = Saved();
  for (int col : {SIEVE_VAL, SIEVE_MASK}) {
    ASSERT_TRUE(TypeIntoOpenGridCell(s, 1, col, "7", true));
    PressKey(WXK_ESCAPE);
    EXPECT_EQ(s->GetCellValue(1, col), "0x0");
  }
  EXPECT_EQ(Saved(), before);
}

// New, Del, Up, Dn and the sieve side's Del tapped while a cell editor is
// open: the typed text goes to the row it was typed into, never to the row
// that takes that row's place.
TEST_F(SourcePanelTest, ButtonsTappedWithAnEditorOpenKeepTheEditInItsRow) {
  struct Case {
    const char* what;
    int row;        // selected, and edited
    int grid;       // edited grid: the variables or (for the selected row) the sieves
    int button;
    std::vector<std::string> names;  // the rows' names afterwards
    std::vector<std::vector<std::string>> sieves;  // each row's sieve names afterwards
  };
  const Case cases[] = {
      {"Del, name edited", 0, kVarGrid, kDel, {"B"}, {{"b0"}}},
      {"Up, name edited", 1, kVarGrid, kUp, {"EDITED", "A"}, {{"b0"}, {"a0", "a1"}}},
      {"Dn, name edited", 0, kVarGrid, kDn, {"B", "EDITED"}, {{"b0"}, {"a0", "a1"}}},
      {"Del, sieve edited", 0, kSieveGrid, kDel, {"B"}, {{"b0"}}},
      {"Dn, sieve edited", 0, kSieveGrid, kDn, {"B", "A"}, {{"b0"}, {"EDITED", "a1"}}},
      {"sieve Del, sieve edited", 0, kSieveGrid, kSieveDel, {"A", "B"}, {{"a1"}, {"b0"}}},
      {"New, name edited", 0, kVarGrid, kNew, {"EDITED", "B", "EDITED"}, {{"a0", "a1"}, {"b0"}, {"a0", "a1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    panel->Destroy();
    Pump(30);
    MakePanel();
    MakeTwoVariables();
    ClickRowLabel(c.row);
    if (c.button == kSieveDel) SieveGrid()->SelectRow(0);
    wxGrid* g = c.grid == kVarGrid ? static_cast<wxGrid*>(VarGrid()) : SieveGrid();
    const int editRow = c.grid == kVarGrid ? c.row : 0;
    ASSERT_TRUE(TypeIntoOpenGridCell(g, editRow, c.grid == kVarGrid ? static_cast<int>(COL_NAME) : static_cast<int>(SIEVE_NAME), "EDITED"));
    TapButton(Control(c.button));
    EXPECT_FALSE(VarGrid()->IsCellEditControlEnabled());
    EXPECT_FALSE(SieveGrid()->IsCellEditControlEnabled());
    EXPECT_EQ(Names(), c.names);
    for (size_t r = 0; r < c.sieves.size(); ++r) EXPECT_EQ(SieveNames(static_cast<int>(r)), c.sieves[r]) << "row " << r;
  }
}

// A long name and a long formula widen their columns; the name beside
// "Showing filters for var: " ends in an ellipsis at the page's edge, with
// the whole name in its tooltip.
TEST_F(SourcePanelTest, LongTextsWidenTheirColumnsAndTheLabelStaysInThePage) {
  ClickOn(Control(kNew));
  const wxString name =
      "supply_voltage_of_the_left_hand_drive_motor_controller_board_number_two_measured_at_the_terminals";
  frame->SetClientSize(820, 640);  // the page's width in the main window at its least size
  Pump(100);
  TypeIntoGridCell(VarGrid(), 0, COL_NAME, name);
  TypeIntoGridCell(VarGrid(), 0, COL_MATH, "x*0.0048828125+273.15-x*x*0.000001");
  ClickRowLabel(0);
  ClickOn(Control(kSieveNew));
  TypeIntoGridCell(SieveGrid(), 0, SIEVE_NAME, "the_header_byte_of_the_frame");
  ExpectColumnsShowTheirContent(VarGrid());
  ExpectColumnsShowTheirContent(SieveGrid());
  auto* label = static_cast<wxStaticText*>(panel->FindWindow("filterLabel"));
  ASSERT_NE(label, nullptr);
  const wxWindow* side = label->GetParent();
  EXPECT_LE(label->GetRect().GetRight(), side->GetClientSize().x);
  EXPECT_TRUE(label->GetLabel().EndsWith("...")) << label->GetLabel();
  EXPECT_EQ(label->GetToolTipText().ToStdString(), name.ToStdString());
  vemotest::MaybeScreenshot(frame, "source_panel_long_texts");
  // A short name shows whole, without a tooltip.
  TypeIntoGridCell(VarGrid(), 0, COL_NAME, "rpm");
  ClickRowLabel(0);
  EXPECT_EQ(label->GetLabel(), "rpm");
  EXPECT_EQ(label->GetToolTipText().ToStdString(), "");
}

}  // namespace
