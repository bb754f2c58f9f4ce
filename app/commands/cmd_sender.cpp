#include "app/commands/cmd_sender.h"

#include <algorithm>

#include "iface/iface_mux.h"

namespace vemo::app {

namespace {
int CmdNumOf(int row, const CmdSender::CmdNums& cmdNums) {
  return row >= 0 && static_cast<size_t>(row) < cmdNums.size() ? cmdNums[static_cast<size_t>(row)] : 0;
}
}  // namespace

void CmdSender::AddPeriodicRow(int row, const CmdNums& cmdNums) {
  const int n = CmdNumOf(row, cmdNums);
  for (const int listed : periodicRows)
    if (CmdNumOf(listed, cmdNums) == n) return;
  periodicRows.push_back(row);
}

void CmdSender::RebuildPeriodicRows(const std::vector<bool>& pushed, const CmdNums& cmdNums) {
  periodicRows.clear();
  for (size_t i = 0; i < pushed.size(); ++i)
    if (pushed[i]) AddPeriodicRow(static_cast<int>(i), cmdNums);
}

SendProblem CmdSender::BuildAndSend(const CmdDefs& defs, int row, bool* colourRequested) {
  const SendProblem p = defs.Build(row, Now(), &bytes_, colourRequested);
  if (p.kind != SendProblem::kNone) return p;
  // The result is not used: a name that matches no interface, or a failed
  // write, is counted by the multiplexer and not reported here.
  if (client) client->Send(bytes_.data(), static_cast<int>(bytes_.size()), defs.DestOf(row));
  sends.fetch_add(1, std::memory_order_relaxed);
  return p;
}

SendProblem CmdSender::SendCommand(const CmdDefs& defs, int row) { return BuildAndSend(defs, row, nullptr); }

void CmdSender::ResetReports() {
  std::lock_guard<std::mutex> lock(notesMutex_);
  reported_.clear();
}

void CmdSender::Tick() {
  std::unique_lock<std::mutex> lock(mutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    skippedTicks.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  bool wake = false;
  for (const int row : periodicRows) {
    if (row < 0 || static_cast<size_t>(row) >= tickCopy_.Params().size()) continue;
    bool colours = false;
    const SendProblem p = BuildAndSend(tickCopy_, row, &colours);
    wake = wake || colours;
    if (p.kind == SendProblem::kNone) continue;
    std::lock_guard<std::mutex> notesLock(notesMutex_);
    if (std::find(reported_.begin(), reported_.end(), p) == reported_.end()) {
      reported_.push_back(p);
      notes_.push_back(p);
      wake = true;
    }
  }
  ticks.fetch_add(1, std::memory_order_relaxed);
  lock.unlock();
  if (wake) Notify();
}

void CmdSender::Notify() {
  if (!notified_.exchange(true) && notify) notify();
}

std::vector<SendProblem> CmdSender::TakeNotes() {
  notified_.store(false);
  std::lock_guard<std::mutex> lock(notesMutex_);
  std::vector<SendProblem> out;
  out.swap(notes_);
  return out;
}

}  // namespace vemo::app
