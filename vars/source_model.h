#pragma once
// SourceModel: what the source editor edits, without its windows. Each row
// of the variables grid is one Variable with one routing Filter: the filter
// tags the packets that pass it with the variable's id and queues them to the
// client of the row's destination. The model keeps the cells of every row,
// the variables and filters in row order, the registered destinations and
// their index bookkeeping: each destination's own list holds exactly the
// variables of the rows whose "dst" cell names it, in row order.
//
// Invariants: cells, vars and filters have the same count and order; row i's
// filter tags with row i's variable id and stands in the multiplexer's
// filter list; no two variables share an id.
//
// Threads: GUI thread only, and only while acquisition is stopped (the
// editor is locked while it runs): the reader threads read the filters and
// the consumer threads the variables only while it runs, so no lock is taken.
#include <wx/string.h>

#include <memory>
#include <vector>

#include "iface/data_filter.h"
#include "vars/grid_xml.h"
#include "vars/source_cells.h"
#include "vars/variable.h"

class IfaceMux;
class wxXmlNode;

// The filters of the rows, in row order; owns them.
class FiltersArr {
 public:
  int GetCount() const { return static_cast<int>(items_.size()); }
  Filter* Item(int index) const { return items_[static_cast<size_t>(index)].get(); }
  void Add(std::unique_ptr<Filter> f) { items_.push_back(std::move(f)); }
  void Swap(int a, int b) { std::swap(items_[static_cast<size_t>(a)], items_[static_cast<size_t>(b)]); }
  // Deletes the filter at `index`; an index outside the list is ignored.
  void RemoveAt(int index);

 private:
  std::vector<std::unique_ptr<Filter>> items_;
};

// Which of the editor's controls may be used.
struct SourceControls {
  bool newVar, delVar, upDown, varGrid;            // the variables side
  bool newSieve, delSieve, sieveGrid;              // the sieve side
};

class SourceModel {
 public:
  // `mux` receives the rows' filters; it must outlive the model.
  explicit SourceModel(IfaceMux* mux);
  // Takes the rows' filters out of the multiplexer and deletes them and the
  // variables. The destinations are not told (they may be gone already).
  ~SourceModel();
  SourceModel(const SourceModel&) = delete;
  SourceModel& operator=(const SourceModel&) = delete;

  // --- destinations
  // Registers a destination (not owned); its name joins the "dst" choice.
  void AddDestination(VarDestination* d);
  // "Disabled" and the destinations' names in registration order.
  std::vector<wxString> DestinationChoices() const;
  // The first destination named `name` exactly; null for "Disabled" and any
  // other text.
  VarDestination* FindDestination(const wxString& name) const;
  // Rows above `row` whose "dst" cell equals `dst`: the row's position in
  // that destination's list.
  int CountRowsWithDst(int row, const wxString& dst) const;
  // Appends to `out` the variables of the rows whose "dst" names `d`.
  VarsArr& GetVarsForDestination(VarsArr& out, VarDestination* d) const;

  // --- sources
  // The "src" choice: two entries per interface (received, then "Lo: "
  // looped back), as the last RefreshSources found them.
  const std::vector<wxString>& SourceChoices() const { return srcChoices_; }
  // Rebuilds the "src" choice from the multiplexer and applies every row's
  // source again. With no interface the choice is empty and new rows get an
  // empty source; rows naming a gone interface are marked (SourceMissing).
  void RefreshSources();
  // Points the row's filter at the interface and direction its "src" cell
  // names. A text naming no interface (one that was deleted) leaves the row
  // fed by none, and SourceMissing tells so; an empty text leaves the tests.
  void ApplySrc(int row);

  // --- rows
  int GetRowCount() const { return static_cast<int>(cells_.size()); }
  const SourceRow& GetRow(int row) const { return cells_[static_cast<size_t>(row)]; }
  Variable* GetVar(int row) const { return vars_.Item(row); }
  Filter* GetFilter(int row) const { return filters_.Item(row); }
  // The formula of the row does not parse (its cell is shown red).
  bool MathError(int row) const { return flags_[static_cast<size_t>(row)].mathError; }
  // The row's "src" names no interface of the multiplexer.
  bool SourceMissing(int row) const { return flags_[static_cast<size_t>(row)].srcMissing; }
  // The smallest id no variable uses.
  int NextFreeVarId() const;

  // "New": appends a row. With rows before and a selection, a copy of the
  // first selected row (cells, filter with its sieves and tests) under a new
  // id; else the defaults. Returns the new row.
  int NewVar(const std::vector<int>& selected);
  // Removes a row with its variable and filter, telling its destination.
  void DeleteVar(int row);
  // "Del": deletes the given rows, highest first; returns them in the order
  // deleted.
  std::vector<int> DeleteRows(std::vector<int> rows);
  // Exchanges two rows (cells, variables, filters and, when both feed the
  // same destination, their entries there).
  void SwapRows(int a, int b);
  // "Up"/"Dn": moves every selected row one step; rows that reach the top
  // (bottom) stay there and keep their order. Returns the rows to select.
  std::vector<int> MoveSelected(std::vector<int> selected, bool up);
  // The user changed one cell to `text`.
  void SetCell(int row, int col, const wxString& text);

  // --- sieves of one row's filter
  int GetSieveCount(int row) const { return static_cast<int>(GetFilter(row)->sieves.GetCount()); }
  SieveRow GetSieveRow(int row, int sieve) const;
  // Sets sieve `sieve` of row `row` from a whole sieve-grid row.
  void SetSieveRow(int row, int sieve, const SieveRow& cells);
  // Appends a sieve with the defaults; returns its index.
  int AddSieve(int row);
  // Deletes the given sieves, highest first; returns them in the order deleted.
  std::vector<int> DeleteSieves(int row, std::vector<int> sieves);

  // --- the settings file's `sourcepanel` element
  // Adds `sources` (widths and one `src` per row) and `filters` (one
  // `filter` per row) to `sourcepanel`.
  void SaveXml(wxXmlNode* sourcepanel, const std::vector<int>& widths) const;
  // Replaces every row by those of `sourcepanel`; ids become 0, 1, 2... in
  // row order. `widths` takes the widths found. Returns false when rows and
  // filters came in different numbers (the caller shows its message); rows
  // without a filter then get a new one, and surplus filters are dropped.
  bool LoadXml(const wxXmlNode* sourcepanel, std::vector<int>* widths);
  // Appends one row per element from `first` on (older `ledpanel` children).
  void ImportLegacyLeds(const wxXmlNode* first);
  // The same for older `vars` children (graph variables).
  void ImportLegacyGraphs(const wxXmlNode* first);

  // Which controls may be used, from the lock state and the selection.
  static SourceControls EnabledControls(bool running, int rows, int selectedRows, int selectedVar, int sieveRows);

 private:
  struct RowFlags {
    bool mathError = false;
    bool srcMissing = false;
  };

  void AppendRow(const SourceRow& cells);
  std::unique_ptr<Filter> MakeRowFilter(int id) const;
  void NewRowFilter(int id);
  void CopyRowFilter(int fromRow, int id);
  void CreateVariable(int row, int id);
  void ParseVarRow(int row);
  void AttachToDestination(int row);
  void ImportLegacy(const wxXmlNode* first, bool leds);

  IfaceMux* const mux_;
  std::vector<VarDestination*> destinations_;
  std::vector<SourceRow> cells_;
  std::vector<RowFlags> flags_;
  VarsArr vars_;  // owned here, deleted with their rows
  FiltersArr filters_;
  std::vector<wxString> srcChoices_;
  wxString defaultSrc_;
};
