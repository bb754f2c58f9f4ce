#pragma once
// A stand-in for /sys/class/tty in a temporary folder, so tests list ports
// of their own choosing and never touch the machine's serial devices.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace vemotest {

struct FakeSysfs {
  FakeSysfs() {
    char tmpl[] = "/tmp/vemo_tty_XXXXXX";
    root = mkdtemp(tmpl);
  }
  ~FakeSysfs() { std::system(("rm -rf '" + root + "'").c_str()); }
  // An entry; `device` gives it the device link real ports have, `type` a
  // UART type file (0: a slot without hardware).
  void Add(const std::string& name, bool device = true, int type = -1) {
    mkdir((root + "/" + name).c_str(), 0755);
    if (device) mkdir((root + "/" + name + "/device").c_str(), 0755);
    if (type >= 0) std::ofstream(root + "/" + name + "/type") << type << "\n";
  }
  std::string root;
};

}  // namespace vemotest
