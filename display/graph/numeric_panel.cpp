#include "display/graph/numeric_panel.h"

#include <wx/dcclient.h>
#include <wx/grid.h>
#include <wx/settings.h>

#include <algorithm>
#include <cinttypes>

#include "gui/fixed_layout.h"

wxBEGIN_EVENT_TABLE(NumericPanel, wxPanel)
  EVT_SIZE(NumericPanel::OnSize)
  EVT_GRID_CMD_CELL_CHANGED(NumericPanel::kGridId, NumericPanel::OnCellChanged)
wxEND_EVENT_TABLE()

namespace {
wxColour FromRgb(uint32_t rgb) { return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
}  // namespace

NumericPanel::NumericPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                           const wxString& name)
    : wxPanel(parent, id, pos, size, style | wxTAB_TRAVERSAL, name) {
  grid = new wxGrid(this, kGridId, wxPoint(5, 5), wxDefaultSize, wxRAISED_BORDER);
  grid->CreateGrid(0, 6);
  grid->SetColLabelValue(kName, "Name");
  grid->SetColLabelValue(kValue, "Value");
  grid->SetColLabelValue(kRaw, "Raw value");
  grid->SetColLabelValue(kValueHex, "Value hex");
  grid->SetColLabelValue(kRawHex, "Raw value hex");
  grid->SetColLabelValue(kEnable, "Enable");
  auto* attr = new wxGridCellAttr;
  attr->SetEditor(new wxGridCellBoolEditor);
  attr->SetRenderer(new wxGridCellBoolRenderer);
  grid->SetColAttr(kEnable, attr);
  grid->SetRowLabelSize(50);
  grid->SetDefaultRowSize(20);
  grid->SetSelectionMode(wxGrid::wxGridSelectRows);
  // Each column as wide as its label and the longest text it can show: a
  // value and a raw value have 64 bits, and a negative one in hexadecimal
  // has sixteen digits.
  FitColumn(grid, kValue, {"-9223372036854775808"});
  FitColumn(grid, kRaw, {"-9223372036854775808"});
  FitColumn(grid, kValueHex, {WidestHex()});
  FitColumn(grid, kRawHex, {WidestHex()});
  FitColumn(grid, kName);
  FitColumn(grid, kEnable);
}

wxString NumericPanel::WidestHex() const { return "0x" + WidestCellText(grid, "0123456789abcdef", 16); }

void NumericPanel::AddVariable(const wxString& name, int row, uint32_t colour) {
  if (row < 0 || row > grid->GetNumberRows()) row = grid->GetNumberRows();
  grid->InsertRows(row, 1);
  grid->SetCellValue(row, kName, name);
  grid->SetCellBackgroundColour(row, kName, FromRgb(colour));
  grid->SetCellTextColour(row, kName, *wxWHITE);
  grid->SetCellBackgroundColour(row, kValue, *wxBLACK);
  grid->SetCellTextColour(row, kValue, *wxWHITE);
  FitColumn(grid, kName, {name});
  EnableRow(row);
  for (int c = kName; c <= kRawHex; ++c) grid->SetReadOnly(row, c, true);
}

void NumericPanel::SetVarName(int row, const wxString& name) {
  if (row < 0 || row >= grid->GetNumberRows()) return;
  grid->SetCellValue(row, kName, name);
  FitColumn(grid, kName, {name});
}

void NumericPanel::EnableRow(int row) {
  if (row < 0 || row >= grid->GetNumberRows()) return;
  grid->SetCellValue(row, kEnable, "1");
  UpdateRowColours(row);
}

bool NumericPanel::RowEnabled(int row) const { return grid->GetCellValue(row, kEnable) == "1"; }

void NumericPanel::UpdateRowColours(int row) {
  if (row < 0 || row >= grid->GetNumberRows()) return;
  if (RowEnabled(row)) {
    grid->SetCellBackgroundColour(row, kValue, *wxBLACK);
    grid->SetCellTextColour(row, kValue, *wxWHITE);
    for (int c = kRaw; c <= kRawHex; ++c) {
      grid->SetCellBackgroundColour(row, c, *wxWHITE);
      grid->SetCellTextColour(row, c, *wxBLACK);
    }
  } else {
    const wxColour bg = wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVEBORDER);
    const wxColour fg = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
    for (int c = kValue; c <= kRawHex; ++c) {
      grid->SetCellBackgroundColour(row, c, bg);
      grid->SetCellTextColour(row, c, fg);
    }
  }
  grid->ForceRefresh();
}

bool NumericPanel::ApplyLimitColour(int row, int64_t value) {
  if (!limitsEnabled) return false;
  wxColour bg = *wxBLACK;
  if (value > limitMax)
    bg = *wxRED;
  else if (value < limitMin)
    bg = *wxBLUE;
  if (grid->GetCellBackgroundColour(row, kValue) == bg) return false;
  grid->SetCellBackgroundColour(row, kValue, bg);
  return true;
}

void NumericPanel::ShowValues(int row, int64_t value, int64_t raw) {
  if (row < 0 || row >= grid->GetNumberRows() || !RowEnabled(row)) return;
  const long long v = value;
  const wxString texts[] = {wxString::Format("%lld", v), wxString::Format("%lld", static_cast<long long>(raw)),
                            wxString::Format("0x%llx", static_cast<unsigned long long>(v)),
                            wxString::Format("0x%llx", static_cast<unsigned long long>(raw))};
  // The texts go to the table and only the four value cells are drawn
  // again, and only when one changed: setting a cell through the grid
  // repaints its whole row, the check box too (which the GTK theme renders
  // from an SVG icon each time), several times a second for every row.
  wxGridTableBase* table = grid->GetTable();
  bool changed = false;
  for (int k = 0; k < 4; ++k) {
    if (table->GetValue(row, kValue + k) == texts[k]) continue;
    table->SetValue(row, kValue + k, texts[k]);
    changed = true;
  }
  if (ApplyLimitColour(row, value)) changed = true;
  if (changed) grid->RefreshBlock(row, kValue, row, kRawHex);
}

int NumericPanel::HeightForRows(int rows) const {
  // The grid stands 5 pixels inside the panel on every side, in its border
  // (its scroll bars, which come and go with its columns, are not counted).
  return 10 + grid->GetWindowBorderSize().y + grid->GetColLabelSize() + rows * grid->GetDefaultRowSize();
}

void NumericPanel::OnSize(wxSizeEvent& event) {
  const wxSize s = event.GetSize();
  grid->SetSize(s.x - 10, s.y - 10);
}

void NumericPanel::OnCellChanged(wxGridEvent& event) {
  UpdateRowColours(event.GetRow());
  event.Skip();
}
