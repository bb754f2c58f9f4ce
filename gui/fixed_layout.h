#pragma once
// Windows whose controls sit at fixed pixel positions.
//
// The positions and sizes were drawn for a toolkit with small controls. GTK's
// spin controls, combo boxes, buttons and text fields need more room (a 70
// pixel spin control hides its buttons and cuts "-300" to "-30"), so here
// the given geometry is a minimum: every control grows to what its content
// needs, the controls to its right or below it move just far enough that
// nothing overlaps, static boxes widen around the controls they frame, and
// labels stay centred beside the taller controls of their row. Controls keep
// their places where there is room, so the arrangement stays.
//
// One rule, three kinds of owner:
//  - a dialog (FixedLayoutDialog, or FitFixedLayout on any window) grows to
//    hold its fitted controls;
//  - a notebook page or a docking pane keeps the size its parent gives it.
//    Its size handler places every window at the given geometry for that
//    size and calls FitPage, which fits the controls inside: a control pushed
//    past the page's right or bottom edge comes back inside, and what stands
//    left of or above it gives way. The windows that stretch with the page
//    (grids, drawing areas, sub-panels) never push: when a control moves
//    them, they keep their far edges and get smaller. HoldingSize tells how
//    small the page may get with every control whole;
//  - a window whose own rule places its controls relative to each other's
//    sizes (a parameter item, a status bar field) gives each control its
//    content size first (GrowToContent) and then applies its rule.
// Grid columns follow the same rule: FitColumn widens a column to its label
// and the texts it is to show, FitColumnsToCells every column to the texts
// its cells hold; columns never get narrower.
//
// GUI thread only.
#include <wx/dialog.h>

#include <initializer_list>
#include <vector>

class wxGrid;

// The size `control` needs to show its whole content: its best size; for a
// one-line text field, the width of the text it holds (at least one
// character) and its best height.
wxSize ContentSize(wxWindow* control);

// Gives `control` at least its content size in each direction, keeping what
// it has beyond it (its given size is the least it gets).
void GrowToContent(wxWindow* control);

// Fits the children of `top` (recursively, panels and static boxes
// included) and grows `top` to hold them. A top-level window grows its
// client area; nothing ever shrinks.
void FitFixedLayout(wxWindow* top);

// Fits the children of `page` (a page or pane whose size its parent sets)
// inside its client area without growing it; `stretchy` are the windows
// that stretch with the page (a stretchy panel or static box has its own
// children fitted inside it the same way). Call it after placing every
// window at the given geometry for the page's size.
void FitPage(wxWindow* page, std::initializer_list<wxWindow*> stretchy = {});

// The client size that holds every shown child of `parent` but `stretchy`
// with the margin a fitted dialog keeps after its last control: for a page,
// the least width at which its controls stand whole where they are.
wxSize HoldingSize(wxWindow* parent, std::initializer_list<wxWindow*> stretchy = {});

// The width column `col` of `grid` needs to show its label and each of
// `texts` whole, in the grid's fonts and with the room of its cell margins;
// a `choice` column also has room for the arrow of its drop-down editor.
int ColumnWidthFor(wxGrid* grid, int col, const std::vector<wxString>& texts = {}, bool choice = false);

// Widens column `col` of `grid` to ColumnWidthFor; never narrows it.
void FitColumn(wxGrid* grid, int col, const std::vector<wxString>& texts = {}, bool choice = false);

// `count` times the widest of `chars` in the cell font of `grid`: the
// widest text of `count` such characters, for FitColumn.
wxString WidestCellText(wxGrid* grid, const wxString& chars, int count);

// Widens every column of `grid` to its label and the texts its cells hold
// now: for a grid of a few hundred rows that the user fills.
void FitColumnsToCells(wxGrid* grid);

// A dialog that fits its fixed layout each time it is shown, after its owner
// has filled it (choices, texts) and set the size it asks for.
class FixedLayoutDialog : public wxDialog {
 public:
  using wxDialog::wxDialog;
  bool Show(bool show = true) override;

 protected:
  // Fits at once: for a dialog whose geometry is read before it is shown, or
  // whose own rules build on the fitted sizes.
  void FitControls() { FitFixedLayout(this); }
};
