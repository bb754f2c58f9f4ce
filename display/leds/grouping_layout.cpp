#include "display/leds/grouping_layout.h"

#include <algorithm>

namespace vemo::display {

GroupSpacing GroupSpacing::ForLabelHeight(int labelHeight) const {
  GroupSpacing s = *this;
  const int needed = labelHeight + 1 - topMargin;
  if (needed > labelOffset) {
    s.labelRoom += needed - labelOffset;
    s.labelOffset = needed;
  }
  return s;
}

namespace {

// One layout pass; the working values live here so that the pass reads like
// the rules it follows.
class Pass {
 public:
  Pass(const std::vector<GroupedItem>& items, int clientHeight, const GroupSpacing& s)
      : items_(items), h_(clientHeight), s_(s) {
    out_.places.resize(items.size());
  }

  GroupLayout Run() {
    const int count = static_cast<int>(items_.size());
    int x = s_.leftMargin, y = s_.topMargin;
    wxString previous;
    int runStart = 0;
    for (int i = 0; i <= count; ++i) {
      const wxString& g = i < count ? items_[i].group : empty_;
      if (g != previous) {
        if (!previous.empty()) LayoutGroup(x, y, runStart, i - 1, previous);
        if (!g.empty()) runStart = i;
      }
      if (i == count) break;
      previous = g;
      if (!g.empty()) continue;  // placed when its run ends
      const GroupedItem& item = items_[i];
      if (y + item.height > h_) {  // also at the top of a column
        y = s_.topMargin;
        x += colWidth_ + s_.colGap;
        colWidth_ = 0;
      }
      Place(i, -1, x, y, 0, 0);
      y += item.height + s_.rowGap;
      colWidth_ = std::max(colWidth_, item.width);
    }
    out_.colWidth = colWidth_;
    return std::move(out_);
  }

 private:
  // Frames the run first..last and places its items inside; x and y move
  // below the frame.
  void LayoutGroup(int& x, int& y, int first, int last, const wxString& group) {
    int boxX = x, boxY = y;
    int innerX = s_.leftMargin, innerWidth = 0, colH = s_.labelRoom, tallest = 0;
    for (int i = first; i <= last; ++i) {
      const GroupedItem& item = items_[i];
      colH += item.height + s_.rowGap;
      if (boxY > s_.topMargin && colH > h_ - boxY) {
        // The frame does not fit below: the whole run starts a new column.
        boxY = s_.topMargin;
        boxX += s_.colGap + colWidth_;
        colWidth_ = 0;
      }
      if (colH > h_ - boxY) {  // a new inner column
        innerX += s_.colGap + innerWidth;
        innerWidth = item.width;
        colH = s_.labelRoom + item.height + s_.rowGap;
      } else {
        innerWidth = std::max(innerWidth, item.width);
        tallest = std::max(tallest, colH);
      }
    }
    GroupBox box;
    box.label = group;
    box.x = boxX;
    box.y = boxY;
    box.width = innerX + innerWidth + 10;
    if (s_.frameWidthFor) box.width = std::max(box.width, s_.frameWidthFor(group));
    box.height = tallest;
    box.first = first;
    box.last = last;
    out_.boxes.push_back(box);
    x = boxX;
    y = boxY + tallest + s_.rowGap;
    colWidth_ = std::max(colWidth_, box.width);
    PlaceRun(static_cast<int>(out_.boxes.size()) - 1);
  }

  // Places a frame's items in inner columns (coordinates inside the frame).
  // The first inner column starts below the label, further ones at
  // topMargin; an item that would pass the frame's height starts a column.
  void PlaceRun(int boxIndex) {
    const GroupBox& box = out_.boxes[static_cast<size_t>(boxIndex)];
    int x = s_.leftMargin, y = s_.topMargin + s_.labelOffset, widest = 0;
    for (int i = box.first; i <= box.last; ++i) {
      const GroupedItem& item = items_[i];
      if (y + item.height > box.height) {
        x += widest + s_.colGap;
        y = s_.topMargin;
        widest = 0;
      }
      Place(i, boxIndex, x, y, box.x, box.y);
      y += item.height + s_.rowGap;
      widest = std::max(widest, item.width);
    }
  }

  void Place(int i, int box, int x, int y, int originX, int originY) {
    GroupPlace& p = out_.places[static_cast<size_t>(i)];
    p.box = box;
    p.x = x;
    p.y = y;
    p.panelX = originX + x;
    p.panelY = originY + y;
  }

  const std::vector<GroupedItem>& items_;
  const int h_;
  const GroupSpacing& s_;
  const wxString empty_;
  int colWidth_ = 0;
  GroupLayout out_;
};

}  // namespace

GroupLayout LayoutGroupedItems(const std::vector<GroupedItem>& items, int clientHeight,
                               const GroupSpacing& spacing) {
  return Pass(items, clientHeight, spacing).Run();
}

}  // namespace vemo::display
