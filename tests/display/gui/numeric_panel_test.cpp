/*
 * Drives the numeric panel's grid directly and checks the text and colours of its cells. Two
 * variables are added in the fixture, and their order gives the row number that ShowValues,
 * SetVarName and EnableRow take. ShowValues writes a value and its raw value in decimal and hex
 * and colours the value cell by the limits, unless the row is disabled.
 */
#include "display/graph/numeric_panel.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/settings.h>

#include "tests/support/gui_util.h"

namespace {

class NumericPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "num", wxDefaultPosition, wxSize(700, 300));
    panel = new NumericPanel(frame);
    frame->Show();
    panel->AddVariable("speed", 0, 0x00FF00);
    panel->AddVariable("torque", 1, 0x0000FF);
  }
  void TearDown() override { frame->Destroy(); vemotest::Pump(20); }
  wxString Cell(int r, int c) { return panel->grid->GetCellValue(r, c); }
  wxColour Bg(int r, int c) { return panel->grid->GetCellBackgroundColour(r, c); }
  wxFrame* frame;
  NumericPanel* panel;
};

TEST_F(NumericPanelTest, ColumnsAndNewRows) {
  wxGrid* g = panel->grid;
  ASSERT_EQ(g->GetNumberCols(), 6);
  EXPECT_EQ(g->GetColLabelValue(0), "Name");
  EXPECT_EQ(g->GetColLabelValue(1), "Value");
  EXPECT_EQ(g->GetColLabelValue(2), "Raw value");
  EXPECT_EQ(g->GetColLabelValue(3), "Value hex");
  EXPECT_EQ(g->GetColLabelValue(4), "Raw value hex");
  EXPECT_EQ(g->GetColLabelValue(5), "Enable");
  EXPECT_EQ(Cell(0, 0), "speed");
  EXPECT_EQ(Bg(0, 0), wxColour(0, 255, 0));
  EXPECT_EQ(g->GetCellTextColour(0, 0), *wxWHITE);
  EXPECT_EQ(Cell(1, 5), "1");  // starts enabled
  // Only the "Enable" column can be edited by the user; the raw hex column beside it stands for
  // the displayed ones.
  EXPECT_TRUE(g->IsReadOnly(0, 4));
  EXPECT_FALSE(g->IsReadOnly(0, 5));
  EXPECT_EQ(Bg(0, 1), *wxBLACK);
  panel->SetVarName(1, "force");
  EXPECT_EQ(Cell(1, 0), "force");
}

TEST_F(NumericPanelTest, ValuesInDecimalAndHex) {
  panel->ShowValues(0, -1, 255);
  EXPECT_EQ(Cell(0, 1), "-1");
  EXPECT_EQ(Cell(0, 2), "255");
  // The value is widened to 64 bits with its sign, so -1 prints as sixteen f digits.
  EXPECT_EQ(Cell(0, 3), "0xffffffffffffffff");
  EXPECT_EQ(Cell(0, 4), "0xff");
  EXPECT_EQ(Bg(0, 1), *wxBLACK);
}

TEST_F(NumericPanelTest, LimitColours) {
  panel->limitsEnabled = true;
  panel->limitMax = 100;
  panel->limitMin = 0;
  const struct {
    int v;
    wxColour c;
  } cases[] = {{101, *wxRED}, {-1, *wxBLUE}, {50, *wxBLACK}, {100, *wxBLACK}, {0, *wxBLACK}};
  for (const auto& c : cases) {
    panel->ShowValues(0, c.v, 0);
    EXPECT_EQ(Bg(0, 1), c.c) << c.v;
  }
  // Min above max: above max is red even when below min.
  panel->limitMax = 0;
  panel->limitMin = 100;
  // 50 is above the maximum of 0 and also below the minimum of 100, so the result shows which
  // check wins.
  panel->ShowValues(0, 50, 0);
  EXPECT_EQ(Bg(0, 1), *wxRED);
}

TEST_F(NumericPanelTest, DisabledRowGreysAndFreezes) {
  panel->ShowValues(1, 5, 6);
  // The user clears "Enable": a cell change of the grid.
  panel->grid->SetCellValue(1, 5, "");
  wxGridEvent ev(NumericPanel::kGridId, wxEVT_GRID_CELL_CHANGED, panel->grid, 1, 5);
  panel->grid->ProcessWindowEvent(ev);
  EXPECT_EQ(Bg(1, 1), wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVEBORDER));
  EXPECT_EQ(panel->grid->GetCellTextColour(1, 3), wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
  // A disabled row ignores new values, so the 5 from before stays until the row is enabled and
  // ShowValues is called again.
  panel->ShowValues(1, 9, 9);
  EXPECT_EQ(Cell(1, 1), "5");
  panel->EnableRow(1);
  EXPECT_EQ(Bg(1, 1), *wxBLACK);
  EXPECT_EQ(Bg(1, 2), *wxWHITE);
  panel->ShowValues(1, 9, 9);
  EXPECT_EQ(Cell(1, 1), "9");
}

}  // namespace
