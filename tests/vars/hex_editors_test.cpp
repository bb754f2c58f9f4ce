// The hex cell editors in a real grid, typed into as a user types: a key on
// the selected cell starts the edit, Enter ends it.
#include "vars/hex_editors.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/uiaction.h>

#include "tests/support/gui_util.h"

namespace {

using vemotest::Pump;
using vemotest::TypeIntoGridCell;

class HexEditorGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "hex", wxDefaultPosition, wxSize(500, 200));
    grid = new wxGrid(frame, wxID_ANY);
    grid->CreateGrid(1, 3);
    Use(0, new wxGridCellHexEditor);
    Use(1, new wxGridStringHexEditor(1));
    Use(2, new wxGridStringHexEditor(0));
    grid->Bind(wxEVT_GRID_CELL_CHANGED, [this](wxGridEvent& ev) {
      ++changes;
      ev.Skip();
    });
    frame->Show();
    Pump(100);
  }
  void TearDown() override {
    frame->Destroy();
    Pump(20);
  }
  void Use(int col, wxGridCellEditor* editor) {
    auto* attr = new wxGridCellAttr;
    attr->SetEditor(editor);
    grid->SetColAttr(col, attr);
  }
  // Puts `start` into the cell, types `keys` into it, and returns the cell's
  // text; *changed tells whether the grid reported a change.
  wxString Type(int col, const wxString& start, const wxString& keys, bool* changed, bool f2 = false) {
    grid->SetCellValue(0, col, start);
    const int before = changes;
    TypeIntoGridCell(grid, 0, col, keys, f2);
    *changed = changes != before;
    return grid->GetCellValue(0, col);
  }
  wxFrame* frame = nullptr;
  wxGrid* grid = nullptr;
  int changes = 0;
};

struct TypedCase {
  const char* start;
  const char* keys;
  bool f2;              // start the edit with F2 instead of the first key
  const char* expected; // the cell's text afterwards
  bool changed;
};

TEST_F(HexEditorGrid, NumberCellStoresHexOrKeepsItsText) {
  const TypedCase cases[] = {
      {"0x1", "255", false, "0xff", true},
      {"0x1", "0x10", false, "0x10", true},
      {"0x1", "010", false, "0x8", true},          // octal
      {"0x1", " 10", false, "0xa", true},          // a blank may start the edit and is removed
      {"0x1", "1 0", false, "0xa", true},          // later blanks are refused while typing
      {"0x1", "1-0", false, "0xa", true},          // ... and so is all but letters and digits
      {"0x1", "ff", false, "0x1", false},          // hexadecimal without prefix: refused
      {"0x1", "4294967296", false, "0x1", false},  // more than 32 bits
      {"0x10", "0x10", false, "0x10", false},      // unchanged text
      {"0x1", "g", false, "0x1", false},           // g cannot start an edit
      {"0x1", "X", true, "0x1", false},            // "X" alone is no number
  };
  for (const TypedCase& c : cases) {
    bool changed = false;
    EXPECT_EQ(Type(0, c.start, c.keys, &changed, c.f2).ToStdString(), c.expected) << "typed '" << c.keys << "'";
    EXPECT_EQ(changed, c.changed) << "typed '" << c.keys << "'";
    EXPECT_FALSE(grid->IsCellEditControlEnabled());
  }
  vemotest::MaybeScreenshot(frame, "hex_editors");
}

TEST_F(HexEditorGrid, StringCellStoresCanonicalText) {
  const struct {
    int col;
    TypedCase t;
  } cases[] = {
      {1, {"", "ABCD", true, "ab cd ", true}},  // upper case needs F2 to start
      {1, {"", "0x12 3", false, "12 3", true}},
      {1, {"", "12.3", false, "12 3", true}},   // '.' is refused while typing
      {1, {"12 ", "12", false, "12 ", true}},   // the same text still counts as a change
      {1, {"12 ", "\b", true, "", true}},       // cleared
      {1, {"", "", true, "", false}},           // empty stays empty without a change
      {1, {"", "A", false, "", false}},         // an upper-case key cannot start an edit
      {2, {"", "ab", false, "0x ab ", true}},   // mode 0
  };
  for (const auto& c : cases) {
    bool changed = false;
    const wxString cell = Type(c.col, c.t.start, c.t.keys, &changed, c.t.f2);
    EXPECT_EQ(cell.ToStdString(), c.t.expected) << "typed '" << c.t.keys << "'";
    EXPECT_EQ(changed, c.t.changed) << "typed '" << c.t.keys << "'";
  }
}

