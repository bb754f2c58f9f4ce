#pragma once
// A table of texts as one XML element: per column i an attribute
// "col_width<i>" with the column's width in pixels, and one child element per
// row whose attributes are named by the column labels and hold the cells.
//
//   <sources col_width0="80" col_width1="120" ...>
//     <src dst="Graph" name="speed" ... />
//   </sources>
#include <wx/string.h>

#include <vector>

class wxXmlNode;

struct GridTable {
  std::vector<wxString> labels;             // one per column
  std::vector<int> widths;                  // one per column, pixels
  std::vector<std::vector<wxString>> rows;  // each with one text per column
};

// Adds the width attributes to `node` and appends one child named `rowName`
// per row, in row order.
void SaveGridXml(wxXmlNode* node, const wxString& rowName, const GridTable& table);

// Replaces table->rows by one row per child element of `node` (whatever its
// name; comments and text are not rows), each cell taken from the attribute
// named by its column label (empty when missing). A width attribute that
// holds a positive number replaces that column's width; others are ignored.
void LoadGridXml(const wxXmlNode* node, GridTable* table);
