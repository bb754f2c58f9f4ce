/*
 * Keeps the variables grid as parallel lists (cells, flags, variables, filters) and carries edits
 * through to the destinations and the multiplexer. A new row is built in a fixed order: a free id,
 * the cells and flags, the filter, and last the variable, which is parsed from the cells and then
 * handed to its destination. A destination is found by name, and a variable's place in its list is
 * counted from the "dst" cells of the rows above. That count is right only while cells and
 * destination lists agree, so each edit updates both.
 */
#include "vars/source_model.h"

#include <algorithm>
#include <functional>

#include "iface/iface_mux.h"

namespace {
// The "src" choice lists every interface twice: received, then looped back.
constexpr int kSourceChoiceFlags = CLIENT_RX | CLIENT_LOOP;

// The indices below `count` among `v`, each once, highest first: the order
// in which deleting them leaves the others where they are.
std::vector<int> HighestFirst(std::vector<int> v, int count) {
  // Sorting comes before unique, which drops only neighbouring duplicates: {1, 7, 3, 1} with count
  // 5 becomes {1, 3, 1}, then {3, 1, 1}, then {3, 1}.
  v.erase(std::remove_if(v.begin(), v.end(), [count](int i) { return i < 0 || i >= count; }), v.end());
  std::sort(v.begin(), v.end(), std::greater<int>());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}
}  // namespace

void FiltersArr::RemoveAt(int index) {
  if (index < 0 || index >= GetCount()) return;
  items_.erase(items_.begin() + index);
}

SourceModel::SourceModel(IfaceMux* mux) : mux_(mux) {}

SourceModel::~SourceModel() {
  for (int r = 0; r < GetRowCount(); ++r) {
    // This body runs before filters_ is destroyed, so the multiplexer drops each pointer while its
    // filter still exists.
    mux_->RemoveFilter(filters_.Item(r));
    delete vars_.Item(r);
  }
}

// ---------------------------------------------------------------------------
// Destinations

void SourceModel::AddDestination(VarDestination* d) { destinations_.push_back(d); }

std::vector<wxString> SourceModel::DestinationChoices() const {
  std::vector<wxString> names{kNoDestination};
  for (VarDestination* d : destinations_) names.push_back(d->GetName());
  return names;
}

VarDestination* SourceModel::FindDestination(const wxString& name) const {
  if (name == kNoDestination) return nullptr;
  for (VarDestination* d : destinations_)
    if (d->GetName() == name) return d;
  return nullptr;
}

// With "dst" cells A, B, A, row 2 and "A" give 1: the row is A's second entry. The row's own cell
// is not read, so the count holds before and after that cell is overwritten.
int SourceModel::CountRowsWithDst(int row, const wxString& dst) const {
  int n = 0;
  for (int r = 0; r < row && r < GetRowCount(); ++r)
    if (cells_[static_cast<size_t>(r)][COL_DST] == dst) ++n;
  return n;
}

// Goes by the destination each name resolves to, so of two destinations with the same name only
// the one registered first gets variables.
VarsArr& SourceModel::GetVarsForDestination(VarsArr& out, VarDestination* d) const {
  for (int r = 0; r < GetRowCount(); ++r)
    if (d != nullptr && FindDestination(GetRow(r)[COL_DST]) == d) out.Add(vars_.Item(r));
  return out;
}

// The row's variable and filter must exist already. The filter's dest is set even when no
// destination is found, so that a row switched to "Disabled" stops pointing at its former client.
void SourceModel::AttachToDestination(int row) {
  const wxString& dst = GetRow(row)[COL_DST];
  VarDestination* d = FindDestination(dst);
  if (d != nullptr) d->AddVar(vars_.Item(row), CountRowsWithDst(row, dst));
  filters_.Item(row)->dest = d != nullptr ? d->GetClient() : nullptr;
}

// ---------------------------------------------------------------------------
// Sources

void SourceModel::RefreshSources() {
  const int n = mux_->GetIfaceCount();
  srcChoices_.clear();
  for (int k = 0; k < 2 * n; ++k) srcChoices_.push_back(mux_->GetChoiceName(k, kSourceChoiceFlags));
  // Without interfaces a new row names none (a gone interface's name would
  // mark it as fed by nothing).
  defaultSrc_ = n > 0 ? srcChoices_[0] : wxString();
  // A row's interface index may have shifted while its name stayed, so the tests are worked out
  // again from the text.
  for (int r = 0; r < GetRowCount(); ++r) ApplySrc(r);
}

void SourceModel::ApplySrc(int row) {
  const wxString& src = GetRow(row)[COL_SRC];
  Filter* f = filters_.Item(row);
  RowFlags& flags = flags_[static_cast<size_t>(row)];
  const int n = mux_->GetIfaceCount();
  // Choice k stands for interface k / 2 and direction k % 2: k = 5 is interface 2, looped back.
  for (int k = 0; k < 2 * n; ++k) {
    if (mux_->GetChoiceName(k, kSourceChoiceFlags) == src) {
      f->mintf = true;
      f->mintf_idx = k / 2;
      f->mdir = true;
      f->mdir_val = k % 2;
      flags.srcMissing = false;
      return;
    }
  }
  if (src.empty()) return;  // a new row made while no interface existed tests none
  // The named interface is gone: its index may now belong to another
  // interface, whose packets must not be taken for this variable's.
  f->mintf = true;
  f->mintf_idx = -1;
  flags.srcMissing = true;
}

