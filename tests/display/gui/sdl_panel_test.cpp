#include "display/sdl_panel.h"

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/scrolbar.h>

#include "display/surface.h"
#include "tests/support/gui_util.h"

namespace {

struct Clicks : SdlClickListener {
  int x = -100, y = -100, n = 0;
  void OnClick(int cx, int cy) override {
    x = cx;
    y = cy;
    ++n;
  }
};

class SdlPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "sdl", wxDefaultPosition, wxSize(500, 400));
    panel = new SdlPanel(frame, wxPoint(0, 0), wxSize(400, 300));
    frame->Show();
  }
  void TearDown() override { frame->Destroy(); vemotest::Pump(20); }
  void Click(int x, int y) {
    wxMouseEvent ev(wxEVT_LEFT_DOWN);
    ev.SetPosition(wxPoint(x, y));
    ev.SetEventObject(panel);
    panel->ProcessWindowEvent(ev);
  }
  wxFrame* frame;
  SdlPanel* panel;
};

TEST_F(SdlPanelTest, SurfaceWidthRoundedDownToFour) {
  panel->SetSurfaceSize(203, 100);
  EXPECT_EQ(panel->surfaceWidth, 200);
  EXPECT_EQ(panel->surfaceHeight, 100);
  ASSERT_NE(panel->surface, nullptr);
  EXPECT_EQ(panel->surface->w, 200);
  EXPECT_EQ(panel->surface->pitch, 600);
  EXPECT_EQ(panel->GetSize(), wxSize(203, 100));
  panel->SetSurfaceSize(2, 100);
  EXPECT_EQ(panel->surfaceWidth, 4);
  EXPECT_EQ(panel->GetSize(), wxSize(4, 100));
  panel->SetSurfaceSize(100, -5);
  EXPECT_EQ(panel->surfaceHeight, 1);
}

TEST_F(SdlPanelTest, ZeroHeightSurfaceSkipsPainting) {
  panel->SetSurfaceSize(100, 0);
  EXPECT_EQ(panel->surfaceHeight, 0);
  EXPECT_EQ(panel->surface, nullptr);
  wxBitmap bmp;
  EXPECT_FALSE(panel->RenderBitmap(&bmp));
  panel->Refresh();
  panel->Update();  // paints without a surface
  vemotest::Pump(20);
}

TEST_F(SdlPanelTest, PureRedShowsAsRed) {
  panel->SetSurfaceSize(40, 20);
  const uint32_t red = vemo::display::SurfacePixel(0xFF0000);
  SDL_FillRect(panel->surface, nullptr, vemo::display::SurfacePixel(0xFFFFFF));
  SDL_Rect r = {10, 5, 1, 1};
  SDL_FillRect(panel->surface, &r, red);
  wxBitmap bmp;
  ASSERT_TRUE(panel->RenderBitmap(&bmp));
  const wxImage img = bmp.ConvertToImage();
  EXPECT_EQ(img.GetRed(10, 5), 255);
  EXPECT_EQ(img.GetGreen(10, 5), 0);
  EXPECT_EQ(img.GetBlue(10, 5), 0);
  EXPECT_EQ(img.GetRed(11, 5), 255);
  EXPECT_EQ(img.GetBlue(11, 5), 255);
  // And on the screen, through a real paint.
  panel->Refresh();
  panel->Update();
  vemotest::Pump(50);
  wxClientDC dc(panel);
  wxColour c;
  ASSERT_TRUE(dc.GetPixel(10, 5, &c));
  EXPECT_EQ(c.Red(), 255);
  EXPECT_EQ(c.Green(), 0);
  EXPECT_EQ(c.Blue(), 0);
}

