#pragma once
// Byte-wide access to 16-bit I/O ports, in the shape the I/O-port CAN board
// driver uses: initialise once per driver object, then read and write single
// bytes.
//
// Backends: LinuxPortIo (the machine's real ports through /dev/port, or
// ioperm granted per thread and port block; never a port the process has no
// permission for) and Sja1000Sim (platform/sja1000_sim.h), a simulated board
// for machines without either and for tests.
//
// Threads: GetPortVal and SetPortVal may run on several threads at once.
#include <cstdint>
#include <memory>
#include <string>

namespace vemo::platform {

class PortIo {
 public:
  virtual ~PortIo() = default;
  // Makes the two port calls usable. False when no port can be reached.
  virtual bool Initialize() = 0;
  // Reads `size` (1) bytes from `port` into the low bits of *value. False,
  // with *value 0, when the port cannot be read.
  virtual bool GetPortVal(uint16_t port, uint32_t* value, int size) = 0;
  // Writes the low `size` (1) bytes of `value` to `port`. False when the
  // port cannot be written (nothing is touched then).
  virtual bool SetPortVal(uint16_t port, uint32_t value, int size) = 0;
  // Tries whether the `count` ports from `first` can be reached by the
  // calling thread: the empty text when they can, else why not
  // ("ioperm: Operation not permitted"). Asked before a device is used, so
  // that a machine without port access is told as such instead of looking
  // like a board that never answers. The base answers yes.
  virtual std::string AccessError(uint16_t first, int count);
};

class LinuxPortIo : public PortIo {
 public:
  LinuxPortIo() = default;
  ~LinuxPortIo() override;
  bool Initialize() override;
  bool GetPortVal(uint16_t port, uint32_t* value, int size) override;
  bool SetPortVal(uint16_t port, uint32_t value, int size) override;
  std::string AccessError(uint16_t first, int count) override;
  // How ports are reached: "/dev/port", "ioperm" or "none (<reason>)".
  std::string Method() const;

 private:
  bool Permitted(uint16_t port);

  int devPort_ = -1;
  bool initialized_ = false;
  std::string reason_ = "not initialised";
};

}  // namespace vemo::platform
