#pragma once
// The data log's CSV file: the header line and the rows, written through a
// buffer of the file's own in whole lines.
//
// Format (UTF-8 text, fields separated by a comma and a blank, each line
// ended by "\n"):
//   timestamp, speed, speed_raw, torque, torque_raw
//   0, 1200, 4800, -3, 65533
// The header names each variable's value column with its name and the raw
// column with the name and "_raw"; a name holding a comma, a quote, a line
// break or a leading blank is quoted (quotes doubled), so that a CSV reader
// that skips the blank after each comma reads it back unchanged. Rows hold
// the time and, per variable, its value and raw value as signed decimals.
//
// A failed write (a full disk) is not retried: the file is cut back to the
// end of the last whole line written, nothing more is written to it, and
// error() gives the cause. So the file always ends with a whole row.
//
// Not thread-safe: one thread at a time (the logger's consumer thread while
// it runs, the GUI thread at its start and stop).
#include <wx/string.h>

#include <cstdint>
#include <string>
#include <vector>

class VarsArr;

namespace vemo::display {

// A header field: `text` as it is, or between double quotes with its
// quotes doubled when it holds a comma, a quote, CR or LF, or starts with
// a blank.
std::string CsvField(const std::string& text);

// The log file is a regular file or a new one: a symbolic link at its path
// is never followed (in a shared folder another user could point it at a
// file of this user's, which the log would empty), and a FIFO, a device or
// a folder is refused without being opened for writing (a FIFO would block
// until somebody reads it).
//
// Whether `path` (used as it is) can be opened for writing without
// emptying it: opened, created when missing, closed again. On failure *why
// (when given) says why ("it is a symbolic link", "Permission denied").
bool CanAppendTo(const wxString& path, std::string* why = nullptr);

class CsvLogFile {
 public:
  CsvLogFile();
  ~CsvLogFile();
  CsvLogFile(const CsvLogFile&) = delete;
  CsvLogFile& operator=(const CsvLogFile&) = delete;

  // Opens `path` (used as it is) for writing, created or emptied (see
  // CanAppendTo for what is refused). False with openError() set when it
  // cannot be opened.
  bool Open(const wxString& path);
  // Why the last Open failed.
  const std::string& openError() const { return openError_; }
  bool IsOpen() const { return fd_ >= 0; }

  void WriteHeader(const VarsArr& vars);
  // One row: `time`, then value and raw value of every variable in order.
  void WriteRow(uint64_t time, const VarsArr& vars);
  // Writes the buffered lines to the file. False once any write failed.
  bool Flush();
  // Flushes and closes (no-op when closed). False when a write or the close
  // failed; error() tells why.
  bool Close();

  // errno of the first failure since Open, 0 while all went well.
  int error() const { return error_; }
  bool failed() const { return error_ != 0; }
  // Bytes in the file so far (whole lines only).
  uint64_t written() const { return written_; }

 private:
  void Append(const char* text, size_t len);
  void AppendChar(char c);
  void LineDone();

  // The text ", value, raw" of each variable as last written: most rows
  // change one or two variables, so the others are copied, not formatted.
  struct Cell {
    int64_t value = 0;
    int64_t raw = 0;
    uint8_t len = 0;  // 0: not formatted yet
    char text[46];
  };

  int fd_ = -1;
  std::vector<Cell> cells_;
  std::vector<char> buf_;
  size_t used_ = 0;
  uint64_t written_ = 0;
  int error_ = 0;
  std::string openError_;
};

}  // namespace vemo::display
