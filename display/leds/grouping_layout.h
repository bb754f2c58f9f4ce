#pragma once
// The layout of the grouping panel, without any window: a list of item sizes
// with their group names and the panel's client height go in; the position
// of every item and the rectangle of every titled frame come out.
//
// Items are stacked top to bottom in columns; a column ends where the next
// item would pass the client height. Every run of consecutive items that
// share a non-empty group name (exact, case-sensitive comparison) gets a
// frame labelled with the name; a run whose frame does not fit below the
// current position moves to the top of a new column as a whole, and a run
// taller than the room at the top of a column wraps into inner columns
// inside its frame.
//
// A pure function: the same input always gives the same layout.
#include <wx/string.h>

#include <functional>
#include <vector>

namespace vemo::display {

struct GroupSpacing {
  int leftMargin = 10;  // x of the first column, and of the first inner column in a frame
  int topMargin = 10;   // y at which a column starts (inside a frame: a further inner column)
  int colGap = 15;      // between columns, outer and inner
  int rowGap = 15;      // after every item and after every frame
  // Room reserved at the top of a frame for its label when the frame's
  // height is counted, and how far below topMargin the first inner column
  // of a frame starts. A larger label font needs both larger by the same
  // amount (GroupSpacing::ForLabelHeight).
  int labelRoom = 14;
  int labelOffset = 8;

  // The least width of a frame labelled with the text it is given, where a
  // toolkit draws the label wider than the items it frames; none: no least
  // width.
  std::function<int(const wxString& label)> frameWidthFor;

  // The spacing for frames whose label is `labelHeight` pixels tall: the
  // first inner column starts one pixel below the label, never higher than
  // the default offset, and the frame grows by what the offset grew.
  GroupSpacing ForLabelHeight(int labelHeight) const;
};

struct GroupedItem {
  int width = 0;
  int height = 0;
  wxString group;  // empty: the item belongs to no group
};

struct GroupPlace {
  int box = -1;  // index of the frame holding the item, -1 when it stands alone
  int x = 0;     // relative to the frame's top-left corner, or to the panel
  int y = 0;
  int panelX = 0;  // the same point relative to the panel
  int panelY = 0;
};

struct GroupBox {
  wxString label;
  int x = 0;  // relative to the panel
  int y = 0;
  int width = 0;
  int height = 0;
  int first = 0;  // the run of items inside it
  int last = 0;
};

struct GroupLayout {
  std::vector<GroupPlace> places;  // one per item, in item order
  std::vector<GroupBox> boxes;     // in the order the runs appear
  int colWidth = 0;                // widest item or frame of the last column
};

GroupLayout LayoutGroupedItems(const std::vector<GroupedItem>& items, int clientHeight,
                               const GroupSpacing& spacing);

}  // namespace vemo::display
