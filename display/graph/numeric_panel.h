#pragma once
// NumericPanel: the "Numeric values" table: one row per graph variable with
// its value and raw value in decimal and hexadecimal, the value cell coloured
// by the limits, and an "Enable" check box that freezes a row.
//
// Thread-safety: GUI thread only.
#include <wx/panel.h>

#include <cstdint>

class wxGrid;
class wxGridEvent;

class NumericPanel : public wxPanel {
 public:
  static constexpr int kGridId = 6000;
  enum Column { kName = 0, kValue, kRaw, kValueHex, kRawHex, kEnable };

  NumericPanel(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL, const wxString& name = wxPanelNameStr);

  // `colour` is the variable's 0xRRGGBB.
  void AddVariable(const wxString& name, int row, uint32_t colour);
  void SetVarName(int row, const wxString& name);
  void EnableRow(int row);
  void UpdateRowColours(int row);
  // The variable's full 64-bit value and its raw value.
  void ShowValues(int row, int64_t value, int64_t raw);
  // The panel height at which the grid shows its column labels and `rows`
  // whole rows (of the default row height).
  int HeightForRows(int rows) const;

  wxGrid* grid;
  int32_t limitMax = 0;
  int32_t limitMin = 0;
  bool limitsEnabled = false;

 private:
  // The longest-looking 64-bit value in hexadecimal, in the cell font.
  wxString WidestHex() const;
  bool RowEnabled(int row) const;
  bool ApplyLimitColour(int row, int64_t value);  // true when the colour changed
  void OnSize(wxSizeEvent& event);
  void OnCellChanged(wxGridEvent& event);

  wxDECLARE_EVENT_TABLE();
};
