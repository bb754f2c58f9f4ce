#pragma once
// CmdSender: the sending side of the command panel without its windows: the
// panel's mutex, the list of commands marked for periodic sending, the
// periodic tick and the hand-off of what the tick has to tell the operator.
//
// Lock order, outermost first: the main window's start/stop mutex -> `mutex`
// (this panel's) -> the multiplexer's txLock -> rxLock -> a ring mutex; and,
// beside the multiplexer's, `notesMutex_`, innermost, under which nothing
// else is taken.
// - `mutex` guards `periodicRows`, the tick's copy of the definitions and the
//   panel's timer. Tick holds it while it builds the commands of its turn
//   (it only tries it, because the GUI thread stops the timer while holding
//   it and the timer's stop waits for a running tick; a turn that finds it
//   taken is owed and sent with the next one). The GUI thread holds it
//   (blocking) while it builds a one-shot command, for every change of a
//   value source, every change of `periodicRows` or of the timer, and while
//   it replaces the tick's copy. No thread takes it twice.
// - No lock of this class is held across a device write: the commands are
//   built under `mutex` and handed to the client after it is released, so a
//   device that takes its data slowly (or not at all) holds up neither the
//   GUI thread nor the next turn's build. StopSending makes the writes in
//   progress give up, so the timer's stop never waits for a device.
// - `notesMutex_` guards the problems the tick reports; the tick takes it
//   under `mutex`, the GUI thread alone (TakeNotes).
// The tick touches no window: colour changes stay in the value sources
// (CmdParamSource::TakeColourRequest) and problems in the notes, and the
// tick calls `notify` (once until the GUI thread has drained them) so that
// the GUI thread picks them up.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include <wx/string.h>

#include "app/commands/cmd_defs.h"

class IfaceClient;

namespace vemo::app {

class CmdSender {
 public:
  // `client`: the panel's send-only client (not owned; may be set later).
  explicit CmdSender(IfaceClient* client = nullptr) : client(client) {}

  // The command numbers of the parameter rows, as the periodic list reads
  // them: cmdNums[i] is the command number of row i.
  using CmdNums = std::vector<int>;

  // Appends `row` unless a listed row has the same command number, so each
  // command is listed once, by its first marked row. Caller holds `mutex`.
  void AddPeriodicRow(int row, const CmdNums& cmdNums);
  // Empties the list, then adds every row whose toggle is pushed, in row
  // order. Caller holds `mutex`.
  void RebuildPeriodicRows(const std::vector<bool>& pushed, const CmdNums& cmdNums);

  // Builds the command of parameter row `row` from `defs` at the time
  // `clock` gives; takes `mutex` for the build only, then hands the bytes to
  // the client (GUI thread: one-shot sends). Returns the problem that
  // dropped it (nothing is sent then). Colour requests stay in the sources.
  SendProblem SendCommand(const CmdDefs& defs, int row);

  // Replaces the copy of the definitions the tick sends from. Caller holds
  // `mutex`.
  void SetTickCopy(CmdDefs defs) { tickCopy_ = std::move(defs); }
  // Begins a new periodic run: every problem is reported again once.
  // Caller holds `mutex`.
  void ResetReports();

  // The periodic tick (timer thread): tries `mutex`, and when it gets it
  // builds the command of every listed row from the tick's copy, in list
  // order, once for this turn and once for every turn owed (turns that
  // found `mutex` taken, at most kMaxOwedTurns), releases it and sends them.
  // A dropped send becomes a note (each problem once per run); a colour
  // request or a new note makes it call `notify`.
  void Tick();
  static constexpr uint32_t kMaxOwedTurns = 200;

  // Sending stops at once: the tick sends nothing more and every write in
  // progress on the client's interfaces gives up (Iface::SetWritesCancelled),
  // so a stop of the timer that follows never waits for a device. `false`
  // lets writes go through again. GUI thread, without `mutex` held.
  void StopSending(bool stop);

  // GUI thread: the problems the tick reported since the last call; also
  // re-arms `notify`.
  std::vector<SendProblem> TakeNotes();

  // Time of a send in microseconds (the panel's timer); 0 when not set.
  std::function<uint64_t()> clock;
  // Called from the tick's thread when there is something for the GUI
  // thread; must only post. Set before the first tick.
  std::function<void()> notify;

  IfaceClient* client;
  std::mutex mutex;
  std::vector<int> periodicRows;  // guarded by `mutex`

  // Counters for tests and diagnostics.
  std::atomic<uint64_t> ticks{0};         // ticks that sent
  std::atomic<uint64_t> skippedTicks{0};  // ticks that found `mutex` taken (owed to the next)
  std::atomic<uint64_t> sends{0};         // commands handed to the client

 private:
  uint64_t Now() const { return clock ? clock() : 0; }
  void Notify();

  // One built command waiting to be sent.
  struct Built {
    std::vector<uint8_t> bytes;
    wxString dest;
  };
  void Send(const Built& b);

  CmdDefs tickCopy_;               // guarded by `mutex`
  std::vector<uint8_t> bytes_;     // the command being built; guarded by `mutex`
  std::vector<Built> batch_;       // the tick's turn; the timer thread's alone
  std::atomic<uint32_t> owed_{0};  // turns that found `mutex` taken
  std::atomic<bool> stopping_{false};
  std::mutex notesMutex_;
  std::vector<SendProblem> notes_;     // not yet taken by the GUI thread
  std::vector<SendProblem> reported_;  // reported in this run
  std::atomic<bool> notified_{false};
};

// Sending stopped (CmdSender::StopSending) for as long as it lives, around
// a stop or change of the panel's timer, which waits for a running tick;
// null: does nothing. Declared before the lock of the panel's mutex, so
// that sending resumes after the mutex is released.
class SendsCut {
 public:
  explicit SendsCut(CmdSender* s) : s_(s) {
    if (s_) s_->StopSending(true);
  }
  ~SendsCut() {
    if (s_) s_->StopSending(false);
  }
  SendsCut(const SendsCut&) = delete;
  SendsCut& operator=(const SendsCut&) = delete;

 private:
  CmdSender* s_;
};

}  // namespace vemo::app
