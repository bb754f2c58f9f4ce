// The sieve grid of the source editor: the byte rules of the filter of the
// one selected variables row.
#include <wx/button.h>

#include "gui/fixed_layout.h"
#include "gui/grid_edits.h"
#include "vars/grid_xml_ser.h"
#include "vars/source_panel.h"

// Grid row i stands for sieve i of the selected filter, and the edit handlers below pass grid rows
// to the model as sieve indices. Rows are only appended here, so the grid must be empty beforehand
// or that match is lost.
void SourcePanel::ShowFilterRows(int varRow) {
  const Filter* f = model.GetFilter(varRow);
  for (size_t i = 0; i < f->sieves.GetCount(); ++i) {
    filterGrid->AppendRows(1);
    ShowFilterRow(filterGrid->GetNumberRows() - 1, f->sieves.Item(i));
  }
  FitColumnsToCells(filterGrid);
}

void SourcePanel::ShowFilterRow(int gridRow, Sieve* sieve) {
  const SieveRow cells = SieveCells(*sieve);
  for (int c = 0; c < kSieveColumns; ++c) filterGrid->SetCellValue(gridRow, c, cells[static_cast<size_t>(c)]);
}

// Hands the whole row to the model, not just the edited cell. With no valid selection the edit is
// dropped.
void SourcePanel::ParseFilterRow(int gridRow) {
  if (selectedVar < 0 || selectedVar >= model.GetRowCount()) return;
  SieveRow cells;
  for (int c = 0; c < kSieveColumns; ++c) cells[static_cast<size_t>(c)] = filterGrid->GetCellValue(gridRow, c);
  model.SetSieveRow(selectedVar, gridRow, cells);
}

void SourcePanel::OnFilterCellChanged(wxGridEvent& ev) {
  ParseFilterRow(ev.GetRow());
  FitColumnsToCells(filterGrid);
}

void SourcePanel::OnNewFilterRow(wxCommandEvent&) {
  CommitGridEdits(this);
  if (selectedVar < 0 || selectedVar >= model.GetRowCount()) return;
  const int sieve = model.AddSieve(selectedVar);
  filterGrid->AppendRows(1);
  ShowFilterRow(sieve, model.GetFilter(selectedVar)->sieves.Item(static_cast<size_t>(sieve)));
  UpdateFilterButtons();
}

void SourcePanel::OnDelFilterRows(wxCommandEvent&) {
  CommitGridEdits(this);
  if (selectedVar < 0 || selectedVar >= model.GetRowCount()) return;
  const wxArrayInt sel = filterGrid->GetSelectedRows();
  filterGrid->BeginBatch();
  // Each DeleteRows moves the rows below it up, so the order of the returned list matters: with
  // original rows 1 and 3, row 3 must go first, since deleting 1 turns it into 2.
  for (int row : model.DeleteSieves(selectedVar, std::vector<int>(sel.begin(), sel.end())))
    filterGrid->DeleteRows(row, 1);
  filterGrid->EndBatch();
  UpdateFilterButtons();
}
