/*
 * Carries a grid's labels, widths and cell texts to and from an XML element, with a GridTable as
 * the stop in between. Saving takes a snapshot of the grid and hands it to SaveGridXml. Loading
 * lets LoadGridXml change such a snapshot, then puts its widths and rows back into the grid, whose
 * number of columns stays as it was.
 */
#include "vars/grid_xml_ser.h"

#include <wx/xml/xml.h>

GridXMLSer::GridXMLSer(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxGrid(parent, id, pos, size) {}

void GridXMLSer::SaveXml(wxXmlNode* node, const wxString& rowName) { SaveGridXml(node, rowName, ToGridTable()); }

void GridXMLSer::LoadXml(const wxXmlNode* node) {
  GridTable table = ToGridTable();
  LoadGridXml(node, &table);
  Freeze();
  // Once the old rows are gone, ShowRows appends new ones, so a loaded row with fewer texts than
  // columns ends in empty cells, not in old text.
  if (GetNumberRows() > 0) DeleteRows(0, GetNumberRows());
  SetColumnWidths(table.widths);
  ShowRows(table.rows);
  Thaw();
}

GridTable GridXMLSer::ToGridTable() const {
  GridTable t;
  for (int c = 0; c < GetNumberCols(); ++c) t.labels.push_back(GetColLabelValue(c));
  t.widths = GetColumnWidths();
  for (int r = 0; r < GetNumberRows(); ++r) {
    t.rows.emplace_back();
    for (int c = 0; c < GetNumberCols(); ++c) t.rows.back().push_back(GetCellValue(r, c));
  }
  return t;
}

std::vector<int> GridXMLSer::GetColumnWidths() const {
  std::vector<int> widths;
  for (int c = 0; c < GetNumberCols(); ++c) widths.push_back(GetColSize(c));
  return widths;
}

void GridXMLSer::SetColumnWidths(const std::vector<int>& widths) {
  // Surplus widths are ignored, and columns beyond the list keep their size.
  for (int c = 0; c < GetNumberCols() && c < static_cast<int>(widths.size()); ++c)
    if (widths[static_cast<size_t>(c)] != GetColSize(c)) SetColSize(c, widths[static_cast<size_t>(c)]);
}

void GridXMLSer::ShowRows(const std::vector<std::vector<wxString>>& rows) {
  BeginBatch();
  const int n = static_cast<int>(rows.size());
  if (GetNumberRows() < n) AppendRows(n - GetNumberRows());
  // With 5 rows shown and 3 given, this deletes 2 rows from index 3 on.
  if (GetNumberRows() > n) DeleteRows(n, GetNumberRows() - n);
  for (int r = 0; r < n; ++r) {
    const std::vector<wxString>& row = rows[static_cast<size_t>(r)];
    for (int c = 0; c < GetNumberCols() && c < static_cast<int>(row.size()); ++c)
      if (GetCellValue(r, c) != row[static_cast<size_t>(c)]) SetCellValue(r, c, row[static_cast<size_t>(c)]);
  }
  EndBatch();
}
