// Fixed-position layouts fitted to GTK's control sizes: every control grows
// to its content, neighbours keep their order and their captions, static
// boxes keep framing what they framed, and a roomy layout is left as given.
#include "gui/fixed_layout.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "tests/support/gui_util.h"

namespace {

wxSpinCtrl* Spin(wxWindow* parent, int x, int y, int w) {
  auto* s = new wxSpinCtrl(parent, wxID_ANY, "", wxPoint(x, y), wxSize(w, 25));
  s->SetRange(-16777215, 16777215);
  s->SetValue(-16777215);
  return s;
}

class FixedLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dlg = new FixedLayoutDialog(nullptr, wxID_ANY, "fit", wxPoint(0, 0), wxSize(300, 150));
    panel = new wxPanel(dlg, wxID_ANY, wxPoint(0, 0), wxSize(300, 150));
  }
  void TearDown() override {
    dlg->Destroy();
    vemotest::Pump(20);
  }
  void ShowIt() {
    dlg->Show();
    vemotest::Pump(100);
  }
  FixedLayoutDialog* dlg;
  wxPanel* panel;
};

TEST_F(FixedLayoutTest, ARowOfNarrowSpinsGrowsInOrderWithItsCaptions) {
  // Two captioned fields side by side, as the limits dialog has them.
  auto* minLabel = new wxStaticText(panel, wxID_ANY, "Min", wxPoint(45, 10));
  auto* maxLabel = new wxStaticText(panel, wxID_ANY, "Max", wxPoint(145, 10));
  wxSpinCtrl* minSpin = Spin(panel, 20, 35, 80);
  wxSpinCtrl* maxSpin = Spin(panel, 120, 35, 80);
  auto* ok = new wxButton(panel, wxID_OK, "OK", wxPoint(75, 80));
  ShowIt();
  EXPECT_EQ(vemotest::CutOffControls(dlg), "");
  EXPECT_EQ(minSpin->GetPosition(), wxPoint(20, 35));  // room enough: in place
  EXPECT_GT(maxSpin->GetPosition().x, minSpin->GetRect().GetRight());
  EXPECT_EQ(maxSpin->GetPosition().y, 35);
  // Each caption keeps its place over its field.
  EXPECT_EQ(minLabel->GetPosition().x - minSpin->GetPosition().x, 25);
  EXPECT_EQ(maxLabel->GetPosition().x - maxSpin->GetPosition().x, 25);
  EXPECT_GT(ok->GetPosition().y, minSpin->GetRect().GetBottom());
  EXPECT_GE(dlg->GetClientSize().x, maxSpin->GetRect().GetRight() + 1);
}

TEST_F(FixedLayoutTest, AStaticBoxGrowsAroundWhatItFramesAndPushesWhatFollows) {
  auto* box = new wxStaticBox(panel, wxID_ANY, "Filter", wxPoint(10, 10), wxSize(150, 60));
  wxSpinCtrl* inside = Spin(panel, 20, 30, 70);
  auto* right = new wxCheckBox(panel, wxID_ANY, "Enable", wxPoint(170, 30));
  auto* below = new wxButton(panel, wxID_OK, "OK", wxPoint(20, 75));
  ShowIt();
  EXPECT_EQ(vemotest::CutOffControls(dlg), "");
  const wxRect b = box->GetRect();
  EXPECT_TRUE(b.Contains(inside->GetRect())) << "box " << b.width << "x" << b.height;
  EXPECT_GT(right->GetPosition().x, b.GetRight());
  EXPECT_GT(below->GetPosition().y, b.GetBottom());
}

TEST_F(FixedLayoutTest, ARoomyLayoutStaysAsGiven) {
  auto* label = new wxStaticText(panel, wxID_ANY, "Draw FPS", wxPoint(55, 10));
  auto* button = new wxButton(panel, wxID_OK, "OK", wxPoint(70, 90));
  const wxRect labelAt = label->GetRect(), buttonAt = wxRect(button->GetPosition(), button->GetBestSize());
  button->SetSize(buttonAt);
  ShowIt();
  EXPECT_EQ(label->GetRect(), labelAt);
  EXPECT_EQ(button->GetRect(), buttonAt);
  EXPECT_EQ(dlg->GetSize(), wxSize(300, 150));
}

