/*
 * Gives byte access to the machine's I/O ports by one of two routes. Initialize tries to open
 * /dev/port first; while that descriptor is held, reads and writes go through it and no per-thread
 * grant is needed. Otherwise, on x86 builds, Permitted asks ioperm for the port's block the first
 * time a thread touches it, and inb or outb follows. Without either route the calls return false
 * and reason_ explains why.
 */
#include "platform/port_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define VEMO_HAVE_IOPERM 1
#else
#define VEMO_HAVE_IOPERM 0
#endif

namespace vemo::platform {

namespace {
// ioperm grants belong to the calling thread: each thread asks once per
// 32-port block and remembers the answer.
constexpr int kBlocks = 65536 / 32;
thread_local std::bitset<kBlocks> tlGranted;
thread_local std::bitset<kBlocks> tlRefused;
thread_local std::string tlRefusal;  // why this thread's last grant was refused
}  // namespace

std::string PortIo::AccessError(uint16_t, int) { return std::string(); }

std::string LinuxPortIo::AccessError(uint16_t first, int count) {
  if (!initialized_) return "port access not initialised";
  if (devPort_ >= 0) return std::string();
#if VEMO_HAVE_IOPERM
  for (long p = first; p < static_cast<long>(first) + count && p <= 0xFFFF; p += 32) {
    if (!Permitted(static_cast<uint16_t>(p))) return tlRefusal.empty() ? "ioperm refused" : tlRefusal;
  }
  // The loop steps 32 ports from `first`, so it can miss the block holding the last port. With
  // first 0x318 and count 16 it tests only 0x318, while the last port, 0x327, lies in the block
  // starting at 0x320.
  if (count > 0 && !Permitted(static_cast<uint16_t>(std::min(0xFFFF, first + count - 1))))
    return tlRefusal.empty() ? "ioperm refused" : tlRefusal;
  return std::string();
#else
  (void)first;
  (void)count;
  return reason_ + "; no ioperm on this machine";
#endif
}

LinuxPortIo::~LinuxPortIo() {
  if (devPort_ >= 0) close(devPort_);
}

bool LinuxPortIo::Initialize() {
  if (initialized_) return devPort_ >= 0 || VEMO_HAVE_IOPERM;
  initialized_ = true;
  devPort_ = open("/dev/port", O_RDWR | O_CLOEXEC);
  if (devPort_ >= 0) return true;
  reason_ = std::string("/dev/port: ") + std::strerror(errno);
  // True here means only that ioperm can be tried; whether a port is granted shows at the first
  // Permitted call.
  return VEMO_HAVE_IOPERM != 0;
}

std::string LinuxPortIo::Method() const {
  if (devPort_ >= 0) return "/dev/port";
  return VEMO_HAVE_IOPERM ? "ioperm" : "none (" + reason_ + ")";
}

bool LinuxPortIo::Permitted(uint16_t port) {
#if VEMO_HAVE_IOPERM
  const size_t block = port / 32;
  if (tlGranted.test(block)) return true;
  if (tlRefused.test(block)) return false;
  // Asks for the whole aligned block: port 0x378 is in block 27, so ports 0x360 to 0x37F are
  // granted together.
  if (ioperm(static_cast<unsigned long>(block * 32), 32, 1) == 0) {
    tlGranted.set(block);
    return true;
  }
  tlRefusal = std::string("ioperm: ") + std::strerror(errno) + "; " + reason_;
  tlRefused.set(block);
#else
  (void)port;
#endif
  return false;
}

bool LinuxPortIo::GetPortVal(uint16_t port, uint32_t* value, int size) {
  *value = 0;
  if (size != 1 || !initialized_) return false;
  if (devPort_ >= 0) {
    uint8_t b = 0;
    // The port number is the file offset. pread takes it with the call, so threads sharing the
    // descriptor do not disturb each other's position.
    if (pread(devPort_, &b, 1, port) != 1) return false;
    *value = b;
    return true;
  }
#if VEMO_HAVE_IOPERM
  if (!Permitted(port)) return false;
  *value = inb(port);
  return true;
#else
  return false;
#endif
}

bool LinuxPortIo::SetPortVal(uint16_t port, uint32_t value, int size) {
  if (size != 1 || !initialized_) return false;
  const uint8_t b = static_cast<uint8_t>(value);
  if (devPort_ >= 0) return pwrite(devPort_, &b, 1, port) == 1;
#if VEMO_HAVE_IOPERM
  if (!Permitted(port)) return false;
  outb(b, port);
  return true;
#else
  return false;
#endif
}

}  // namespace vemo::platform
