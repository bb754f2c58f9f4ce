#pragma once
// SourcePanel: the notebook page "Var source", where the user defines the
// variables (one row of the variables grid each, with the routing filter
// that feeds it) and, below, the byte rules of the one selected row's
// filter. The rows, filters and the destinations' bookkeeping live in
// SourceModel; this page shows them and turns the user's edits into its
// operations.
//
// The main window registers the destinations, refreshes the source choice
// after the interface list changed, locks the page while acquisition runs
// (`running`, then UpdateButtons and UpdateFilterButtons) and loads and
// saves the `sourcepanel` element.
//
// Threads: GUI thread only. The variables and filters change only while
// `running` is false, when no reader or consumer thread uses them.
#include <wx/panel.h>

#include <vector>

#include "vars/source_model.h"

class GridXMLSer;
class wxButton;
class wxGridCellAttr;
class wxGridEvent;
class wxStaticText;
class wxXmlNode;

class SourcePanel : public wxPanel {
 public:
  SourcePanel(wxWindow* parent, const wxPoint& pos, const wxSize& size, IfaceMux* mux);
  ~SourcePanel() override;

  // Registers a destination; the "dst" choice offers "Disabled" and the
  // names of every destination in registration order.
  void AddDestination(VarDestination* d);
  // Rebuilds the "src" choice from the multiplexer's interfaces and points
  // every row's filter at its source again; with no interface the choice is
  // empty and new rows name none.
  void RefreshSources();
  // Appends the variables of the rows whose "dst" names `d`, in row order.
  VarsArr& GetVarsForDestination(VarsArr& out, VarDestination* d);
  // Removes one row with its variable and filter.
  void DeleteVar(int row);
  // The number of variable rows.
  int GetVarCount() const { return model.GetRowCount(); }
  // Enable the controls from `running` and the selection.
  void UpdateButtons();
  void UpdateFilterButtons();

  // Adds `sources` and `filters` to the element.
  void SaveXml(wxXmlNode* sourcepanel);
  // Replaces every row by those of the element; rows and filters in
  // different numbers give "Load XML failed. Corrupted file?\n" and false.
  bool LoadXml(const wxXmlNode* sourcepanel);
  // Append one row per element from `first` on: an older file's `ledpanel`
  // children (LED rows) or `vars` children (graph rows).
  void ImportLegacyLeds(const wxXmlNode* first);
  void ImportLegacyGraphs(const wxXmlNode* first);

  bool running = false;  // acquisition runs; written by the main window only

 private:
  void CreateControls();
  wxGridCellAttr* MakeCellAttr(int kind);
  void SetChoiceColumn(int col, const std::vector<wxString>& choices);
  void ShowVarRows();
  std::vector<int> SelectedVarRows() const;
  SourceControls EnabledControls() const;
  void SelectRows(const std::vector<int>& rows);
  void AfterImport();

  void LayoutControls();
  void OnSize(wxSizeEvent& ev);
  void OnNewVar(wxCommandEvent& ev);
  void OnDelVar(wxCommandEvent& ev);
  void OnUp(wxCommandEvent& ev);
  void OnDown(wxCommandEvent& ev);
  void OnVarCellChanged(wxGridEvent& ev);
  void OnVarLabelClick(wxGridEvent& ev);
  void RefreshFilterView();
  void ShowFilterLabel();

  // The sieve grid (source_panel_sieves.cpp).
  void ShowFilterRows(int varRow);
  void ShowFilterRow(int gridRow, Sieve* sieve);
  void ParseFilterRow(int gridRow);
  void OnFilterCellChanged(wxGridEvent& ev);
  void OnNewFilterRow(wxCommandEvent& ev);
  void OnDelFilterRows(wxCommandEvent& ev);

  SourceModel model;
  IfaceMux* mux;
  GridXMLSer* varGrid = nullptr;
  GridXMLSer* filterGrid = nullptr;
  wxWindow* parent;
  wxButton* newButton = nullptr;
  wxButton* delButton = nullptr;
  wxButton* upButton = nullptr;
  wxButton* downButton = nullptr;
  wxPanel* filterPanel = nullptr;
  wxStaticText* filterCaption = nullptr;  // "Showing filters for var: "
  wxStaticText* filterLabel = nullptr;
  int selectedVar = -1;
  wxButton* filterNewButton = nullptr;
  wxButton* filterDelButton = nullptr;
};