// ---------------------------------------------------------------------------
// Rows

int SourceModel::NextFreeVarId() const {
  // One slot more than there are variables, so a free one is always found: ids 0, 1, 3 give 2, and
  // ids 0, 1, 2 give 3. Ids beyond the slots cannot affect the smallest free one and are skipped.
  std::vector<bool> used(static_cast<size_t>(vars_.GetCount()) + 1, false);
  for (int r = 0; r < vars_.GetCount(); ++r) {
    const int id = vars_.Item(r)->id;
    if (id >= 0 && id < static_cast<int>(used.size())) used[static_cast<size_t>(id)] = true;
  }
  return static_cast<int>(std::find(used.begin(), used.end(), false) - used.begin());
}

// Adds cells and flags only; the caller must add the filter and the variable to keep the lists
// equally long. `cells` may refer to an element of cells_ itself, as in NewVar, which push_back
// allows.
void SourceModel::AppendRow(const SourceRow& cells) {
  cells_.push_back(cells);
  flags_.emplace_back();
}

std::unique_ptr<Filter> SourceModel::MakeRowFilter(int id) const {
  auto f = std::make_unique<Filter>();
  f->pass_match = true;
  f->tag_onpass = true;
  f->tag_onpass_v = id;
  return f;
}

// The multiplexer gets the address of the Filter object, which stays the same when filters_ grows
// or swaps its pointers.
void SourceModel::NewRowFilter(int id) {
  filters_.Add(MakeRowFilter(id));
  mux_->AddFilter(filters_.Item(filters_.GetCount() - 1));
}

void SourceModel::CopyRowFilter(int fromRow, int id) {
  auto f = std::make_unique<Filter>();
  f->CopyFrom(*filters_.Item(fromRow));
  // Set after CopyFrom, so that the new row's id stands whatever tag was copied.
  f->tag_onpass = true;
  f->tag_onpass_v = id;
  filters_.Add(std::move(f));
  mux_->AddFilter(filters_.Item(filters_.GetCount() - 1));
}

// `row` must be the last row, with its cells, flags and filter in place, because vars_.Add appends
// and AttachToDestination sets the filter's client. Parsing comes first so that the destination
// receives a filled-in variable.
void SourceModel::CreateVariable(int row, int id) {
  auto* v = new Variable;
  v->id = id;
  vars_.Add(v);
  ParseVarRow(row);
  AttachToDestination(row);
}

void SourceModel::ParseVarRow(int row) {
  const SourceRow& c = GetRow(row);
  Variable* v = vars_.Item(row);
  v->name = c[COL_NAME];
  v->group = c[COL_GROUP];
  v->colour = ColourFromName(c[COL_COLOR]);
  XyFromText(c[COL_XY], &v->xyPair, &v->xyAxisY);
  v->mask = ReadU32(c[COL_MASK], 16);
  // A minus sign survives the unsigned reading: "-8" reads as 0xFFFFFFF8 and the cast gives -8.
  v->pos = static_cast<int32_t>(ReadU32(c[COL_POS], 10));
  v->SetType(c[COL_TYPE]);
  flags_[static_cast<size_t>(row)].mathError = v->SetExpression(c[COL_MATH]) != 0;
}

int SourceModel::NewVar(const std::vector<int>& selected) {
  const bool hadRows = GetRowCount() > 0;
  const int id = NextFreeVarId();
  const int row = GetRowCount();
  if (hadRows && !selected.empty() && selected[0] >= 0 && selected[0] < row) {
    AppendRow(GetRow(selected[0]));
    flags_.back().srcMissing = SourceMissing(selected[0]);  // the copied filter tests the same
    CopyRowFilter(selected[0], id);
  } else {
    AppendRow(DefaultSourceRow(defaultSrc_));
    NewRowFilter(id);
    ApplySrc(row);
  }
  CreateVariable(row, id);
  return row;
}

// The destination is told first, while the variable still exists, and the multiplexer drops the
// filter before RemoveAt frees it. `dst` is a copy because its cell is erased on the way.
void SourceModel::DeleteVar(int row) {
  if (row < 0 || row >= GetRowCount()) return;
  const wxString dst = GetRow(row)[COL_DST];
  if (VarDestination* d = FindDestination(dst)) d->RemoveVar(CountRowsWithDst(row, dst));
  cells_.erase(cells_.begin() + row);
  flags_.erase(flags_.begin() + row);
  Variable* v = vars_.Item(row);
  vars_.RemoveAt(row);
  delete v;
  mux_->RemoveFilter(filters_.Item(row));
  filters_.RemoveAt(row);
}

