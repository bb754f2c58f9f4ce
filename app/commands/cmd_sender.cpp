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

void CmdSender::Send(const Built& b) {
  // The result is not used: a name that matches no interface, or a failed
  // write, is counted by the multiplexer and not reported here.
  if (client) client->Send(b.bytes.data(), static_cast<int>(b.bytes.size()), b.dest);
  sends.fetch_add(1, std::memory_order_relaxed);
}

SendProblem CmdSender::SendCommand(const CmdDefs& defs, int row) {
  Built b;
  {
    std::lock_guard<std::mutex> lock(mutex);
    const SendProblem p = defs.Build(row, Now(), &bytes_, nullptr);
    if (p.kind != SendProblem::kNone) return p;
    b.bytes = bytes_;
    b.dest = defs.DestOf(row);
  }
  Send(b);
  return SendProblem();
}

void CmdSender::ResetReports() {
  std::lock_guard<std::mutex> lock(notesMutex_);
  reported_.clear();
  owed_.store(0);
}

void CmdSender::StopSending(bool stop) {
  stopping_.store(stop);
  IfaceMux* mux = client ? client->GetMux() : nullptr;
  if (mux == nullptr) return;
  // The interface list does not change while acquisition runs.
  for (int i = 0; i < mux->GetIfaceCount(); ++i) mux->GetIface(i)->SetWritesCancelled(stop);
}

void CmdSender::Tick() {
  std::unique_lock<std::mutex> lock(mutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    // The GUI thread holds the mutex for a moment (a one-shot build, a
    // value source being replaced) or is stopping the timer: this turn is
    // owed and goes out with the next one.
    skippedTicks.fetch_add(1, std::memory_order_relaxed);
    if (owed_.load(std::memory_order_relaxed) < kMaxOwedTurns) owed_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  const uint32_t turns = 1 + owed_.exchange(0, std::memory_order_relaxed);
  bool wake = false;
  size_t built = 0;
  for (uint32_t turn = 0; turn < turns; ++turn) {
    for (const int row : periodicRows) {
      if (row < 0 || static_cast<size_t>(row) >= tickCopy_.Params().size()) continue;
      bool colours = false;
      const SendProblem p = tickCopy_.Build(row, Now(), &bytes_, &colours);
      wake = wake || colours;
      if (p.kind == SendProblem::kNone) {
        if (batch_.size() <= built) batch_.emplace_back();
        batch_[built].bytes.assign(bytes_.begin(), bytes_.end());
        batch_[built].dest = tickCopy_.DestOf(row);
        ++built;
        continue;
      }
      std::lock_guard<std::mutex> notesLock(notesMutex_);
      if (std::find(reported_.begin(), reported_.end(), p) == reported_.end()) {
        reported_.push_back(p);
        notes_.push_back(p);
        wake = true;
      }
    }
  }
  ticks.fetch_add(1, std::memory_order_relaxed);
  lock.unlock();
  // The writes after the lock: the GUI thread and the next turn never wait
  // for a device.
  for (size_t i = 0; i < built && !stopping_.load(std::memory_order_relaxed); ++i) Send(batch_[i]);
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
