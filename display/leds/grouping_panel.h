#pragma once
// GroupingPanel: a panel that lays its child windows out in columns, top to
// bottom, and draws a titled frame around every run of consecutive windows
// that share a non-empty group name. The LED panel puts one LED item per
// variable in it, the command panel one parameter item per parameter; both
// keep the panel's element order equal to the order of their own rows.
//
// The geometry is computed by LayoutGroupedItems (display/leds/grouping_layout.h)
// from the windows' sizes, their group names and the client height; this
// class applies it. Each pass deletes every frame and makes new ones.
//
// The frames are siblings of the items, created after them, so the items
// (windows of their own) are drawn above the frame lines and stand exactly
// at the computed points of the panel. Children of a GTK frame would be
// placed and clipped in the frame's inner area, which starts below its label,
// while a frame's second and further inner columns start higher than that.
//
// The owner creates each item with the grouping panel as its parent. To
// remove one, the owner reparents its window to the grouping panel (a no-op
// here, kept for owners that moved a window elsewhere), calls
// elements.RemoveAt(index) and Update(), then destroys the window.
//
// GUI thread only; no locks.
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <vector>

class wxStaticBox;

// One element: a child window and its group name (empty: no group). The
// window is not owned.
struct GrpElem {
  wxWindow* window = nullptr;
  wxString group;
};

// The elements in display order; owns the element records, never the windows.
class GrpElemArr {
 public:
  void Add(const GrpElem& e);
  // Inserts a copy at `index`; an index outside 0..count appends.
  void Insert(const GrpElem& e, int index);
  // Deletes the record at `index` and closes the gap; an index at or beyond
  // the count (or negative) is ignored.
  void RemoveAt(int index);
  // Exchanges two records; indices outside the array are ignored.
  void Swap(int a, int b);
  void Clear() { items_.clear(); }
  int GetCount() const { return static_cast<int>(items_.size()); }
  GrpElem& Item(int index) { return *items_[static_cast<size_t>(index)]; }
  const GrpElem& Item(int index) const { return *items_[static_cast<size_t>(index)]; }
  GrpElem& operator[](int index) { return Item(index); }

 private:
  bool Valid(int index) const { return index >= 0 && index < GetCount(); }
  std::vector<std::unique_ptr<GrpElem>> items_;
};

// The frames of the last layout pass. Owns them: Clear destroys every box.
class GrpContainerList {
 public:
  ~GrpContainerList() { Clear(); }
  void Append(wxStaticBox* box) { boxes_.push_back(box); }
  void Clear();
  int GetCount() const { return static_cast<int>(boxes_.size()); }
  wxStaticBox* Item(int index) const { return boxes_[static_cast<size_t>(index)]; }

 private:
  std::vector<wxStaticBox*> boxes_;
};

// An owner whose items may not all fit calls SetScrollRate (the command
// panel does): the panel then scrolls over the whole layout. Without it the
// panel never scrolls (the LED panel).
class GroupingPanel : public wxScrolled<wxPanel> {
 public:
  GroupingPanel(wxWindow* parent, const wxPoint& pos, const wxSize& size);
  ~GroupingPanel() override;

  // Each of these changes the elements, then runs the layout pass.
  void Add(wxWindow* item, const wxString& group);
  void Insert(wxWindow* item, const wxString& group, int index);
  void Swap(int a, int b);
  void SetGroupName(int index, const wxString& group);

  // The layout pass (in place of the toolkit's immediate repaint): frames
  // rebuilt, every element moved, none resized. Owners call it after they
  // change `elements` directly and when the panel's size changes.
  void Update() override;

  GrpElemArr elements;
  GrpContainerList boxes;
  int32_t leftMargin = 10;
  int32_t topMargin = 10;
  int32_t colGap = 15;
  int32_t rowGap = 15;
  int32_t colWidth = 0;  // widest window or frame of the last column of the last pass

 private:
  void ClearBoxes();
  void AddGroupBox(const wxString& label, int x, int y, int width, int height);
};
