/*
 * Arranges a list of windows in columns and frames each run of neighbours that share a group name.
 * Add, Insert, Swap and SetGroupName change the list and then call Update, which discards the old
 * frames, computes a layout from the windows' current sizes, creates new frames and moves the
 * windows. Frames are never kept from one Update to the next, and the listed windows must exist
 * whenever it runs.
 */
#include "display/leds/grouping_panel.h"

#include <wx/statbox.h>

#include <algorithm>
#include <map>
#include <utility>

#include "display/leds/grouping_layout.h"
#include "gui/fixed_layout.h"

using vemo::display::GroupedItem;
using vemo::display::GroupLayout;
using vemo::display::GroupSpacing;

void GrpElemArr::Add(const GrpElem& e) { items_.push_back(std::make_unique<GrpElem>(e)); }

void GrpElemArr::Insert(const GrpElem& e, int index) {
  // An index out of range appends: with 3 entries, both -1 and 7 become 3.
  if (index < 0 || index > GetCount()) index = GetCount();
  items_.insert(items_.begin() + index, std::make_unique<GrpElem>(e));
}

void GrpElemArr::RemoveAt(int index) {
  if (Valid(index)) items_.erase(items_.begin() + index);
}

void GrpElemArr::Swap(int a, int b) {
  // Only the owning pointers trade places, so a reference to an element still refers to the same
  // element afterwards.
  if (Valid(a) && Valid(b)) std::swap(items_[static_cast<size_t>(a)], items_[static_cast<size_t>(b)]);
}

void GrpContainerList::Clear() {
  // Destroying a box also destroys its child windows, which is why ClearBoxes moves the items out
  // first.
  for (wxStaticBox* box : boxes_) box->Destroy();
  boxes_.clear();
}

GroupingPanel::GroupingPanel(wxWindow* parent, const wxPoint& pos, const wxSize& size)
    : wxScrolled<wxPanel>(parent, wxID_ANY, pos, size, wxTAB_TRAVERSAL | wxNO_BORDER, "panel") {}

GroupingPanel::~GroupingPanel() {
  ClearBoxes();
  elements.Clear();
}

void GroupingPanel::Add(wxWindow* item, const wxString& group) {
  elements.Add(GrpElem{item, group});
  Update();
}

void GroupingPanel::Insert(wxWindow* item, const wxString& group, int index) {
  elements.Insert(GrpElem{item, group}, index);
  Update();
}

void GroupingPanel::Swap(int a, int b) {
  elements.Swap(a, b);
  Update();
}

void GroupingPanel::SetGroupName(int index, const wxString& group) {
  if (index < 0 || index >= elements.GetCount()) return;
  elements[index].group = group;
  Update();
}

// Brings items that sit in another parent back to the panel before the boxes go, so that they
// outlive the frames.
void GroupingPanel::ClearBoxes() {
  for (int i = 0; i < elements.GetCount(); ++i) {
    wxWindow* w = elements[i].window;
    if (w != nullptr && w->GetParent() != this) w->Reparent(this);
  }
  boxes.Clear();
}

void GroupingPanel::AddGroupBox(const wxString& label, int x, int y, int width, int height) {
  // Where the panel scrolls, a window's place is its layout point minus the
  // part scrolled past.
  const wxPoint at = CalcScrolledPosition(wxPoint(x, y));
  boxes.Append(new wxStaticBox(this, wxID_ANY, label, at, wxSize(width, height), 0, "groupBox"));
}

void GroupingPanel::Update() {
  // Holds back repainting while frames vanish and reappear. Freezes nest, so every path from here
  // has to reach the Thaw at the end.
  Freeze();
  ClearBoxes();

  std::vector<GroupedItem> items(static_cast<size_t>(elements.GetCount()));
  for (int i = 0; i < elements.GetCount(); ++i) {
    const wxSize size = elements[i].window->GetSize();
    items[static_cast<size_t>(i)] = GroupedItem{size.x, size.y, elements[i].group};
  }
  GroupSpacing spacing;
  spacing.leftMargin = leftMargin;
  spacing.topMargin = topMargin;
  spacing.colGap = colGap;
  spacing.rowGap = rowGap;
  // A frame's label takes a line of the panel's font.
  spacing = spacing.ForLabelHeight(GetCharHeight());
  GroupLayout layout = vemo::display::LayoutGroupedItems(items, GetClientSize().y, spacing);
  // Frames are appended in layout order, so index i means the same frame in boxes and in
  // layout.boxes below.
  for (const auto& box : layout.boxes) AddGroupBox(box.label, box.x, box.y, box.width, box.height);

  // A frame is never narrower than its label: measured on the frames
  // themselves, and where one is too narrow the pass is made again with
  // those widths (the runs, and so the frames, stay the same).
  std::map<wxString, int> labelWidths;
  bool tooNarrow = false;
  for (int i = 0; i < boxes.GetCount(); ++i) {
    const int need = ContentSize(boxes.Item(i)).x;
    int& width = labelWidths[layout.boxes[static_cast<size_t>(i)].label];
    // Separate runs can carry the same name, as in A, B, A; they share one entry, which keeps the
    // widest need.
    width = std::max(width, need);
    tooNarrow = tooNarrow || need > layout.boxes[static_cast<size_t>(i)].width;
  }
  if (tooNarrow) {
    spacing.frameWidthFor = [&labelWidths](const wxString& label) { return labelWidths[label]; };
    // Positions change along with widths: if the widest frame of a column at x = 10 grows from 80
    // to 120, a column gap of 15 moves the next column from 105 to 145.
    layout = vemo::display::LayoutGroupedItems(items, GetClientSize().y, spacing);
    for (int i = 0; i < boxes.GetCount(); ++i) {
      const auto& box = layout.boxes[static_cast<size_t>(i)];
      const wxPoint at = CalcScrolledPosition(wxPoint(box.x, box.y));
      boxes.Item(i)->SetSize(at.x, at.y, box.width, box.height);
    }
  }
  wxSize extent(0, 0);
  for (int i = 0; i < elements.GetCount(); ++i) {
    const auto& p = layout.places[static_cast<size_t>(i)];
    const wxPoint at = CalcScrolledPosition(wxPoint(p.panelX, p.panelY));
    // Scrolling can give a coordinate of exactly -1, for example layout y 10 scrolled by 11
    // pixels. Without the flag wxWidgets would read it as "not specified" instead of a position.
    elements[i].window->Move(at.x, at.y, wxSIZE_USE_EXISTING | wxSIZE_ALLOW_MINUS_ONE);
    const wxSize size = elements[i].window->GetSize();
    // The extent uses layout coordinates, not scrolled ones, so the virtual size does not depend
    // on the scroll position.
    extent.IncTo(wxSize(p.panelX + size.x, p.panelY + size.y));
  }
  for (const auto& box : layout.boxes) extent.IncTo(wxSize(box.x + box.width, box.y + box.height));
  colWidth = layout.colWidth;
  // A scrolling panel reaches every item: its virtual size holds the whole
  // layout and the margins after it.
  int unitX = 0, unitY = 0;
  GetScrollPixelsPerUnit(&unitX, &unitY);
  // Scroll units of zero in both directions mean that the panel does not scroll, and its virtual
  // size is left alone.
  if (unitX > 0 || unitY > 0) SetVirtualSize(extent + wxSize(leftMargin, topMargin));
  Thaw();
}
