// The main window's status bar in a real frame: its four fields, the texts
// the setters put there and what the screen shows.
#include "app/status_bar.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include <memory>

#include "tests/support/gui_util.h"

namespace {

using vemotest::Pump;

class StatusBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "status", wxDefaultPosition, wxSize(1100, 300));
    new wxPanel(frame_);
    status_ = std::make_unique<VemoStatusBar>(frame_);
    frame_->Show();
    Pump(100);
  }
  void TearDown() override {
    status_.reset();  // the controller goes; the windows stay with the frame
    frame_->Destroy();
    Pump(20);
  }
  // How many pixels of `c` an image holds.
  static int Count(const wxImage& img, const wxColour& c) {
    int n = 0;
    for (int y = 0; y < img.GetHeight(); ++y)
      for (int x = 0; x < img.GetWidth(); ++x)
        n += img.GetRed(x, y) == c.Red() && img.GetGreen(x, y) == c.Green() && img.GetBlue(x, y) == c.Blue();
    return n;
  }

  wxFrame* frame_ = nullptr;
  std::unique_ptr<VemoStatusBar> status_;
};

TEST_F(StatusBarTest, FieldsSizedFromTheirTextsAndPanelsInsideThem) {
  VemoStatusBar& s = *status_;
  EXPECT_EQ(frame_->GetStatusBar(), s.bar);
  ASSERT_EQ(s.bar->GetFieldsCount(), 4);
  EXPECT_EQ(s.countText->GetLabel(), "");
  EXPECT_EQ(s.countersText->GetLabel(), "");
  EXPECT_EQ(s.dataLogText->GetLabel(), "Data log disabled");
  EXPECT_EQ(s.configText->GetLabel(), "Config file opened: ");
  EXPECT_EQ(s.bar->GetStatusWidth(3), -1);
  const wxSize interfaces = VemoStatusBar::GetTextExtent(s.countText, "Configured 100 interfaces");
  EXPECT_GE(s.bar->GetStatusWidth(0), interfaces.x + 10);
  EXPECT_LE(s.bar->GetStatusWidth(0), interfaces.x + 12);
  const wxSize counters =
      VemoStatusBar::GetTextExtent(s.countersText, "RX [ ok: 100 K, bad: 100 K], TX [ ok: 100 K, bad: 100 K ]");
  EXPECT_GE(s.bar->GetStatusWidth(1), counters.x + 10);
  const wxSize enabled = VemoStatusBar::GetTextExtent(s.dataLogText, "Data log ENABLED");
  const wxSize disabled = VemoStatusBar::GetTextExtent(s.dataLogText, "Data log disabled");
  EXPECT_GE(s.bar->GetStatusWidth(2), std::max(enabled.x, disabled.x) + 10);
  EXPECT_LE(s.bar->GetStatusWidth(2), std::max(enabled.x, disabled.x) + 12);

  wxPanel* panels[4] = {s.countPanel, s.countersPanel, s.dataLogPanel, s.configPanel};
  for (int i = 0; i < 3; ++i) {
    wxRect field;
    ASSERT_TRUE(s.bar->GetFieldRect(i, field));
    EXPECT_EQ(panels[i]->GetPosition().x, field.x + 5) << i;
    EXPECT_TRUE(field.Contains(panels[i]->GetRect())) << i;
  }
  // The texts fit their panels whole: the widest interface count, every
  // unit of the counters, both data-log texts.
  s.SetInterfaceCount(100);
  EXPECT_LE(s.countText->GetSize().x, s.countPanel->GetClientSize().x);
  const uint64_t big[] = {999, 100000, 999999, 999999999, 999000000000};
  for (uint64_t v : big) {
    s.SetCounters(v, v, v, v);
    EXPECT_LE(s.countersText->GetSize().x, s.countersPanel->GetClientSize().x) << v;
  }
  for (bool on : {true, false}) {
    s.SetDataLog(on);
    EXPECT_LE(s.dataLogText->GetSize().x, s.dataLogPanel->GetClientSize().x) << on;
  }
}

