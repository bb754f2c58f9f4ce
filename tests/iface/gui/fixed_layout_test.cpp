// Fixed-position layouts fitted to GTK's control sizes: every control grows
// to its content, neighbours keep their order and their captions, static
// boxes keep framing what they framed, and a roomy layout is left as given.
#include "iface/gui/fixed_layout.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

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

}  // namespace