// A caption a few pixels right of its field, both within the slack that
// counts as one left edge (as the description editor has them): the pair
// stays where it is instead of pushing each other to the right.
TEST_F(FixedLayoutTest, ACaptionJustRightOfItsFieldStaysInPlace) {
  auto* caption = new wxStaticText(panel, wxID_ANY, "File description", wxPoint(38, 15));
  auto* field = new wxTextCtrl(panel, wxID_ANY, "bench 3", wxPoint(35, 40), wxSize(190, 20));
  ShowIt();
  EXPECT_EQ(vemotest::CutOffControls(dlg), "");
  EXPECT_EQ(caption->GetPosition(), wxPoint(38, 15));
  EXPECT_EQ(field->GetPosition(), wxPoint(35, 40));
  EXPECT_LE(dlg->GetClientSize().x, 300);
}

// A page keeps the size its parent gives it: a button wider than its place
// pushes the stretchy grid beside it, which keeps its far edge and gets
// narrower; a button taller than the room left below comes back inside.
TEST(FitPage, ControlsFitInsideAndStretchyWindowsGiveWay) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "page", wxPoint(0, 0), wxSize(500, 400));
  auto* base = new wxPanel(frame);  // (a frame's only child fills the frame)
  auto* page = new wxPanel(base, wxID_ANY, wxPoint(0, 0), wxSize(400, 300));
  auto* wide = new wxButton(page, wxID_ANY, "Delete the selected rows", wxPoint(10, 10), wxSize(80, 25));
  auto* grid = new wxPanel(page, wxID_ANY, wxPoint(90, 10), wxSize(300, 200));
  auto* low = new wxButton(page, wxID_ANY, "Clear", wxPoint(10, 272), wxSize(60, 18));
  frame->Show();
  vemotest::Pump(100);
  FitPage(page, {grid});
  EXPECT_EQ(page->GetSize(), wxSize(400, 300));
  EXPECT_GE(wide->GetSize().x, wide->GetBestSize().x);
  EXPECT_GT(grid->GetPosition().x, wide->GetRect().GetRight());
  EXPECT_EQ(grid->GetRect().GetRight(), 389);  // its far edge as given
  EXPECT_GE(low->GetSize().y, low->GetBestSize().y);
  EXPECT_EQ(low->GetRect().GetBottom(), 289);  // the 10 pixels it had from the bottom
  EXPECT_EQ(vemotest::CutOffControls(page), "");
  // The page may not get narrower than its controls need where they stand.
  EXPECT_EQ(HoldingSize(page, {grid}).x, wide->GetRect().GetRight() + 1 + 10);
  frame->Destroy();
  vemotest::Pump(20);
}

// Grid columns grow to their labels and to the texts their cells hold,
// never narrower; a column of hexadecimal numbers measures its widest digit.
TEST(FitColumn, ColumnsGrowToTheirLabelsAndTexts) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "grid", wxPoint(0, 0), wxSize(500, 300));
  auto* grid = new wxGrid(frame, wxID_ANY);
  grid->CreateGrid(2, 3);
  grid->SetColLabelValue(0, "A rather long column title");
  grid->SetCellValue(1, 1, "emergency stop of the whole bench");
  grid->SetColSize(2, 300);
  frame->Show();
  vemotest::Pump(100);
  FitColumnsToCells(grid);
  wxClientDC dc(grid->GetGridWindow());
  dc.SetFont(grid->GetLabelFont());
  EXPECT_GT(grid->GetColSize(0), dc.GetTextExtent(grid->GetColLabelValue(0)).x);
  dc.SetFont(grid->GetDefaultCellFont());
  EXPECT_GT(grid->GetColSize(1), dc.GetTextExtent(grid->GetCellValue(1, 1)).x);
  EXPECT_EQ(grid->GetColSize(2), 300);  // never narrowed
  const wxString hex = WidestCellText(grid, "0123456789abcdef", 8);
  ASSERT_EQ(hex.length(), 8u);
  for (const wxChar c : wxString("0123456789abcdef"))
    EXPECT_GE(dc.GetTextExtent(hex).x, dc.GetTextExtent(wxString(c, 8)).x) << static_cast<char>(c);
  frame->Destroy();
  vemotest::Pump(20);
}

}  // namespace
