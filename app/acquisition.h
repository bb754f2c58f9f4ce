#pragma once
// Acquisition: the start and stop of a run, in the program's fixed order,
// with the roll-back of a start that fails part-way. The parts themselves
// (the source editor and the five consumers) are reached through
// AcquisitionParts, which the main window implements on its pages, so the
// sequence runs without windows in tests.
//
// Start: the source editor is locked against edits, then the LED panel, the
// command panel, the sniffer, the graph page and, only with the data log
// enabled, the logger start in this order. When one of them fails, the
// consumers started before it are stopped again in reverse order (the graph
// page and the logger are also stopped after their own failure, as their
// start can leave part of itself running; the LED panel, the command panel
// and the sniffer are not) and the editor is unlocked. The part that failed
// has shown its message; the sequence adds none.
//
// Stop: the logger, the LED panel, the command panel and the sniffer stop,
// the editor is unlocked, then the graph page stops. The logger is always
// told to stop; it does nothing when it was not started.
//
// Threads: GUI thread only, with the main window's start/stop mutex held by
// the caller around Start and Stop (that mutex is the outermost lock of the
// program; the parts take their own locks and the multiplexer's inside).
#include <cstdint>

namespace vemo::app {

enum class AcqPart { Led, Cmd, Sniffer, Graph, Logger };

class AcquisitionParts {
 public:
  virtual ~AcquisitionParts() = default;
  // Locks (true) or unlocks (false) the source editor.
  virtual void LockEditor(bool locked) = 0;
  // 0 when the part started.
  virtual int StartPart(AcqPart part) = 0;
  virtual void StopPart(AcqPart part) = 0;
};

class Acquisition {
 public:
  explicit Acquisition(AcquisitionParts* parts) : parts_(parts) {}

  // Starts a run (only while stopped; a second Start while running changes
  // nothing and returns true). Returns whether the run started.
  bool Start(bool withLogger);
  // Stops the run; does nothing while stopped.
  void Stop();
  bool Running() const { return running_; }

 private:
  AcquisitionParts* parts_;
  bool running_ = false;
};

// The refresh of the status bar's traffic counters while a run goes on: at
// most once per second of the 32-bit millisecond tick count (taken with
// wrap-around); the first tick after the program starts always refreshes.
class CounterRefresh {
 public:
  static constexpr uint32_t kPeriodMs = 1000;
  // Whether the counters are due at `nowMs`; remembers `nowMs` when they are.
  bool Due(uint32_t nowMs);

 private:
  bool refreshed_ = false;
  uint32_t last_ = 0;
};

}  // namespace vemo::app
