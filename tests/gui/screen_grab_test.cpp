// The test helpers that look at windows: a grab shows the window as it is
// now (two states, two pictures; a window in the place of another shows
// itself), and the control check finds each way a control gets cut off.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include <functional>
#include <string>

#include "tests/support/gui_util.h"

namespace {

using vemotest::GrabWindow;
using vemotest::Pump;

// A panel painted in one colour, chosen by the test.
class ColourPanel : public wxPanel {
 public:
  ColourPanel(wxWindow* parent, wxColour c) : wxPanel(parent, wxID_ANY, wxPoint(0, 0), wxSize(200, 120)), colour(c) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxPaintDC dc(this);
      dc.SetBrush(wxBrush(colour));
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.DrawRectangle(GetClientRect());
    });
  }
  wxColour colour;
};

// The colour at the middle of a picture, and a colour, as "#RRGGBB".
std::string Centre(const wxImage& img) {
  const int x = img.GetWidth() / 2, y = img.GetHeight() / 2;
  return wxColour(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y)).GetAsString(wxC2S_HTML_SYNTAX).ToStdString();
}
std::string Html(const wxColour& c) { return c.GetAsString(wxC2S_HTML_SYNTAX).ToStdString(); }

TEST(ScreenGrab, TwoStatesOfOneWindowGiveTwoPictures) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "grab", wxPoint(0, 0), wxSize(200, 120));
  auto* panel = new ColourPanel(frame, *wxRED);
  frame->Show();
  const wxImage before = GrabWindow(panel);
  panel->colour = *wxBLUE;
  panel->Refresh();
  const wxImage after = GrabWindow(panel);
  EXPECT_EQ(Centre(before), Html(*wxRED));
  EXPECT_EQ(Centre(after), Html(*wxBLUE));
  // A change the window was not told to show stays unseen, as on the screen.
  panel->colour = *wxGREEN;
  EXPECT_EQ(Centre(GrabWindow(panel)), Html(*wxBLUE));
  frame->Destroy();
  Pump(20);
}

TEST(ScreenGrab, AWindowInThePlaceOfAClosedOneShowsItself) {
  // Windows opened one after the other at one place, as the tests of one
  // process open their dialogs: each grab shows the window open at the time.
  const wxColour colours[] = {*wxRED, *wxBLUE, *wxGREEN};
  for (const wxColour& c : colours) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "grab", wxPoint(0, 0), wxSize(200, 120));
    auto* panel = new ColourPanel(frame, c);
    frame->Show();
    EXPECT_EQ(Centre(GrabWindow(panel)), Html(c));
    frame->Destroy();
    Pump(20);
  }
}

TEST(ScreenGrab, ModalDialogsShowThemselves) {
  const char* labels[] = {"first dialog", "second dialog"};
  wxImage shots[2];
  for (int i = 0; i < 2; ++i) {
    wxDialog dlg(nullptr, wxID_ANY, "grab", wxDefaultPosition, wxSize(220, 170));
    auto* panel = new ColourPanel(&dlg, i == 0 ? *wxRED : *wxBLUE);
    new wxStaticText(panel, wxID_ANY, labels[i], wxPoint(10, 10));
    vemotest::RunModal(&dlg, [&] {
      shots[i] = GrabWindow(&dlg);
      dlg.EndModal(0);
    });
  }
  ASSERT_TRUE(shots[0].IsOk());
  ASSERT_TRUE(shots[1].IsOk());
  EXPECT_EQ(Centre(shots[0]), Html(*wxRED));
  EXPECT_EQ(Centre(shots[1]), Html(*wxBLUE));
}

// ---------------------------------------------------------------- modal scripts

// A script that returns with its dialog open, as one does after a failed
// ASSERT: the dialog is ended and the test fails, instead of the modal loop
// waiting for the ctest time-out.
int gResult = 0;

