#pragma once
// Figures of a running program from /proc, for the benchmarks of the whole
// program. Header-only.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace vemobench {

// A "Name: value" line of a status file (/proc/<pid>/status); 0 when absent.
inline long StatusValue(const std::string& file, const char* name) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(name, 0) == 0) return std::atol(line.c_str() + std::strlen(name));
  }
  return 0;
}

// Datagrams the kernel dropped at the UDP socket bound to `port`; -1 when
// no socket is bound there.
inline long UdpDrops(uint16_t port) {
  std::ifstream in("/proc/net/udp");
  std::string line;
  char want[8];
  std::snprintf(want, sizeof want, ":%04X", port);
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string sl, local;
    if (!(f >> sl >> local) || local.size() < 5 || local.compare(local.size() - 5, 5, want) != 0) continue;
    std::string last, field;
    while (f >> field) last = field;
    return std::atol(last.c_str());
  }
  return -1;
}

}  // namespace vemobench
