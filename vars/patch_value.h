#pragma once
// Value sources of command parameters: nothing ("NONE"), a constant, a table
// of values over time read from a file ("file:" and a path), or a formula of
// the time t in microseconds.
//
// Threads: Set runs on the GUI thread while no sending uses the source.
// Evaluate changes the source (the table's cursor, the formula's input and
// value stack), so one source is evaluated by one thread at a time.
#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vars/expr_node.h"

// What PatchValue::Set made of a text.
enum PatchKind : int {
  PATCH_NONE = 0,      // "NONE": the parameter is not patched
  PATCH_INVALID = 1,   // a table or formula that did not read completely
  PATCH_CONSTANT = 2,
  PATCH_FILE = 3,      // FileMap
  PATCH_FUNCTION = 4,  // Function of t
};

// A source whose value depends on the time t (microseconds).
class GenericExp {
 public:
  virtual bool IsValid() = 0;
  virtual int64_t Evaluate(uint64_t t) = 0;
  virtual ~GenericExp() = default;
};

class TableSource;

// A table of values over time, read once from a text file of records
// "time, value" (unsigned decimal microseconds, a comma right after it,
// optional white space, a signed 32-bit decimal value). The table repeats
// with a period of one more than its last time.
class FileMap : public GenericExp {
 public:
  struct Entry {
    uint64_t time;
    int32_t value;
  };
  // Files larger than this are refused (the table stays invalid). The file
  // is read in pieces; the table takes 16 bytes a record, about 1.3 times
  // the size of a file of lines like "3600000000, -12345".
  static constexpr int64_t kMaxFileSize = int64_t{256} * 1024 * 1024;

  // Reads the table named by `text` ("file:" and a path). Only regular
  // files are opened: a FIFO, a device or a folder is refused before it is
  // opened, so naming one has no effect on it.
  explicit FileMap(const wxString& text);
  bool IsValid() override { return valid; }
  // The value of the first record at or after t modulo the period; 0 for
  // an empty table. Amortised constant time for rising t.
  int64_t Evaluate(uint64_t t) override;

  // Reads records from `text` (the file's bytes); for tests and loaders.
  void ReadRecords(const char* text, size_t len);
  bool IsValidConst() const { return valid; }

  std::vector<Entry> entries;
  int32_t cursor = 0;
  bool valid = false;
  // One more than the last time read; 0 when that wrapped (last time
  // 18446744073709551615), in which case the table does not repeat.
  uint64_t period = 0;
  // Why the table is invalid, for the user: "no file given", "not a regular
  // file", "the file is larger than 256 MiB", "cannot open the file: ...",
  // "line 3: no comma right after the time", "out of memory after N
  // records"; empty for a valid table.
  std::string error;

 private:
  void Read(TableSource& in);
};

// A formula of t.
class Function : public GenericExp {
 public:
  explicit Function(const wxString& text);
  // The binding points at this object's own `t`: a copy or a move would
  // leave it pointing into the old object.
  Function(const Function&) = delete;
  Function& operator=(const Function&) = delete;
  bool IsValid() override { return valid; }
  // The formula at t, truncated toward zero (NaN, infinities and the error
  // value give INT64_MIN). No allocation.
  int64_t Evaluate(uint64_t t) override;

  std::unique_ptr<ExprNode> expr;
  double t = 0;
  std::unique_ptr<ExprVar> exprVar;
  ExprVar* exprVars[1] = {nullptr};
  bool valid = true;
};

struct PatchValue {
  // Decides what `text` is, replaces the previous source and returns the
  // kind (PatchKind). An invalid table or formula stays in `exp`.
  int Set(const wxString& text);
  // Whether the whole text is a 64-bit integer (decimal, "0x" hex or
  // leading-"0" octal, optional sign and leading blanks); sets `constant`.
  bool TryConstant(const wxString& text);
  // Why an invalid source (kind PATCH_INVALID) is invalid, for the user;
  // empty for a valid one.
  std::string Problem() const;

  std::unique_ptr<GenericExp> exp;
  int64_t constant = 0;
};