void ScriptLeavesItOpen() {
  wxDialog dlg(nullptr, wxID_ANY, "left open");
  gResult = vemotest::RunModal(&dlg, [] {});
}

void DriverDialogScriptLeavesItOpen() {
  vemotest::OnNextModal hook(vemotest::As<wxDialog>([](wxDialog*) {}));
  wxDialog dlg(nullptr, wxID_ANY, "made by the code under test");
  gResult = dlg.ShowModal();
}

TEST(ModalScripts, ADialogLeftOpenByItsScriptFailsTheTestInsteadOfHanging) {
  gResult = 0;
  EXPECT_NONFATAL_FAILURE(ScriptLeavesItOpen(), "the script left the dialog \"left open\" open");
  EXPECT_EQ(gResult, -1);
  gResult = 0;
  EXPECT_NONFATAL_FAILURE(DriverDialogScriptLeavesItOpen(), "left the dialog \"made by the code under test\" open");
  EXPECT_EQ(gResult, -1);
}

// ---------------------------------------------------------------- the control check

struct CutCase {
  const char* name;
  std::function<void(wxPanel*)> build;
  const char* expected;  // a part of the report; null: nothing to report
};

TEST(CutOffControls, FindsEachWayAControlIsCutOff) {
  const CutCase cases[] = {
      {"a narrow spin hides its digits and buttons",
       [](wxPanel* p) {
         auto* s = new wxSpinCtrl(p, wxID_ANY, "", wxPoint(10, 10), wxSize(70, 25));
         s->SetRange(-16777215, 16777215);
         s->SetValue(-300);
       },
       "wxSpinCtrl \"-300\" at (10,10) 70x25: smaller than"},
      {"a label past the right edge",
       [](wxPanel* p) { new wxStaticText(p, wxID_ANY, "Y scale max value", wxPoint(250, 10)); },
       "outside its parent's client area 300x200"},
      {"a button off the bottom", [](wxPanel* p) { new wxButton(p, wxID_ANY, "OK", wxPoint(10, 190)); },
       "wxButton \"OK\""},
      {"two controls on one place",
       [](wxPanel* p) {
         new wxButton(p, wxID_ANY, "one", wxPoint(10, 10));
         new wxButton(p, wxID_ANY, "two", wxPoint(30, 15));
       },
       ": overlaps wxButton \"two\""},
      {"a grid column narrower than its texts",
       [](wxPanel* p) {
         auto* g = new wxGrid(p, wxID_ANY, wxPoint(0, 0), wxSize(290, 150));
         g->CreateGrid(1, 1);
         g->SetColLabelValue(0, "Raw value hex");
         g->SetCellValue(0, 0, "0xffffffffffffffff");
         g->SetColSize(0, 80);
       },
       "column \"Raw value hex\" is 80 wide"},
      {"controls at their best sizes, apart and inside",
       [](wxPanel* p) {
         auto* s = new wxSpinCtrl(p, wxID_ANY, "", wxPoint(10, 10));
         s->SetRange(-16777215, 16777215);
         s->SetSize(s->GetBestSize());
         new wxStaticText(p, wxID_ANY, "Y scale max value", wxPoint(10, 80));
         new wxButton(p, wxID_ANY, "OK", wxPoint(10, 120));
       },
       nullptr},
  };
  for (const CutCase& c : cases) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "check", wxPoint(0, 0), wxSize(300, 200));
    auto* panel = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), wxSize(300, 200));
    frame->SetClientSize(300, 200);
    panel->SetSize(300, 200);
    c.build(panel);
    frame->Show();
    Pump(50);
    const std::string report = vemotest::CutOffControls(frame);
    if (c.expected == nullptr)
      EXPECT_EQ(report, "") << c.name;
    else
      EXPECT_NE(report.find(c.expected), std::string::npos) << c.name << "\n" << report;
    frame->Destroy();
    Pump(20);
  }
}

}  // namespace
