#pragma once
// A stand-in for /sys/class/net in a temporary folder (each device a folder
// with its hardware type), so tests list CAN devices of their own choosing.
// While it lives, the system's CAN device list reads it.
#include <string>

#include "platform/can_socketcan.h"
#include "tests/iface/serial/fake_sysfs.h"

namespace vemotest {

struct FakeNet {
  // Two CAN devices (can0, vcan3) among others (eth0, lo).
  FakeNet() {
    fs.Add("vcan3", false, 280);
    fs.Add("eth0", false, 1);
    fs.Add("can0", false, 280);
    fs.Add("lo", false, 772);
    root = fs.root;
    vemo::platform::SetCanDeviceListRoot(root);
  }
  ~FakeNet() { vemo::platform::SetCanDeviceListRoot(""); }
  FakeSysfs fs;
  std::string root;
};

}  // namespace vemotest
