// The grouping panel in a real window: where its items and frames end up on
// the screen, and the frames rebuilt after every change of the elements.
#include "display/leds/grouping_panel.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/statbox.h>

#include <vector>

#include "tests/support/gui_util.h"

namespace {

using vemotest::Pump;

struct Item {
  int w, h;
  const char* group;
  wxColour colour;
};

class GroupingPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "grouping", wxDefaultPosition, wxSize(600, 360));
    auto* page = new wxPanel(frame_);
    panel_ = new GroupingPanel(page, wxPoint(25, 15), wxSize(500, 200));
    panel_->leftMargin = 10;
    panel_->topMargin = 10;
    panel_->colGap = 15;
    panel_->rowGap = 15;
    frame_->Show();
    Pump(50);
  }
  void TearDown() override {
    frame_->Destroy();
    Pump(20);
  }
  wxWindow* Make(const Item& it) {
    auto* w = new wxPanel(panel_, wxID_ANY, wxDefaultPosition, wxSize(it.w, it.h));
    w->SetBackgroundColour(it.colour);
    return w;
  }
  std::vector<wxString> Labels() {
    std::vector<wxString> out;
    for (int i = 0; i < panel_->boxes.GetCount(); ++i) out.push_back(panel_->boxes.Item(i)->GetLabel());
    return out;
  }
  wxPoint Pos(int i) { return panel_->elements[i].window->GetPosition(); }

  wxFrame* frame_ = nullptr;
  GroupingPanel* panel_ = nullptr;
};

// The bounding box of the pixels of `c` in `img`.
wxRect BoxOf(const wxImage& img, const wxColour& c) {
  int x0 = img.GetWidth(), y0 = img.GetHeight(), x1 = -1, y1 = -1;
  for (int y = 0; y < img.GetHeight(); ++y)
    for (int x = 0; x < img.GetWidth(); ++x)
      if (img.GetRed(x, y) == c.Red() && img.GetGreen(x, y) == c.Green() && img.GetBlue(x, y) == c.Blue()) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
  return x1 < 0 ? wxRect() : wxRect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

// What the user sees: every item at its point of the geometry, the frames'
// lines around them and their labels above the first row. The panel's
// default font gives 17 px labels, which fit the 8 px below topMargin.
TEST_F(GroupingPanelTest, ScreenShowsTheGeometry) {
  const Item items[] = {
      {40, 20, "Motor", wxColour(255, 0, 0)},  {60, 20, "Motor", wxColour(0, 0, 255)},
      {30, 30, "", wxColour(0, 160, 0)},       {50, 20, "Pump", wxColour(200, 0, 200)},
      {50, 20, "Pump", wxColour(0, 200, 200)}, {50, 20, "Pump", wxColour(200, 120, 0)},
  };
  for (const Item& it : items) panel_->Add(Make(it), it.group);
  ASSERT_EQ(panel_->GetClientSize().y, 200);
  // Motor: frame (10,10) 80 x 84; the lone square below it at 109; Pump does
  // not fit below (109+45+...): a new column right of the 80 px frame,
  // three rows fill 14 + 3*35 = 119.
  const wxPoint expected[] = {{20, 28}, {20, 63}, {10, 109}, {115, 28}, {115, 63}, {115, 98}};
  ASSERT_EQ(Labels(), (std::vector<wxString>{"Motor", "Pump"}));
  EXPECT_EQ(panel_->boxes.Item(0)->GetRect(), wxRect(10, 10, 80, 84));
  EXPECT_EQ(panel_->boxes.Item(1)->GetRect(), wxRect(105, 10, 70, 119));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Pos(i), expected[i]) << i;

  panel_->Refresh();
  vemotest::MaybeScreenshot(frame_, "grouping_panel");
  Pump(150);
  const wxImage shot = vemotest::GrabWindow(panel_);
  ASSERT_TRUE(shot.IsOk());
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(BoxOf(shot, items[i].colour), wxRect(expected[i], wxSize(items[i].w, items[i].h))) << i;

  // The frame lines: the left edge of each frame is drawn over its height
  // below the label, and no line crosses the items.
  const wxColour bg = panel_->GetBackgroundColour();
  auto differs = [&](int x, int y) {
    return shot.GetRed(x, y) != bg.Red() || shot.GetGreen(x, y) != bg.Green() || shot.GetBlue(x, y) != bg.Blue();
  };
  for (int b = 0; b < 2; ++b) {
    const wxRect r = panel_->boxes.Item(b)->GetRect();
    int line = 0;
    for (int y = r.y + 18; y < r.GetBottom(); ++y) line += differs(r.x, y);
    EXPECT_GE(line, r.height - 20) << b;
    // The label: text pixels in the top 17 rows, right of the frame's edge.
    int text = 0;
    for (int y = r.y; y < r.y + 17; ++y)
      for (int x = r.x + 2; x < r.x + 30; ++x) text += differs(x, y);
    EXPECT_GT(text, 20) << b;
  }
}

TEST_F(GroupingPanelTest, FramesRebuiltAfterEveryChange) {
  const wxColour grey(128, 128, 128);
  wxWindow* a = Make({30, 20, "", grey});
  wxWindow* b = Make({30, 20, "", grey});
  wxWindow* c = Make({30, 20, "", grey});
  panel_->Add(a, "A");
  panel_->Add(b, "A");
  panel_->Add(c, "");
  EXPECT_EQ(Labels(), (std::vector<wxString>{"A"}));
  EXPECT_EQ(Pos(2), wxPoint(10, 109));

  // An item inserted between the two A's, in another group, splits the frame.
  wxWindow* d = Make({30, 20, "", grey});
  panel_->Insert(d, "B", 1);
  EXPECT_EQ(panel_->elements[1].window, d);
  EXPECT_EQ(Labels(), (std::vector<wxString>{"A", "B", "A"}));
  EXPECT_EQ(Pos(1), wxPoint(20, 92));  // inside B's frame at (10, 74)

  panel_->SetGroupName(1, "A");
  EXPECT_EQ(Labels(), (std::vector<wxString>{"A"}));
  EXPECT_EQ(Pos(3), wxPoint(10, 144));

  panel_->Swap(0, 3);  // the lone item first, then a run of three A's
  EXPECT_EQ(panel_->elements[0].window, c);
  EXPECT_EQ(panel_->elements[3].window, a);
  EXPECT_EQ(Pos(0), wxPoint(10, 10));
  EXPECT_EQ(Labels(), (std::vector<wxString>{"A"}));
  EXPECT_EQ(panel_->boxes.Item(0)->GetPosition(), wxPoint(10, 45));

  // Removal as an owner does it: reparent, remove the element, lay out,
  // destroy the window.
  wxWindow* gone = panel_->elements[1].window;
  gone->Reparent(panel_);
  panel_->elements.RemoveAt(1);
  panel_->Update();
  gone->Destroy();
  ASSERT_EQ(panel_->elements.GetCount(), 3);
  EXPECT_EQ(panel_->boxes.Item(0)->GetRect(), wxRect(10, 45, 50, 84));
  panel_->elements.RemoveAt(7);  // ignored
  EXPECT_EQ(panel_->elements.GetCount(), 3);

  // A change of the client height reflows the columns.
  panel_->SetSize(500, 100);
  panel_->Update();
  EXPECT_EQ(panel_->boxes.Item(0)->GetPosition(), wxPoint(55, 10));
}

}  // namespace
