// The grouping panel's layout: tables of item sizes and groups with the
// positions and frames they must give (spacing 10, 10, 15, 15 as both owners
// set it; a frame's label room 14 and first inner row 8 below topMargin).
#include "display/leds/grouping_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vemo::display::GroupBox;
using vemo::display::GroupedItem;
using vemo::display::GroupLayout;
using vemo::display::GroupSpacing;
using vemo::display::LayoutGroupedItems;

struct Pos {
  int box, x, y;  // x, y inside the frame `box`, or in the panel for box -1
};
struct Frame {
  const char* label;
  int x, y, w, h;
};
struct Case {
  const char* what;
  int clientHeight;
  std::vector<GroupedItem> items;
  std::vector<Pos> places;
  std::vector<Frame> frames;
};

GroupedItem I(int w, int h, const char* group = "") { return GroupedItem{w, h, wxString(group)}; }

TEST(GroupingLayout, TablesOfPositions) {
  const Case cases[] = {
      {"no elements", 100, {}, {}, {}},
      {"plain columns: a new column 15 px right of the widest window",
       100,
       {I(30, 20), I(40, 20), I(20, 20), I(50, 20), I(10, 20)},
       // 10+20 ... 80+20 = 100 still fits (not more than the height)
       {{-1, 10, 10}, {-1, 10, 45}, {-1, 10, 80}, {-1, 65, 10}, {-1, 65, 45}},
       {}},
      {"A, A, none: one frame around the first two, the third below it",
       200,
       {I(30, 20, "A"), I(30, 20, "A"), I(30, 20)},
       {{0, 10, 18}, {0, 10, 53}, {-1, 10, 109}},
       {{"A", 10, 10, 50, 84}}},
      {"two runs of one name around another group: three frames",
       500,
       {I(30, 20, "A"), I(40, 20, "B"), I(30, 20, "A")},
       {{0, 10, 18}, {1, 10, 18}, {2, 10, 18}},
       {{"A", 10, 10, 50, 49}, {"B", 10, 74, 60, 49}, {"A", 10, 138, 50, 49}}},
      {"names differing in case are different groups",
       500,
       {I(30, 20, "a"), I(30, 20, "A")},
       {{0, 10, 18}, {1, 10, 18}},
       {{"a", 10, 10, 50, 49}, {"A", 10, 74, 50, 49}}},
      {"a lone window taller than the panel starts a column even at the top",
       100,
       {I(40, 150), I(30, 20)},
       {{-1, 25, 10}, {-1, 80, 10}},
       {}},
      {"a run that does not fit below moves whole to a new column",
       150,
       {I(40, 60), I(30, 20, "G"), I(30, 20, "G"), I(20, 20)},
       // The frame goes right of the 40 px window; the next lone window
       // follows below the frame in that column.
       {{-1, 10, 10}, {0, 10, 18}, {0, 10, 53}, {-1, 65, 109}},
       {{"G", 65, 10, 50, 84}}},
      {"a run at the top of a column wraps into inner columns",
       100,
       {I(30, 20, "G"), I(30, 20, "G"), I(40, 20, "G"), I(30, 20, "G")},
       // Further inner columns start at topMargin, not below the label.
       {{0, 10, 18}, {0, 10, 53}, {0, 55, 10}, {0, 55, 45}},
       {{"G", 10, 10, 105, 84}}},
      {"lone windows, a frame, lone windows: the frame counts as the column's width",
       160,
       {I(20, 30), I(30, 20, "K"), I(70, 20, "K"), I(25, 30)},
       // The frame is 90 wide; the last window passes the bottom and starts
       // a column 15 px right of the frame.
       {{-1, 10, 10}, {0, 10, 18}, {0, 10, 53}, {-1, 115, 10}},
       {{"K", 10, 55, 90, 84}}},
  };
  GroupSpacing spacing;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GroupLayout layout = LayoutGroupedItems(c.items, c.clientHeight, spacing);
    ASSERT_EQ(layout.places.size(), c.places.size());
    for (size_t i = 0; i < c.places.size(); ++i) {
      SCOPED_TRACE(i);
      const auto& got = layout.places[i];
      EXPECT_EQ(got.box, c.places[i].box);
      EXPECT_EQ(got.x, c.places[i].x);
      EXPECT_EQ(got.y, c.places[i].y);
      const int ox = got.box < 0 ? 0 : layout.boxes[static_cast<size_t>(got.box)].x;
      const int oy = got.box < 0 ? 0 : layout.boxes[static_cast<size_t>(got.box)].y;
      EXPECT_EQ(got.panelX, ox + got.x);
      EXPECT_EQ(got.panelY, oy + got.y);
    }
    ASSERT_EQ(layout.boxes.size(), c.frames.size());
    for (size_t b = 0; b < c.frames.size(); ++b) {
      SCOPED_TRACE(b);
      const GroupBox& got = layout.boxes[b];
      EXPECT_EQ(got.label, c.frames[b].label);
      EXPECT_EQ(got.x, c.frames[b].x);
      EXPECT_EQ(got.y, c.frames[b].y);
      EXPECT_EQ(got.width, c.frames[b].w);
      EXPECT_EQ(got.height, c.frames[b].h);
    }
  }
}

