// The about box under X, driven as a user would. The same test runs twice:
// from a folder with the program's picture beside the test program, and from
// one without it (ABOUT_PICTURE 1 or 0; ABOUT_SUITE names the suite).
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "app/about_frame.h"
#include "app/startup.h"
#include "tests/support/gui_util.h"

namespace {

using vemotest::Pump;
using vemotest::RunModal;

// The mean brightness of the picture's area on the screen.
double Brightness(const wxImage& shot, const wxRect& area) {
  double sum = 0;
  for (int y = area.y; y < area.GetBottom(); ++y)
    for (int x = area.x; x < area.GetRight(); ++x) sum += shot.GetRed(x, y) + shot.GetGreen(x, y) + shot.GetBlue(x, y);
  return sum / (3.0 * area.width * area.height);
}

TEST(ABOUT_SUITE, PictureTextAndOk) {
  vemo::app::DetermineFolders();
  AboutFrame about(nullptr);
  EXPECT_EQ(about.GetTitle(), "About VEMO");
  EXPECT_STREQ(about.GetClassInfo()->GetClassName(), L"AboutFrame");
  EXPECT_STREQ(about.GetClassInfo()->GetBaseClassName1(), L"wxDialog");
  EXPECT_TRUE(about.HasFlag(wxCAPTION));
  EXPECT_FALSE(about.HasFlag(wxCLOSE_BOX));
  EXPECT_FALSE(about.HasFlag(wxSYSTEM_MENU));
  EXPECT_EQ(about.picture->GetPosition(), wxPoint(2, 10));
  EXPECT_EQ(about.picture->GetSize(), wxSize(100, 100));
  EXPECT_EQ(about.picture->GetBitmap().IsOk(), ABOUT_PICTURE == 1);
  if (ABOUT_PICTURE) {
    EXPECT_EQ(about.picture->GetBitmap().GetSize(), wxSize(100, 100));
  }
  EXPECT_EQ(about.text->GetPosition(), wxPoint(120, 15));
  EXPECT_EQ(wxSplit(about.text->GetLabel(), '\n', '\0').size(), 9u);

  // The box grows with its text; the button sits below it, centred.
  const wxSize client = about.GetClientSize();
  EXPECT_EQ(client.x, about.text->GetSize().x + 150);
  const wxRect ok = about.okButton->GetRect();
  EXPECT_EQ(about.okButton->GetId(), 6000);
  EXPECT_EQ(about.okButton->GetLabel(), "OK");
  EXPECT_EQ(ok.y, about.text->GetSize().y + 40);
  EXPECT_EQ(ok.x, client.x / 2 - ok.width / 2);
  EXPECT_EQ(client.y, ok.GetBottom() + 1 + 20);
  EXPECT_TRUE(vemotest::InsideParent(about.okButton));
  EXPECT_TRUE(vemotest::InsideParent(about.text));

  double bright = -1;
  const int rc = RunModal(&about, [&] {
    about.Raise();
    Pump(200);
    const wxImage shot = vemotest::GrabWindow(&about);
    const wxPoint at = about.picture->GetScreenPosition() - about.GetScreenPosition();
    bright = Brightness(shot, wxRect(at, wxSize(100, 70)));
    vemotest::SaveScreenshot(&about, ABOUT_PICTURE ? VEMO_SCREENSHOT_DIR "/about_box.png"
                                                   : VEMO_SCREENSHOT_DIR "/about_box_no_picture.png");
    vemotest::ClickOn(about.okButton);
  });
  EXPECT_EQ(rc, 0);
  // The picture is a dark scope screen; without it the area shows the
  // dialog's light background.
  if (ABOUT_PICTURE) {
    EXPECT_LT(bright, 90);
  } else {
    EXPECT_GT(bright, 150);
  }
}

}  // namespace
