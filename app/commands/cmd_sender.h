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
//   panel's timer. Tick holds it while it sends (it only tries it and skips
//   its turn when it is taken, because the GUI thread stops the timer while
//   holding it and the timer's stop waits for a running tick). The GUI thread
//   holds it (blocking) for every one-shot send, every change of a value
//   source, every change of `periodicRows` or of the timer, and while it
//   replaces the tick's copy. No thread takes it twice.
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
  // `clock` gives and hands it to the client. Returns the problem that
  // dropped it (nothing is sent then). Caller holds `mutex` (GUI thread:
  // one-shot sends). Colour requests stay in the sources.
  SendProblem SendCommand(const CmdDefs& defs, int row);

  // Replaces the copy of the definitions the tick sends from. Caller holds
  // `mutex`.
  void SetTickCopy(CmdDefs defs) { tickCopy_ = std::move(defs); }
  // Begins a new periodic run: every problem is reported again once.
  // Caller holds `mutex`.
  void ResetReports();

  // The periodic tick (timer thread): tries `mutex`, and when it gets it
  // sends the command of every listed row from the tick's copy, in list
  // order. A dropped send becomes a note (each problem once per run); a
  // colour request or a new note makes it call `notify`.
  void Tick();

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
  std::atomic<uint64_t> skippedTicks{0};  // ticks that found `mutex` taken
  std::atomic<uint64_t> sends{0};         // commands handed to the client

 private:
  uint64_t Now() const { return clock ? clock() : 0; }
  SendProblem BuildAndSend(const CmdDefs& defs, int row, bool* colourRequested);
  void Notify();

  CmdDefs tickCopy_;               // guarded by `mutex`
  std::vector<uint8_t> bytes_;     // the command being built; guarded by `mutex`
  std::mutex notesMutex_;
  std::vector<SendProblem> notes_;     // not yet taken by the GUI thread
  std::vector<SendProblem> reported_;  // reported in this run
  std::atomic<bool> notified_{false};
};

}  // namespace vemo::app
