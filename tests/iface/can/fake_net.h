#pragma once
// A stand-in for /sys/class/net in a temporary folder: each device a folder
// with its hardware type, so tests list CAN devices of their own choosing.
// While it lives, the system's CAN device list reads it.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

#include "platform/can_socketcan.h"

namespace vemotest {

struct FakeNet {
  // Two CAN devices (can0, vcan3) among others (eth0, lo).
  FakeNet() {
    char tmpl[] = "/tmp/vemo-net-XXXXXX";
    root = mkdtemp(tmpl);
    for (auto [name, type] : {std::pair<const char*, int>{"vcan3", 280}, {"eth0", 1}, {"can0", 280}, {"lo", 772}}) {
      const std::string dir = root + "/" + name;
      mkdir(dir.c_str(), 0755);
      std::ofstream(dir + "/type") << type << "\n";
    }
    vemo::platform::SetCanDeviceListRoot(root);
  }
  ~FakeNet() {
    vemo::platform::SetCanDeviceListRoot("");
    std::system(("rm -rf '" + root + "'").c_str());
  }
  std::string root;
};

}  // namespace vemotest