std::vector<int> SourceModel::DeleteRows(std::vector<int> rows) {
  rows = HighestFirst(std::move(rows), GetRowCount());
  for (int r : rows) DeleteVar(r);
  return rows;
}

// Filters and variables move as whole objects, so tags and clients stay right. Neighbouring rows
// with different "dst" texts, as MoveSelected may pass, keep their order within each destination's
// list, so no destination is told.
void SourceModel::SwapRows(int a, int b) {
  if (a < 0 || b < 0 || a >= GetRowCount() || b >= GetRowCount() || a == b) return;
  const wxString& dst = GetRow(a)[COL_DST];
  if (dst == GetRow(b)[COL_DST]) {
    if (VarDestination* d = FindDestination(dst)) d->SwapVars(CountRowsWithDst(a, dst), CountRowsWithDst(b, dst));
  }
  std::swap(cells_[static_cast<size_t>(a)], cells_[static_cast<size_t>(b)]);
  std::swap(flags_[static_cast<size_t>(a)], flags_[static_cast<size_t>(b)]);
  vars_.Swap(a, b);
  filters_.Swap(a, b);
}

std::vector<int> SourceModel::MoveSelected(std::vector<int> selected, bool up) {
  std::sort(selected.begin(), selected.end());
  selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
  selected.erase(std::remove_if(selected.begin(), selected.end(),
                                [this](int r) { return r < 0 || r >= GetRowCount(); }),
                 selected.end());
  if (!up) std::reverse(selected.begin(), selected.end());
  const int step = up ? -1 : 1;
  // Walking from the end the rows move toward, a row whose neighbour there
  // is a selected row that could not move stays too: a block at the edge
  // keeps its order.
  std::vector<int> result;
  // With rows 0, 1 and 3 selected and moving up, row 0 meets the edge -1 and stays, row 1 meets
  // the edge 0 and stays, and row 3 moves to 2; the result is {0, 1, 2}.
  int stuckEdge = up ? -1 : GetRowCount();
  for (int r : selected) {
    const int target = r + step;
    if (target == stuckEdge) {
      stuckEdge = r;
      result.push_back(r);
      continue;
    }
    SwapRows(r, target);
    result.push_back(target);
  }
  return result;
}

// A "dst" change moves the variable between lists: with cells A, B, A, setting row 2 to B removes
// A's entry 1 and inserts at B's position 1. `old` is copied because the cell is overwritten
// before the former destination is looked up.
void SourceModel::SetCell(int row, int col, const wxString& text) {
  if (row < 0 || row >= GetRowCount() || col < 0 || col >= kSourceColumns) return;
  const wxString old = GetRow(row)[col];
  cells_[static_cast<size_t>(row)][static_cast<size_t>(col)] = text;
  if (col == COL_DST) {
    if (VarDestination* oldDst = FindDestination(old)) oldDst->RemoveVar(CountRowsWithDst(row, old));
    AttachToDestination(row);
  } else if (col == COL_SRC) {
    ApplySrc(row);
  } else {
    ParseVarRow(row);
    const wxString& dst = GetRow(row)[COL_DST];
    if (VarDestination* d = FindDestination(dst)) d->UpdateVar(CountRowsWithDst(row, dst));
  }
}

// ---------------------------------------------------------------------------
// Sieves

SieveRow SourceModel::GetSieveRow(int row, int sieve) const {
  // Both indices must exist; unlike SetSieveRow, nothing is tested here.
  return SieveCells(*GetFilter(row)->sieves.Item(static_cast<size_t>(sieve)));
}

void SourceModel::SetSieveRow(int row, int sieve, const SieveRow& cells) {
  Filter* f = GetFilter(row);
  if (sieve < 0 || sieve >= static_cast<int>(f->sieves.GetCount())) return;
  SieveFromCells(cells, f->sieves.Item(static_cast<size_t>(sieve)));
}

int SourceModel::AddSieve(int row) {
  GetFilter(row)->AddSieve();
  return GetSieveCount(row) - 1;
}

std::vector<int> SourceModel::DeleteSieves(int row, std::vector<int> sieves) {
  sieves = HighestFirst(std::move(sieves), GetSieveCount(row));
  for (int s : sieves) GetFilter(row)->RemoveSieve(s);
  return sieves;
}

// While running, everything is off. A single selected row can be deleted but not moved, since
// moving needs a second row; the sieve side depends on selectedVar, not on the number of selected
// rows.
SourceControls SourceModel::EnabledControls(bool running, int rows, int selectedRows, int selectedVar,
                                            int sieveRows) {
  SourceControls c{};
  c.newVar = c.varGrid = !running;
  c.delVar = !running && rows >= 1;
  c.upDown = !running && rows >= 2 && selectedRows >= 1;
  const bool sieveSide = !running && selectedVar != -1;
  c.newSieve = c.sieveGrid = sieveSide;
  c.delSieve = sieveSide && sieveRows > 0;
  return c;
}
