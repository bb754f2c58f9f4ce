// The command panel's editing: new, deleted and moved commands and
// parameters, edited parameter cells, the periodic switch and period, and
// the list of commands marked for periodic sending.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/grid.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "app/commands/cmd_item.h"
#include "app/commands/cmd_panel.h"
#include "display/leds/grouping_panel.h"
#include "gui/fixed_layout.h"
#include "gui/grid_edits.h"
#include "iface/iface_mux.h"

using namespace vemo::app;

namespace {

// The selected rows in ascending order. The grid lists them in the order
// they were selected; deleting or moving rows in that order would touch
// rows that earlier steps had already shifted.
std::vector<int> SelectedRows(wxGrid* grid) {
  const wxArrayInt rows = grid->GetSelectedRows();
  std::vector<int> out(rows.begin(), rows.end());
  std::sort(out.begin(), out.end());
  // A row listed twice would be deleted or moved twice, the second time hitting a neighbour that
  // has taken its index.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace

// The new row starts as a copy of the row above it, apart from its name and, when the client
// offers choices, its destination. The first command has no row to copy, so its other cells stay
// empty unless a destination is set.
void CmdPanel::OnNewCommand(wxCommandEvent&) {
  CommitGridEdits(this);
  cmdGrid->AppendRows(1);
  const int n = cmdGrid->GetNumberRows();
  cmdGrid->SetCellValue(n - 1, kCmdName, wxString::Format("C %d", n));
  if (n > 1)
    for (int c = kCmdString; c < kCmdColumns; ++c) cmdGrid->SetCellValue(n - 1, c, cmdGrid->GetCellValue(n - 2, c));
  if (client->GetChoiceCount() > 0) cmdGrid->SetCellValue(n - 1, kCmdDest, client->GetChoiceName(0));
  FitColumnsToCells(cmdGrid);
}

void CmdPanel::OnDelCommand(wxCommandEvent&) {
  CommitGridEdits(this);
  const std::vector<int> rows = SelectedRows(cmdGrid);
  // From the bottom up, so that the indices still to come stay valid: rows 1 and 3 are deleted as
  // 3, then 1.
  for (auto r = rows.rbegin(); r != rows.rend(); ++r) cmdGrid->DeleteRows(*r);
}

void CmdPanel::OnNewParameter(wxCommandEvent&) {
  CommitGridEdits(this);
  if (itemCount >= kMaxItems) return;
  const int row = paramGrid->GetNumberRows();
  paramGrid->AppendRows(1);
  const wxString cells[kParamColumns] = {wxString::Format("P %d", itemCount + 1), "1", "0", "U8", "0xff", "1", "0",
                                         "0", ""};
  for (int c = 0; c < kParamColumns; ++c) paramGrid->SetCellValue(row, c, cells[c]);
  FitColumnsToCells(paramGrid);
  // The cells are filled before this call because CreateItem reads the name, range and group from
  // them.
  CreateItem(row);
  // Only items whose flag differs from the switch are changed, so existing periodic items keep
  // their connections.
  if (periodicCheck->GetValue()) ApplyPeriodic();
}

// Expects `row` to be the next free slot, equal to itemCount: the item is stored there and the
// count then grows by one. The window id carries the row, and OnItemSend subtracts kFirstItemId to
// get it back.
void CmdPanel::CreateItem(int row) {
  const int max = ReadRangeCell(paramGrid->GetCellValue(row, kParamRangeMax));
  const int min = ReadRangeCell(paramGrid->GetCellValue(row, kParamRangeMin));
  auto* item = new CmdItem(itemsPanel, kFirstItemId + row, wxPoint(1, 1), paramGrid->GetCellValue(row, kParamName),
                           max, min);
  // This is the mutex that ticks and one-shot builds hold while they evaluate the item's source.
  item->SetSourceMutex(&sender.mutex);
  items[row] = item;
  item->valueText->Enable();
  // Sending is possible only during acquisition; Start enables the button and Stop disables it
  // again.
  item->sendButton->Disable();
  item->ConnectSend(this, wxCommandEventHandler(CmdPanel::OnItemSend));
  ++itemCount;
  if (bulk_) {
    // The element list must stay in row order, since DeleteParameter removes from it by row
    // number.
    itemsPanel->elements.Add(GrpElem{item, paramGrid->GetCellValue(row, kParamGroup)});
  } else {
    itemsPanel->Add(item, paramGrid->GetCellValue(row, kParamGroup));
  }
}

void CmdPanel::OnDelParameter(wxCommandEvent&) {
  CommitGridEdits(this);
  const std::vector<int> rows = SelectedRows(paramGrid);
  for (auto r = rows.rbegin(); r != rows.rend(); ++r) DeleteParameter(*r);
  // periodicRows holds row numbers, which the deletions have shifted, so the list is built again
  // from the toggles of the items that remain.
  std::lock_guard<std::mutex> lock(sender.mutex);
  RebuildPeriodicRows();
}

void CmdPanel::DeleteParameter(int row) {
  if (row < 0 || row >= itemCount) return;
  paramGrid->DeleteRows(row);
  CmdItem* item = items[row];
  item->DisconnectSend();
  item->Reparent(itemsPanel);
  itemsPanel->elements.RemoveAt(row);
  if (!bulk_) itemsPanel->Update();
  item->Destroy();
  // Closes the gap and renumbers: with four items and row 1 deleted, items 2 and 3 move to slots 1
  // and 2, slot 3 becomes null, and the moved items get ids that match their new rows.
  for (int i = row; i + 1 < itemCount; ++i) items[i] = items[i + 1];
  --itemCount;
  items[itemCount] = nullptr;
  for (int i = row; i < itemCount; ++i) items[i]->ChangeId(kFirstItemId + i);
}

void CmdPanel::OnMoveUp(wxCommandEvent&) { MoveSelectedParameters(true); }
void CmdPanel::OnMoveDown(wxCommandEvent&) { MoveSelectedParameters(false); }

// Moves each selected row by one place and keeps a selected block in order. Moving up goes from
// the top: for rows 2 and 3, row 2 swaps with 1, then 3 with 2. The reverse order would carry row
// 3 up to 1 and leave the old row 2 at 3. Moving down goes from the bottom for the same reason.
void CmdPanel::MoveSelectedParameters(bool up) {
  CommitGridEdits(this);
  const std::vector<int> rows = SelectedRows(paramGrid);
  const int last = paramGrid->GetNumberRows() - 1;
  if (up) {
    for (const int r : rows)
      if (r > 0) {
        SwapParameterRows(r, r - 1);
        itemsPanel->Swap(r, r - 1);
      }
  } else {
    for (auto r = rows.rbegin(); r != rows.rend(); ++r)
      if (*r < last) {
        SwapParameterRows(*r, *r + 1);
        itemsPanel->Swap(*r, *r + 1);
      }
  }
  itemsPanel->Update();
  bool first = true;
  for (const int r : rows) {
    const int moved = up ? r - 1 : r + 1;
    if (moved < 0 || moved > last) continue;
    // The first call replaces the old selection, the later ones add to it.
    paramGrid->SelectRow(moved, !first);
    first = false;
  }
  if (first) paramGrid->ClearSelection();
  std::lock_guard<std::mutex> lock(sender.mutex);
  RebuildPeriodicRows();
}

// Swaps the cells, the item pointers and the ids, so that row, item and id still agree. The
// element in itemsPanel is not touched here; the caller swaps it with the same two rows.
void CmdPanel::SwapParameterRows(int a, int b) {
  for (int c = 0; c < kParamColumns; ++c) {
    const wxString t = paramGrid->GetCellValue(a, c);
    paramGrid->SetCellValue(a, c, paramGrid->GetCellValue(b, c));
    paramGrid->SetCellValue(b, c, t);
  }
  std::swap(items[a], items[b]);
  items[a]->ChangeId(kFirstItemId + a);
  items[b]->ChangeId(kFirstItemId + b);
}

void CmdPanel::OnGridCellChanged(wxGridEvent& event) {
  FitColumnsToCells(paramGrid);
  const int r = event.GetRow();
  if (r < 0 || r >= itemCount) return;
  CmdItem* item = items[r];
  {
    // The two bounds are stored one after the other; under the lock no tick can evaluate with the
    // new maximum and the old minimum.
    std::lock_guard<std::mutex> lock(sender.mutex);
    item->source->SetRange(ReadRangeCell(paramGrid->GetCellValue(r, kParamRangeMax)),
                           ReadRangeCell(paramGrid->GetCellValue(r, kParamRangeMin)));
  }
  item->SetColours(item->Kind(), false);
  item->GetValue(0);
  item->SetParamName(paramGrid->GetCellValue(r, kParamName));
  itemsPanel->SetGroupName(r, paramGrid->GetCellValue(r, kParamGroup));
}

void CmdPanel::OnPeriodic(wxCommandEvent&) { ApplyPeriodic(); }

// Brings the items in line with the switch. Switching off first empties the send list and stops
// the timer, then changes the controls and releases the toggles, so that a later rebuild finds no
// old marks.
void CmdPanel::ApplyPeriodic() {
  const bool p = periodicCheck->GetValue();
  if (!p) {
    SendsCut cut(running ? &sender : nullptr);  // the stop never waits for a device
    // Tick only tries this mutex and never waits for it, so the timer can be stopped while it is
    // held.
    std::lock_guard<std::mutex> lock(sender.mutex);
    sender.periodicRows.clear();
    timer->Stop();
  }
  for (int i = 0; i < itemCount; ++i) {
    CmdItem* item = items[i];
    if (item->periodic == p) continue;
    // The handler is detached before the control changes and attached again afterwards with the
    // same method; an item that was not bound stays unbound.
    const bool wasBound = item->bound;
    item->DisconnectSend();
    item->periodic = p;
    item->ShowSendControl();
    if (wasBound) item->ConnectSend(this, item->sendMethod);
  }
  if (!p)
    for (int i = 0; i < itemCount; ++i) items[i]->SetToggle(false);
}

void CmdPanel::OnPeriodChanged(wxSpinEvent&) { ApplyPeriod(); }

void CmdPanel::ApplyPeriod() {
  SendsCut cut(running && timer->running ? &sender : nullptr);  // the timer's restart never waits for a device
  std::lock_guard<std::mutex> lock(sender.mutex);
  timer->SetPeriod(static_cast<unsigned>(periodSpin->GetValue()));
}

CmdSender::CmdNums CmdPanel::CmdNums() {
  CmdSender::CmdNums nums(static_cast<size_t>(itemCount));
  for (int i = 0; i < itemCount; ++i) nums[static_cast<size_t>(i)] = GetParamCmdNum(i);
  return nums;
}

// The caller holds sender.mutex, as ticks read the list. Each command is listed once, by its first
// pushed row: rows 0, 1 and 2 with commands 1, 1 and 2, all pushed, give the list 0, 2.
void CmdPanel::RebuildPeriodicRows() {
  std::vector<bool> pushed(static_cast<size_t>(itemCount));
  for (int i = 0; i < itemCount; ++i) pushed[static_cast<size_t>(i)] = items[i]->GetToggle();
  sender.RebuildPeriodicRows(pushed, CmdNums());
}

void CmdPanel::AddPeriodicRow(int row) { sender.AddPeriodicRow(row, CmdNums()); }

// Parameters of one command are sent together, so their toggles must agree. With command numbers
// 1, 2, 1, a change at row 0 is copied to row 2. OnItemSend does this before it rebuilds the list.
void CmdPanel::SetToggleForCommand(int row, bool pushed) {
  const int n = GetParamCmdNum(row);
  for (int i = 0; i < itemCount; ++i)
    if (i != row && GetParamCmdNum(i) == n) items[i]->SetToggle(pushed);
}