// Every item of a frame lies inside it, and lone items never overlap a frame
// or each other, for runs of many lengths and panel heights.
TEST(GroupingLayout, ItemsStayInsideTheirFramesAndApart) {
  const char* groups[] = {"", "A", "A", "A", "", "B", "B", "", "", "A", "C", "C", "C", "C", "C", ""};
  for (int height = 120; height <= 400; height += 7) {
    std::vector<GroupedItem> items;
    for (int i = 0; i < 16; ++i) items.push_back(I(20 + (i * 13) % 50, 18 + (i * 7) % 12, groups[i]));
    const GroupLayout layout = LayoutGroupedItems(items, height, GroupSpacing{});
    for (size_t i = 0; i < items.size(); ++i) {
      const auto& p = layout.places[i];
      if (p.box < 0) continue;
      const GroupBox& b = layout.boxes[static_cast<size_t>(p.box)];
      EXPECT_GE(p.x, 0);
      EXPECT_LE(p.x + items[i].width, b.width) << "height " << height << " item " << i;
      EXPECT_LE(p.y + items[i].height, b.height) << "height " << height << " item " << i;
    }
    for (size_t i = 0; i < items.size(); ++i)
      for (size_t j = i + 1; j < items.size(); ++j) {
        const auto& a = layout.places[i];
        const auto& b = layout.places[j];
        const bool apart = a.panelX + items[i].width <= b.panelX || b.panelX + items[j].width <= a.panelX ||
                           a.panelY + items[i].height <= b.panelY || b.panelY + items[j].height <= a.panelY;
        EXPECT_TRUE(apart) << "height " << height << " items " << i << ", " << j;
      }
  }
}

TEST(GroupingLayout, LabelTallerThanTheRoomMovesTheFirstRowDown) {
  const struct {
    int labelHeight, room, offset;
  } cases[] = {{14, 14, 8}, {17, 14, 8}, {20, 17, 11}, {25, 22, 16}};
  for (const auto& c : cases) {
    const GroupSpacing s = GroupSpacing{}.ForLabelHeight(c.labelHeight);
    EXPECT_EQ(s.labelRoom, c.room) << c.labelHeight;
    EXPECT_EQ(s.labelOffset, c.offset) << c.labelHeight;
  }
  // With a 20 px label the first item sits at 21 and the frame grows by 3.
  const GroupLayout layout =
      LayoutGroupedItems({I(30, 20, "A"), I(30, 20, "A")}, 300, GroupSpacing{}.ForLabelHeight(20));
  EXPECT_EQ(layout.places[0].y, 21);
  EXPECT_EQ(layout.places[1].y, 56);
  EXPECT_EQ(layout.boxes[0].height, 87);
}

}  // namespace