TEST_F(StatusBarTest, SettersShowTheirTexts) {
  VemoStatusBar& s = *status_;
  s.SetInterfaceCount(3);
  EXPECT_EQ(s.countText->GetLabel(), "Configured 3 interfaces");
  // The main window passes RX ok, TX ok, RX bad, TX bad.
  s.SetCounters(1500, 12, 0, 4000000000u);
  EXPECT_EQ(s.countersText->GetLabel(), "RX [ ok: 1 K, bad: 0  ], TX [ ok: 12  , bad: 4 G ]");
  const wxString path = "/home/user/benches/a & b/motor test bench 3 with a rather long folder name/runs/bench 3.xvmo";
  const int before = s.configPanel->GetSize().x;
  s.SetConfigFile(path);
  // As much of the path as the field holds: shortened in the middle of its
  // folders, never in the file name; the whole path in the tooltip.
  const wxString shown = s.configText->GetLabelText();
  EXPECT_TRUE(shown.StartsWith("Config file opened: /home/")) << shown;
  EXPECT_TRUE(shown.EndsWith("/bench 3.xvmo")) << shown;
  EXPECT_TRUE(shown == "Config file opened: " + path || shown.Find("...") != wxNOT_FOUND) << shown;
  EXPECT_EQ(s.configText->GetToolTipText(), path);
  wxRect field;
  ASSERT_TRUE(s.bar->GetFieldRect(3, field));
  EXPECT_LE(VemoStatusBar::GetTextExtent(s.configText, shown).x, field.width - 10) << shown;
  EXPECT_GT(s.configPanel->GetSize().x, before);
  EXPECT_EQ(s.configPanel->GetSize(), s.configText->GetSize());
  EXPECT_GE(s.configText->GetSize().x, VemoStatusBar::GetTextExtent(s.configText, shown).x);
  // A short path is shown whole.
  s.SetConfigFile("/tmp/a.xvmo");
  EXPECT_EQ(s.configText->GetLabelText(), "Config file opened: /tmp/a.xvmo");
}

// Packets the log lost widen its field to show them whole, the fields after
// it move along, and the next run's text keeps the field as it is.
TEST_F(StatusBarTest, DataLogLossWidensItsFieldToShowIt) {
  VemoStatusBar& s = *status_;
  s.SetDataLog(true);
  const int before = s.bar->GetStatusWidth(2);
  s.SetDataLog(true, 123456789);
  EXPECT_EQ(s.dataLogText->GetLabel(), "Data log ENABLED, lost: 123 M");
  EXPECT_GT(s.bar->GetStatusWidth(2), before);
  EXPECT_LE(s.dataLogText->GetSize().x, s.dataLogPanel->GetClientSize().x);
  wxRect field;
  ASSERT_TRUE(s.bar->GetFieldRect(2, field));
  EXPECT_TRUE(field.Contains(s.dataLogPanel->GetRect()));
  ASSERT_TRUE(s.bar->GetFieldRect(3, field));
  EXPECT_EQ(s.configPanel->GetPosition().x, field.x + 5);
  EXPECT_EQ(s.dataLogText->GetForegroundColour(), *wxWHITE);
  const int widened = s.bar->GetStatusWidth(2);
  s.SetDataLog(true, 0);
  EXPECT_EQ(s.dataLogText->GetLabel(), "Data log ENABLED");
  EXPECT_EQ(s.bar->GetStatusWidth(2), widened);
}

// One screen grab per test: a second grab in one process shows the screen
// as the first one saw it.
TEST_F(StatusBarTest, DataLogDisabledIsBlackOnGreen) {
  VemoStatusBar& s = *status_;
  EXPECT_EQ(s.dataLogPanel->GetBackgroundColour(), wxColour(0, 255, 0));
  EXPECT_EQ(s.dataLogText->GetForegroundColour(), *wxBLACK);
  s.SetDataLog(true);
  s.SetDataLog(false);  // back again
  Pump(150);
  const wxImage shot = vemotest::GrabWindow(s.dataLogPanel);
  EXPECT_GT(Count(shot, wxColour(0, 255, 0)), s.dataLogPanel->GetSize().x * 3);
  EXPECT_GT(Count(shot, *wxBLACK), 20) << "black text";
  EXPECT_EQ(Count(shot, wxColour(255, 0, 0)), 0);
  EXPECT_EQ(s.dataLogText->GetLabel(), "Data log disabled");
}

TEST_F(StatusBarTest, DataLogEnabledIsWhiteOnRed) {
  VemoStatusBar& s = *status_;
  s.SetDataLog(true);
  s.SetInterfaceCount(2);
  s.SetCounters(999, 1000, 1, 2);
  s.SetConfigFile("/tmp/settings.xvmo");
  Pump(150);
  vemotest::MaybeScreenshot(frame_, "status_bar_enabled");
  EXPECT_EQ(s.dataLogText->GetLabel(), "Data log ENABLED");
  EXPECT_EQ(s.dataLogText->GetForegroundColour(), *wxWHITE);
  const wxImage shot = vemotest::GrabWindow(s.dataLogPanel);
  EXPECT_GT(Count(shot, wxColour(255, 0, 0)), s.dataLogPanel->GetSize().x * 3);
  EXPECT_GT(Count(shot, *wxWHITE), 20) << "white text";
  EXPECT_EQ(Count(shot, wxColour(0, 255, 0)), 0);
}

}  // namespace
