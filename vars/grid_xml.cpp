/*
 * Writes a table of texts into XML attributes and reads it back. The labels serve as attribute
 * names but are not saved as a list, so LoadGridXml needs table->labels filled beforehand; their
 * count decides how many widths and cells it reads.
 */
#include "vars/grid_xml.h"

#include <wx/xml/xml.h>

#include "platform/numtext.h"

void SaveGridXml(wxXmlNode* node, const wxString& rowName, const GridTable& table) {
  for (size_t i = 0; i < table.widths.size(); ++i)
    node->AddAttribute(wxString::Format("col_width%zu", i), wxString::Format("%d", table.widths[i]));
  wxXmlNode* last = node->GetChildren();
  while (last != nullptr && last->GetNext() != nullptr) last = last->GetNext();
  for (const std::vector<wxString>& row : table.rows) {
    auto* child = new wxXmlNode(wxXML_ELEMENT_NODE, rowName);
    for (size_t c = 0; c < table.labels.size() && c < row.size(); ++c) child->AddAttribute(table.labels[c], row[c]);
    // Inserting after the remembered last child keeps the row order without walking the siblings
    // again for each row. The node owns the child from here on.
    if (last == nullptr) node->AddChild(child);
    else node->InsertChildAfter(child, last);
    last = child;
  }
}

void LoadGridXml(const wxXmlNode* node, GridTable* table) {
  // Widths already set survive where the XML holds no usable one; added columns start at 0.
  table->widths.resize(table->labels.size(), 0);
  for (size_t i = 0; i < table->labels.size(); ++i) {
    wxString text;
    uint64_t width = 0;
    // A hidden or absurd column would hide its cells: only a real width counts.
    if (node->GetAttribute(wxString::Format("col_width%zu", i), &text) && !text.StartsWith("-") &&
        vemo::platform::ParseUnsignedPrefix(text.ToStdString(), &width) && width > 0 && width <= 0x7FFFFFFF)
      table->widths[i] = static_cast<int>(width);
  }
  table->rows.clear();
  for (const wxXmlNode* child = node->GetChildren(); child != nullptr; child = child->GetNext()) {
    if (child->GetType() != wxXML_ELEMENT_NODE) continue;
    std::vector<wxString> row(table->labels.size());
    for (size_t c = 0; c < row.size(); ++c) child->GetAttribute(table->labels[c], &row[c]);
    table->rows.push_back(std::move(row));
  }
}