TEST_F(SdlPanelTest, ClickReportedAndCrosshairClamped) {
  Clicks l;
  panel->SetSurfaceSize(400, 300);
  panel->listener = &l;
  panel->cursorMode = 2;
  panel->clipRect = SDL_Rect{45, 0, 355, 276};
  panel->clipEnabled = 1;
  panel->cursorColour = vemo::display::SurfacePixel(0x3040F0);
  SDL_FillRect(panel->surface, nullptr, vemo::display::SurfacePixel(0xFFFFFF));
  Click(3, 3);
  EXPECT_EQ(l.x, 3);
  EXPECT_EQ(l.y, 3);
  EXPECT_EQ(panel->cursorX, 45);
  EXPECT_EQ(panel->cursorY, 3);
  EXPECT_EQ(panel->cursorTop, 0);
  EXPECT_EQ(panel->cursorLeft, 40);
  // The crosshair is on the shown copy, never on the live surface.
  wxBitmap bmp;
  ASSERT_TRUE(panel->RenderBitmap(&bmp));
  const wxImage img = bmp.ConvertToImage();
  EXPECT_EQ(img.GetBlue(45, 0), 0xF0);
  EXPECT_EQ(img.GetRed(40, 3), 0x30);
  EXPECT_EQ(img.GetRed(51, 3), 0xFF);
  EXPECT_EQ(vemo::display::ReadPixelRgb(panel->surface, 45, 0), 0xFFFFFFu);

  // Mode 1: reported, no crosshair; mode 0: ignored.
  panel->cursorX = -1;
  panel->cursorMode = 1;
  Click(100, 50);
  EXPECT_EQ(l.x, 100);
  EXPECT_EQ(panel->cursorX, -1);
  panel->cursorMode = 0;
  Click(120, 60);
  EXPECT_EQ(l.n, 2);
}

// What reaches the screen is the surface pixel for pixel, with the crosshair
// where RenderBitmap draws it; the columns right of a surface whose width was
// rounded down to a multiple of 4 show the white background (they stayed
// black, the paint never covering them).
TEST_F(SdlPanelTest, PaintShowsTheSurfaceAndWhiteBeyondIt) {
  panel->SetSurfaceSize(203, 60);
  ASSERT_EQ(panel->surfaceWidth, 200);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 200; ++x) {
      const uint32_t rgb = static_cast<uint32_t>((x * 7) & 255) << 16 | static_cast<uint32_t>((y * 5) & 255) << 8 |
                           static_cast<uint32_t>((x + y) & 255);
      vemo::display::FillRect(panel->surface, x, y, 1, 1, vemo::display::SurfacePixel(rgb));
    }
  panel->cursorMode = 2;
  panel->cursorColour = vemo::display::SurfacePixel(0x3040F0);
  Click(198, 2);  // the crosshair runs past the surface's edge on two sides
  // GTK sizes and paints the window on its own time: wait until what the X
  // server holds shows the crosshair (the paint after the click).
  panel->Refresh();
  wxImage screen;
  vemotest::PumpUntil(
      [&] {
        screen = vemotest::GrabWindow(panel);
        return screen.IsOk() && screen.GetWidth() >= 203 && screen.GetRed(198, 2) == 0x30 &&
               screen.GetRed(201, 30) == 255;
      },
      20000);
  ASSERT_TRUE(screen.IsOk());
  ASSERT_GE(screen.GetWidth(), 203);
  wxBitmap bmp;
  ASSERT_TRUE(panel->RenderBitmap(&bmp));
  const wxImage want = bmp.ConvertToImage();
  int wrong = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 200; ++x)
      if (screen.GetRed(x, y) != want.GetRed(x, y) || screen.GetGreen(x, y) != want.GetGreen(x, y) ||
          screen.GetBlue(x, y) != want.GetBlue(x, y))
        ++wrong;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(want.GetRed(198, 2), 0x30);  // the crosshair is in the picture
  EXPECT_EQ(want.GetBlue(198, 7), 0xF0);
  for (int y = 0; y < 60; ++y)
    for (int x = 200; x < 203; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      EXPECT_EQ(screen.GetRed(x, y), 255);
      EXPECT_EQ(screen.GetGreen(x, y), 255);
      EXPECT_EQ(screen.GetBlue(x, y), 255);
    }
}

TEST_F(SdlPanelTest, ScrollPanelScalesPositions) {
  auto* sp = new ScrollPanel(frame, wxPoint(0, 320), wxSize(300, 20));
  sp->scale = 100;
  sp->SetScrollbar(1000, 1000);
  EXPECT_EQ(sp->bar->GetRange(), 11);
  EXPECT_EQ(sp->bar->GetThumbPosition(), 10);
  EXPECT_EQ(sp->GetPosition(), 1000);
  sp->bar->SetThumbPosition(3);
  EXPECT_EQ(sp->GetPosition(), 300);
  // A range past the int steps of a scroll bar still works.
  sp->scale = 1;
  sp->SetScrollbar(INT64_C(6000000000), INT64_C(6000000000));
  EXPECT_EQ(sp->GetPosition(), INT64_C(6000000000));
  EXPECT_GT(sp->bar->GetRange(), 1000);
  sp->Disable();
  EXPECT_FALSE(sp->bar->IsEnabled());
}

}  // namespace
