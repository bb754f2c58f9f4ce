#pragma once
// GridXMLSer: a grid that stores itself as one XML element (see grid_xml.h):
// the column widths as attributes "col_width<i>", one child element per row
// with one attribute per column, named by the column label.
#include <wx/grid.h>

#include "vars/grid_xml.h"

class wxXmlNode;

class GridXMLSer : public wxGrid {
 public:
  GridXMLSer(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize);

  // Adds the widths to `node` and appends one child named `rowName` per row.
  void SaveXml(wxXmlNode* node, const wxString& rowName);
  // Replaces every row by the child elements of `node` and takes the widths
  // it holds.
  void LoadXml(const wxXmlNode* node);

  // The labels, widths and cells as they stand.
  GridTable ToGridTable() const;
  // Column widths in column order.
  std::vector<int> GetColumnWidths() const;
  void SetColumnWidths(const std::vector<int>& widths);
  // Makes the grid show `rows`: rows are appended or removed at the end and
  // only cells whose text differs are set, so the selection stays.
  void ShowRows(const std::vector<std::vector<wxString>>& rows);
};
