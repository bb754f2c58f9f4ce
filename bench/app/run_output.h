#pragma once
// What the benchmarks of the whole program read back from a run: the rows of
// the data log's file and the packets its Stop said it lost.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace vemobench {

// Lines in a file, read in large blocks; -1 when it cannot be opened.
inline long CountLines(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return -1;
  std::vector<char> buf(1 << 20);
  long n = 0;
  size_t got;
  while ((got = std::fread(buf.data(), 1, buf.size(), f)) > 0) {
    for (size_t i = 0; i < got; ++i) n += buf[i] == '\n';
  }
  std::fclose(f);
  return n;
}

// The packets the data log said it lost to its full queue (the line its
// Stop writes to standard error), 0 when it lost none.
inline long LogQueueDrops(const std::string& output) {
  const std::string mark = " packets dropped, the log did not keep up";
  const size_t at = output.rfind(mark);
  if (at == std::string::npos) return 0;
  size_t from = at;
  while (from > 0 && output[from - 1] >= '0' && output[from - 1] <= '9') --from;
  return std::atol(output.substr(from, at - from).c_str());
}

}  // namespace vemobench
