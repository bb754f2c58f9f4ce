#pragma once
// Figures of a running program from /proc, for the benchmarks of the whole
// program. Header-only.
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace vemobench {

// User + system CPU seconds of all threads of `pid`.
inline double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string f;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::stoull(f);
    if (i == 15) stime = std::stoull(f);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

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