// One editor serves the whole column: Escape in one row must bring back that
// row's text, not the value the editor last stored in another row.
TEST_F(HexEditorGrid, EscapeRestoresTheCellsOwnText) {
  grid->AppendRows(1);
  grid->SetCellValue(1, 0, "0xff");
  grid->SetCellValue(1, 1, "ab ");
  bool changed = false;
  ASSERT_EQ(Type(0, "0x1", "0x1234", &changed), "0x1234");
  ASSERT_EQ(Type(1, "", "12", &changed), "12 ");
  const struct {
    int col;
    const char* keys;  // typed after the edit began; none: only F2
    const char* expected;
  } cases[] = {{0, "7", "0xff"}, {0, "", "0xff"}, {1, "cd", "ab "}, {1, "", "ab "}};
  for (const auto& c : cases) {
    const int before = changes;
    ASSERT_TRUE(vemotest::TypeIntoOpenGridCell(grid, 1, c.col, c.keys, true));
    vemotest::PressKey(WXK_ESCAPE);
    EXPECT_FALSE(grid->IsCellEditControlEnabled());
    EXPECT_EQ(grid->GetCellValue(1, c.col).ToStdString(), c.expected) << "column " << c.col << " typed '" << c.keys << "'";
    // (The string editor reports every edit of a non-empty cell as a change.)
    if (c.col == 0) {
      EXPECT_EQ(changes, before) << "typed '" << c.keys << "'";
    }
  }
  EXPECT_EQ(grid->GetCellValue(0, 0), "0x1234");
}

TEST(HexEditors, AcceptedStartKeysAndClones) {
  struct Key {
    wxChar c;
    bool ctrl, alt;
    bool number, string;  // accepted by the number editor, the string editor
  };
  const Key keys[] = {
      {'7', false, false, true, true},  {'a', false, false, true, true},  {'f', false, false, true, true},
      {'F', false, false, true, false}, {'x', false, false, true, false}, {'X', false, false, true, false},
      {' ', false, false, true, false}, {'g', false, false, false, false}, {'-', false, false, false, false},
      {'1', true, false, false, false}, {'1', false, true, false, false}, {'1', true, true, true, true},  // AltGr
  };
  // Cell editors are reference-counted: made with new, released with DecRef.
  auto* number = new wxGridCellHexEditor;
  auto* string = new wxGridStringHexEditor(1);
  for (const Key& k : keys) {
    wxKeyEvent ev(wxEVT_CHAR);
    ev.m_uniChar = k.c;
    ev.m_keyCode = k.c;
    ev.SetControlDown(k.ctrl);
    ev.SetAltDown(k.alt);
    EXPECT_EQ(number->IsAcceptedKey(ev), k.number) << static_cast<char>(k.c) << k.ctrl << k.alt;
    EXPECT_EQ(string->IsAcceptedKey(ev), k.string) << static_cast<char>(k.c) << k.ctrl << k.alt;
  }
  for (int mode : {0, 1}) {
    auto* original = new wxGridStringHexEditor(mode);
    wxGridCellEditor* copy = original->Clone();
    auto* typed = dynamic_cast<wxGridStringHexEditor*>(copy);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->mode, mode);
    copy->DecRef();
    original->DecRef();
  }
  wxGridCellEditor* copy = number->Clone();
  EXPECT_NE(dynamic_cast<wxGridCellHexEditor*>(copy), nullptr);
  copy->DecRef();
  number->DecRef();
  string->DecRef();
}

}  // namespace
