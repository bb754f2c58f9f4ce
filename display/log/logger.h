#pragma once
// Logger: the data log. Writes the variables assigned to the destination
// "Log" to a CSV file (display/log/csv_log.h) while acquisition runs: a header,
// then one row per group of values that share one timestamp, stamped with
// that timestamp minus the first row's.
//
// A row collects the values of the packets that carry one timestamp, each
// variable at most once. It is written when a packet for a logged variable
// brings another timestamp or a variable already in the row, and at Stop;
// every row holds every logged variable (one not extracted since the start
// holds the value it had).
//
// Threads and locks: the consumer thread runs OnPacket under its pause gate
// (iface/client_thread.h) and is the only thread that touches the rows and
// the file while the logger is started; the GUI thread touches them only in
// Start (before the thread is activated) and in Stop (after it is
// deactivated). No lock of its own. Order: pause gate -> the multiplexer's
// txLock -> rxLock -> ring mutex (Start and Stop subscribe and unsubscribe
// without holding the gate).
//
// Errors: a file that cannot be opened or written at Start shows "Unable to
// open file for data log <file>: <why>" and Start returns -1 (the log file
// is a regular file or a new one: see display/log/csv_log.h); a failed
// write during the run (a full disk) is reported once per run through
// PostUserError, on the GUI thread, and WriteFailed tells it until the next
// Start. The rows written before stay intact; no more rows are written in
// that run.
//
// Packets lost to a full queue: when the consumer falls behind (the disk
// stalls the writes) the multiplexer drops the oldest queued packets, which
// then never become rows. LostCount tells how many in the current (or last)
// run, for the status bar; Stop also writes the figure to standard error.
#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "display/log/csv_log.h"
#include "iface/client_thread.h"
#include "vars/variable.h"

class IfaceMux;
class wxWindow;

class Logger : public ClientThread, public VarDestination {
 public:
  // `parent`: the window its message boxes belong to (the main window).
  Logger(wxWindow* parent, IfaceMux* mux);
  ~Logger() override;

  // --- VarDestination (the source editor, GUI thread, acquisition stopped)
  wxString GetName() override { return "Log"; }
  // index -1 (or any index outside 0..count) appends.
  void AddVar(Variable* var, int index) override;
  void RemoveVar(int index) override;
  void SwapVars(int a, int b) override;
  void RemoveAllVars() override;
  void UpdateVar(int) override {}
  IfaceClient* GetClient() override { return client; }

  // The log file, used as it is (after the data-log dialog).
  void SetFileName(const wxString& path);

  // GUI thread. Start: 0 when started, and 0 without doing anything when no
  // variable is logged; -2 when memory runs out; -1 when the file cannot be
  // opened or written or the subscription fails (nothing is left open).
  // Every start empties the file and writes the header. Stop writes what
  // the log received before it (the packets still queued, then the pending
  // row), closes the file and checks it; it does nothing when the logger was
  // not started.
  int Start();
  void Stop();
  // Packets dropped from the full queue since the last Start. Any thread.
  uint64_t LostCount() const;
  // A write failed in the current (or last) run, so it logs no more rows.
  // Any thread.
  bool WriteFailed() const;

  VarsArr vars;  // column order; not owned
  int32_t count = 0;
  wxString fileName;

 protected:
  void OnPacket(const uint8_t* data, int len, int ifaceIndex, int direction, uint64_t timestamp,
                int tag) override;

 private:
  void WriteRow(uint64_t stamp);
  wxString StartErrorText(const wxString& why) const;
  wxString WriteErrorText() const;
  // Posts the write error to the GUI thread, once per run.
  void ReportWriteError();
  void Release();

  IfaceMux* mux;
  wxWindow* parentWindow;
  vemo::display::CsvLogFile file;
  uint64_t baseTs = 0;      // stamp of the run's first row
  uint64_t rowTs = 0;       // timestamp of the row being collected
  bool firstRow = true;
  bool rowOpen = false;     // some variable is in the row being collected
  bool errorReported = false;
  std::atomic<bool> writeFailed{false};
  uint64_t droppedAtStart = 0;  // the client's drop count at the last Start
  std::vector<uint8_t> updated;  // per variable: in the row being collected
  bool started = false;
};
