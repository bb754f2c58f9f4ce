/*
 * Shows a SourceModel in two grids, the variables above and the sieves of one variable below, and
 * turns the user's actions into calls on the model. The New, Del, Up and Dn handlers of the
 * variables first commit open cell edits, then change the model, then bring the grid in line with
 * it. `selectedVar` ties the two grids together: it is the row whose sieves are shown, or -1
 * unless exactly one row is selected. RefreshFilterView sets it from the grid's selection, and the
 * enabling of the controls follows from it, the lock state and the grids' row counts.
 */
#include "vars/source_panel.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/stattext.h>
#include <wx/xml/xml.h>

#include <algorithm>

#include "iface/gui/error_box.h"
#include "gui/fixed_layout.h"
#include "gui/grid_edits.h"
#include "iface/iface_mux.h"
#include "vars/grid_xml_ser.h"
#include "vars/hex_editors.h"

namespace {

// The variable buttons are bound on the panel by these ids, which works because button events
// travel up to the parent window; the two sieve buttons are bound directly.
enum {
  ID_VAR_GRID = 6000,
  ID_FILTER_GRID = 6001,
  ID_DOWN = 6002,
  ID_UP = 6003,
  ID_DEL = 6004,
  ID_NEW = 6005,
  ID_FILTER_DEL = 6006,
  ID_FILTER_NEW = 6007,
};

// Kinds of MakeCellAttr.
enum CellKind {
  KIND_TEXT = 0,
  KIND_COLOUR,
  KIND_NUMBER,
  KIND_HEX,
  KIND_TYPE,
  KIND_SOURCE,
  KIND_DESTINATION,
  KIND_XY,
  KIND_ACTION,
};
// Indexed by SourceColumn, so the entries must keep that order: entry 4, COL_MASK, is KIND_HEX.
const int kVarColumnKinds[kSourceColumns] = {KIND_DESTINATION, KIND_TEXT, KIND_COLOUR, KIND_NUMBER, KIND_HEX,
                                             KIND_TYPE,        KIND_TEXT, KIND_SOURCE, KIND_TEXT,   KIND_XY};
// Indexed by SieveColumn in the same way: entries 1 and 2, the value and the mask, get the hex
// editor.
const int kSieveColumnKinds[kSieveColumns] = {KIND_TEXT, KIND_HEX, KIND_HEX, KIND_NUMBER, KIND_NUMBER, KIND_ACTION};

wxArrayString ToArray(const std::vector<wxString>& texts) {
  wxArrayString a;
  for (const wxString& t : texts) a.Add(t);
  return a;
}

template <size_t N>
std::vector<wxString> Texts(const char* const (&texts)[N]) {
  return std::vector<wxString>(texts, texts + N);
}

// A button sized to its text (not to the toolkit's default button); the
// layout gives its size, which is the least it gets.
wxButton* MakeButton(wxWindow* parent, int id, const wxString& label, const wxString& tip = wxString()) {
  auto* b = new wxButton(parent, id, label, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  if (!tip.empty()) b->SetToolTip(tip);
  return b;
}

// Sets column `col` to the width its label and `texts` need (FitColumn
// only widens, from the toolkit's default width).
void SizeColumn(wxGrid* grid, int col, const std::vector<wxString>& texts = {}, bool choice = false) {
  grid->SetColSize(col, ColumnWidthFor(grid, col, texts, choice));
}

// CreateGrid has to come before the other grid calls. `labels` must hold at least `cols` texts.
// Selection is by whole rows, which is what SelectedVarRows and the sieve view build on.
void SetupGrid(GridXMLSer* grid, const char* const* labels, int cols) {
  grid->CreateGrid(0, cols, wxGrid::wxGridSelectRows);
  grid->SetRowLabelSize(50);
  grid->SetDefaultRowSize(std::max(20, grid->GetDefaultRowSize()));
  for (int c = 0; c < cols; ++c) grid->SetColLabelValue(c, labels[c]);
}

}  // namespace

// The order matters: the layout moves controls that must exist, and the button updates read both
// grids' row counts and the selection.
SourcePanel::SourcePanel(wxWindow* parent, const wxPoint& pos, const wxSize& size, IfaceMux* mux)
    : wxPanel(parent, wxID_ANY, pos, size, wxTAB_TRAVERSAL, "panel"), model(mux), mux(mux), parent(parent) {
  CreateControls();
  LayoutControls();
  UpdateButtons();
  UpdateFilterButtons();
}

SourcePanel::~SourcePanel() = default;

void SourcePanel::CreateControls() {
  newButton = MakeButton(this, ID_NEW, "New", "Creates a new variable");
  delButton = MakeButton(this, ID_DEL, "Del", "Removes the selected variable from the list");
  upButton = MakeButton(this, ID_UP, "Up", "Move upward an var in the table");
  downButton = MakeButton(this, ID_DOWN, "Dn", "Move downward an var in the table");

  varGrid = new GridXMLSer(this, ID_VAR_GRID);
  SetupGrid(varGrid, kSourceColumnLabels, kSourceColumns);
  // The grid takes over the attribute it is given, so each column gets one of its own and nothing
  // is deleted here.
  for (int c = 0; c < kSourceColumns; ++c) varGrid->SetColAttr(c, MakeCellAttr(kVarColumnKinds[c]));
  // Columns start as narrow as their labels and choices allow, so that all
  // ten stand in the page at the window's least size; ShowVarRows widens a
  // column when a name, a formula or a group needs more.
  SizeColumn(varGrid, COL_DST, {kNoDestination}, true);
  SizeColumn(varGrid, COL_COLOR, Texts(kColourNames), true);
  SizeColumn(varGrid, COL_MASK, {"0xffffffff"});
  SizeColumn(varGrid, COL_TYPE, Texts(kVarTypeChoice), true);
  SizeColumn(varGrid, COL_XY, Texts(kXyChoices), true);
  SizeColumn(varGrid, COL_POS, {WidestCellText(varGrid, "0123456789", 4)});
  for (int c : {COL_NAME, COL_MATH, COL_SRC, COL_GROUP}) SizeColumn(varGrid, c);

  filterPanel = new wxPanel(this, wxID_ANY);
  filterCaption = new wxStaticText(filterPanel, wxID_ANY, "Showing filters for var: ");
  filterLabel = new wxStaticText(filterPanel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, "filterLabel");
  filterNewButton = MakeButton(filterPanel, ID_FILTER_NEW, "New");
  filterDelButton = MakeButton(filterPanel, ID_FILTER_DEL, "Del");
  filterGrid = new GridXMLSer(filterPanel, ID_FILTER_GRID);
  SetupGrid(filterGrid, kSieveColumnLabels, kSieveColumns);
  for (int c = 0; c < kSieveColumns; ++c) filterGrid->SetColAttr(c, MakeCellAttr(kSieveColumnKinds[c]));
  SizeColumn(filterGrid, SIEVE_VAL, {"0xffffffff"});
  SizeColumn(filterGrid, SIEVE_MASK, {"0xffffffff"});
  SizeColumn(filterGrid, SIEVE_ACTION, Texts(kSieveActions), true);
  for (int c : {SIEVE_LEN, SIEVE_POS}) SizeColumn(filterGrid, c, {WidestCellText(filterGrid, "0123456789", 4)});
  SizeColumn(filterGrid, SIEVE_NAME);

  // Bound only after all controls are created, because OnSize lays them out and would otherwise
  // use pointers not yet set.
  Bind(wxEVT_SIZE, &SourcePanel::OnSize, this);
  Bind(wxEVT_BUTTON, &SourcePanel::OnNewVar, this, ID_NEW);
  Bind(wxEVT_BUTTON, &SourcePanel::OnDelVar, this, ID_DEL);
  Bind(wxEVT_BUTTON, &SourcePanel::OnUp, this, ID_UP);
  Bind(wxEVT_BUTTON, &SourcePanel::OnDown, this, ID_DOWN);
  varGrid->Bind(wxEVT_GRID_CELL_CHANGED, &SourcePanel::OnVarCellChanged, this);
  // Selecting with the mouse, the keyboard or by dragging changes which sieves are to be shown.
  // Skip lets other handlers of the event run too.
  varGrid->Bind(wxEVT_GRID_RANGE_SELECTED, [this](wxGridRangeSelectEvent& ev) {
    ev.Skip();
    RefreshFilterView();
  });
  varGrid->Bind(wxEVT_GRID_LABEL_LEFT_CLICK, &SourcePanel::OnVarLabelClick, this);
  filterGrid->Bind(wxEVT_GRID_CELL_CHANGED, &SourcePanel::OnFilterCellChanged, this);
  filterNewButton->Bind(wxEVT_BUTTON, &SourcePanel::OnNewFilterRow, this);
  filterDelButton->Bind(wxEVT_BUTTON, &SourcePanel::OnDelFilterRows, this);
}

wxGridCellAttr* SourcePanel::MakeCellAttr(int kind) {
  auto* attr = new wxGridCellAttr;
  switch (kind) {
    case KIND_COLOUR:
      attr->SetEditor(new wxGridCellChoiceEditor(ToArray(Texts(kColourNames))));
      break;
    case KIND_NUMBER:
      attr->SetEditor(new wxGridCellNumberEditor);
      break;
    case KIND_HEX:
      attr->SetEditor(new wxGridCellHexEditor);
      break;
    case KIND_TYPE:
      attr->SetEditor(new wxGridCellChoiceEditor(ToArray(Texts(kVarTypeChoice))));
      break;
    case KIND_SOURCE:
      // Empty until RefreshSources puts in the interfaces; the column's attribute is then replaced
      // as a whole.
      attr->SetEditor(new wxGridCellChoiceEditor(wxArrayString()));
      break;
    case KIND_DESTINATION:
      // Offers only "Disabled" until AddDestination replaces the column's attribute.
      attr->SetEditor(new wxGridCellChoiceEditor(ToArray({kNoDestination})));
      break;
    case KIND_XY:
      attr->SetEditor(new wxGridCellChoiceEditor(ToArray(Texts(kXyChoices))));
      break;
    case KIND_ACTION:
      attr->SetEditor(new wxGridCellChoiceEditor(ToArray(Texts(kSieveActions))));
      break;
    default:
      attr->SetEditor(new wxGridCellTextEditor);
      break;
  }
  return attr;
}

// The choices are given to the editor when it is made, so a changed list means a new attribute for
// the whole column. The column is only ever widened here, so a width the user has enlarged stays.
void SourcePanel::SetChoiceColumn(int col, const std::vector<wxString>& choices) {
  auto* attr = new wxGridCellAttr;
  attr->SetEditor(new wxGridCellChoiceEditor(ToArray(choices)));
  varGrid->SetColAttr(col, attr);
  FitColumn(varGrid, col, choices, true);
}

void SourcePanel::AddDestination(VarDestination* d) {
  model.AddDestination(d);
  SetChoiceColumn(COL_DST, model.DestinationChoices());
}

// The model comes first: it rebuilds the choices read on the next line and the missing-source
// marks that ShowVarRows paints.
void SourcePanel::RefreshSources() {
  model.RefreshSources();
  SetChoiceColumn(COL_SRC, model.SourceChoices());
  ShowVarRows();
}

VarsArr& SourcePanel::GetVarsForDestination(VarsArr& out, VarDestination* d) {
  return model.GetVarsForDestination(out, d);
}

// Brings the variables grid in line with the model: cells, and the red of a
// formula that does not parse or a source that names no interface.
void SourcePanel::ShowVarRows() {
  std::vector<std::vector<wxString>> rows;
  for (int r = 0; r < model.GetRowCount(); ++r) rows.emplace_back(model.GetRow(r).begin(), model.GetRow(r).end());
  varGrid->BeginBatch();
  varGrid->ShowRows(rows);
  const wxColour normal = varGrid->GetDefaultCellBackgroundColour();
  for (int r = 0; r < model.GetRowCount(); ++r) {
    // The normal colour is set as well as the red, because colours belong to grid positions: after
    // a move, a cell could otherwise keep the red of the row that stood there before.
    varGrid->SetCellBackgroundColour(r, COL_MATH, model.MathError(r) ? *wxRED : normal);
    varGrid->SetCellBackgroundColour(r, COL_SRC, model.SourceMissing(r) ? *wxRED : normal);
  }
  FitColumnsToCells(varGrid);  // long names and formulas stay readable
  varGrid->EndBatch();
  varGrid->ForceRefresh();
}

// The rows come in the grid's order, which need not be ascending; the model sorts them where order
// matters, and NewVar copies the first one given.
std::vector<int> SourcePanel::SelectedVarRows() const {
  const wxArrayInt sel = varGrid->GetSelectedRows();
  return std::vector<int>(sel.begin(), sel.end());
}

void SourcePanel::SelectRows(const std::vector<int>& rows) {
  varGrid->ClearSelection();
  // The first row replaces the selection and the later ones add to it. The rows must exist in the
  // grid already, so ShowVarRows goes before.
  for (size_t i = 0; i < rows.size(); ++i) varGrid->SelectRow(rows[i], i > 0);
}

void SourcePanel::DeleteVar(int row) {
  if (row < 0 || row >= model.GetRowCount()) return;
  // An open editor belongs to a cell by its row number, so its text is stored before the rows
  // below move up.
  CommitGridEdits(this);
  model.DeleteVar(row);
  varGrid->DeleteRows(row, 1);
  // The sieve grid must not go on showing (and editing) another row's rules.
  if (selectedVar != -1) RefreshFilterView();
}

void SourcePanel::OnSize(wxSizeEvent& ev) {
  LayoutControls();
  ev.Skip();
}

// The buttons at their places, the grids sharing the page's height, the
// sieve side below; then fitted to this toolkit's controls.
void SourcePanel::LayoutControls() {
  // The two halves fill the height exactly: at 410 pixels h is 200, the variables grid runs from
  // 10 to 200 and the sieve panel from 220 to 410. The limits at 0 keep a very small window from
  // giving negative sizes.
  const wxSize size = GetClientSize();
  const int w = size.x;
  const int h = (size.y - 10) / 2;
  newButton->SetSize(15, 10, 80, 25);
  delButton->SetSize(15, 35, 80, 25);
  upButton->SetSize(15, 70, 40, 25);
  downButton->SetSize(55, 70, 40, 25);
  varGrid->SetSize(100, 10, std::max(0, w - 100), std::max(0, h - 10));
  filterPanel->SetSize(0, h + 20, std::max(0, w), std::max(0, h - 10));
  filterCaption->Move(30, 0);
  filterLabel->Move(filterCaption->GetRect().GetRight() + 1, 0);
  // Comes after the panel is sized and the label moved, since the room for the name is measured
  // from both.
  ShowFilterLabel();
  filterNewButton->SetSize(15, 20, 80, 25);
  filterDelButton->SetSize(15, 45, 80, 25);
  filterGrid->SetSize(100, 20, std::max(0, w - 100), std::max(0, h - 30));
  FitPage(this, {varGrid, filterPanel, filterGrid});
}

void SourcePanel::OnNewVar(wxCommandEvent&) {
  // Committed first, so that a copy of the selected row includes the text still being typed.
  CommitGridEdits(this);
  const int row = model.NewVar(SelectedVarRows());
  ShowVarRows();
  // ShowVarRows has just added the row to the grid; selecting it makes the sieve view show the new
  // variable's filter.
  SelectRows({row});
  varGrid->MakeCellVisible(row, 0);
  RefreshFilterView();
  UpdateButtons();
}

void SourcePanel::OnDelVar(wxCommandEvent&) {
  CommitGridEdits(this);
  varGrid->BeginBatch();
  // The model returns the rows it deleted, highest first, so the same numbers in the same order
  // remove the matching grid rows. With nothing selected the loop does nothing.
  for (int row : model.DeleteRows(SelectedVarRows())) varGrid->DeleteRows(row, 1);
  varGrid->EndBatch();
  UpdateButtons();
  RefreshFilterView();
}

void SourcePanel::OnUp(wxCommandEvent&) {
  CommitGridEdits(this);
  // The grid's selection stays at the old positions while the contents move, so the rows returned
  // by the model are selected anew. A second click then moves the same variables on.
  const std::vector<int> selection = model.MoveSelected(SelectedVarRows(), true);
  ShowVarRows();
  SelectRows(selection);
}

void SourcePanel::OnDown(wxCommandEvent&) {
  CommitGridEdits(this);
  const std::vector<int> selection = model.MoveSelected(SelectedVarRows(), false);
  ShowVarRows();
  SelectRows(selection);
}

void SourcePanel::OnVarCellChanged(wxGridEvent& ev) {
  const int row = ev.GetRow();
  const int col = ev.GetCol();
  // The event comes after the grid has stored the text, so the cell already holds the new value.
  // All rows are shown again because the edit can turn a formula or source red or back to normal.
  model.SetCell(row, col, varGrid->GetCellValue(row, col));
  ShowVarRows();
  if (row == selectedVar && col == COL_NAME) ShowFilterLabel();
}

// The selected row's name beside "Showing filters for var: ", cut with an
// ellipsis where the page ends (the whole name in the tooltip).
void SourcePanel::ShowFilterLabel() {
  // The range test covers -1 as well as a row number left over from before a deletion; both show
  // an empty name.
  const wxString name = selectedVar >= 0 && selectedVar < varGrid->GetNumberRows()
                            ? varGrid->GetCellValue(selectedVar, COL_NAME)
                            : wxString();
  // The room runs from the label's left edge to 10 pixels before the panel's right edge: a panel
  // 400 wide with the label at 180 leaves 210.
  const int room = filterPanel->GetClientSize().x - filterLabel->GetPosition().x - 10;
  wxClientDC dc(filterLabel);
  dc.SetFont(filterLabel->GetFont());
  const wxString shown = wxControl::Ellipsize(name, dc, wxELLIPSIZE_END, std::max(room, 0));
  if (filterLabel->GetLabel() != shown) filterLabel->SetLabel(shown);
  filterLabel->SetToolTip(shown != name ? name : wxString());
  filterLabel->SetSize(filterLabel->GetBestSize());
}

void SourcePanel::OnVarLabelClick(wxGridEvent& ev) {
  ev.Skip();  // the grid selects the row (or column) after this handler
  // CallAfter queues the refresh behind the current event, so that it reads the selection the
  // click has made.
  CallAfter([this] { RefreshFilterView(); });
}

void SourcePanel::RefreshFilterView() {
  // An open sieve edit belongs to the row shown until now (`selectedVar`).
  CommitGridEdits(filterGrid);
  filterGrid->Freeze();
  if (filterGrid->GetNumberRows() > 0) filterGrid->DeleteRows(0, filterGrid->GetNumberRows());
  const std::vector<int> selected = SelectedVarRows();
  // No row or several rows leave no single filter to edit, so the sieve grid stays empty and
  // selectedVar becomes -1.
  if (selected.size() == 1) {
    filterGrid->Enable();
    ShowFilterRows(selected[0]);
    selectedVar = selected[0];
    ShowFilterLabel();
  } else {
    filterGrid->Disable();
    selectedVar = -1;
    ShowFilterLabel();
  }
  filterGrid->Thaw();
  // Both updates need the new selectedVar and sieve rows. UpdateFilterButtons has the last word on
  // the sieve grid: while running it disables the grid again, even though it was enabled above.
  UpdateButtons();
  UpdateFilterButtons();
}

// Rows are counted in the grids, not in the model, so a grid must be brought up to date before the
// buttons are updated.
SourceControls SourcePanel::EnabledControls() const {
  return SourceModel::EnabledControls(running, varGrid->GetNumberRows(), static_cast<int>(SelectedVarRows().size()),
                                      selectedVar, filterGrid->GetNumberRows());
}

void SourcePanel::UpdateButtons() {
  const SourceControls c = EnabledControls();
  newButton->Enable(c.newVar);
  varGrid->Enable(c.varGrid);
  delButton->Enable(c.delVar);
  upButton->Enable(c.upDown);
  downButton->Enable(c.upDown);
}

// Kept apart from UpdateButtons because it covers the sieve side; a change of the lock state
// affects both.
void SourcePanel::UpdateFilterButtons() {
  const SourceControls c = EnabledControls();
  filterNewButton->Enable(c.newSieve);
  filterDelButton->Enable(c.delSieve);
  filterGrid->Enable(c.sieveGrid);
}

// The column widths live only in the grid, so they are handed to the model for saving.
void SourcePanel::SaveXml(wxXmlNode* sourcepanel) { model.SaveXml(sourcepanel, varGrid->GetColumnWidths()); }

bool SourcePanel::LoadXml(const wxXmlNode* sourcepanel) {
  // Rows are deleted through the panel's own DeleteVar, which empties the grid along with the
  // model.
  CommitGridEdits(this);
  while (model.GetRowCount() > 0) DeleteVar(0);
  UpdateButtons();
  // The present widths go in as starting values, so a `sourcepanel` without a `sources` element
  // leaves the columns as they are.
  std::vector<int> widths = varGrid->GetColumnWidths();
  const bool consistent = model.LoadXml(sourcepanel, &widths);
  varGrid->SetColumnWidths(widths);
  // Comes after the widths are set, so that columns too narrow for the loaded texts are widened
  // again. When rows and filters differ in number, the loaded rows stay and are shown before the
  // message appears.
  ShowVarRows();
  if (!consistent) ShowErrorBox("Load XML failed. Corrupted file?\n", parent);
  RefreshFilterView();
  UpdateButtons();
  return consistent;
}

// Imported rows are appended to those already there; nothing is cleared, unlike in LoadXml.
void SourcePanel::ImportLegacyLeds(const wxXmlNode* first) {
  CommitGridEdits(this);
  model.ImportLegacyLeds(first);
  AfterImport();
}

void SourcePanel::ImportLegacyGraphs(const wxXmlNode* first) {
  CommitGridEdits(this);
  model.ImportLegacyGraphs(first);
  AfterImport();
}

// The grid is filled first, because the button states depend on its row count and the sieve view
// on its selection.
void SourcePanel::AfterImport() {
  ShowVarRows();
  RefreshFilterView();
  UpdateButtons();
}
