// Fuzz target for the table files of command parameters. The input is the
// file's contents; it is written to a file and named in a parameter's value
// text ("file:" and the path), as the user names one. Checks:
//  - the text's kind is "file" exactly when the table read to its end;
//  - for a table in ascending time order, the value at every time asked
//    (rising, falling back, beyond the period) is the value of the first
//    record at or after that time modulo the period, 0 for an empty table.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_target.h"
#include "vars/patch_value.h"

namespace {

const char* const kName = "table_file";

// The file the tables are written to: one per process, in a folder of its own.
std::string g_tablePath;

const std::string& TablePath() {
  if (g_tablePath.empty()) {
    char dir[] = "/tmp/vemo-fuzz-table-XXXXXX";
    if (mkdtemp(dir) == nullptr) vemofuzz::Fail(kName, "no temporary folder");
    g_tablePath = std::string(dir) + "/table.txt";
  }
  return g_tablePath;
}

bool WriteTable(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(TablePath().c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

int64_t Reference(const FileMap& m, uint64_t t) {
  if (m.entries.empty()) return 0;
  const uint64_t r = m.period != 0 ? t % m.period : t;
  for (const FileMap::Entry& e : m.entries)
    if (e.time >= r) return e.value;
  return 0;
}

}  // namespace

void FuzzTableFile(const uint8_t* data, size_t size) {
  if (!WriteTable(data, size)) vemofuzz::Fail(kName, "the table file cannot be written");
  PatchValue v;
  const int kind = v.Set("file: " + wxString::FromUTF8(TablePath()));
  auto* table = dynamic_cast<FileMap*>(v.exp.get());
  if (table == nullptr) vemofuzz::Fail(kName, "a file text did not make a table");
  if ((kind == PATCH_FILE) != table->IsValid() || (kind != PATCH_FILE && kind != PATCH_INVALID))
    vemofuzz::Fail(kName, "kind and validity disagree");

  bool ascending = true;
  for (size_t i = 1; i < table->entries.size(); ++i)
    ascending = ascending && table->entries[i - 1].time <= table->entries[i].time;

  // Times: rising through the table, a step back, and far beyond it.
  std::vector<uint64_t> times;
  for (const FileMap::Entry& e : table->entries) {
    if (times.size() > 64) break;
    times.push_back(e.time);
    times.push_back(e.time + 1);
  }
  times.push_back(0);
  times.push_back(table->period);
  times.push_back(table->period * 3 + 1);
  times.push_back(~uint64_t{0});
  for (const uint64_t t : times) {
    const int64_t got = table->Evaluate(t);
    if (ascending && got != Reference(*table, t)) vemofuzz::Fail(kName, "value at a time differs from the table");
  }
}

VEMO_FUZZ_ENTRY(FuzzTableFile)
