#pragma once
// Line discipline settings of a tty through the kernel's termios2 calls,
// which take any bit rate. Kept apart from <termios.h>, whose definitions
// clash with the kernel's.
#include <cstdint>
#include <string>

namespace vemo::platform {

struct SerialLine;

// What a tty is set to, as read back from the kernel.
struct TtyState {
  uint32_t ispeed = 0;
  uint32_t ospeed = 0;
  int dataBits = 0;
  bool parityEnable = false;
  bool parityOdd = false;
  bool twoStopBits = false;
  bool hwFlow = false;      // RTS/CTS
  bool softFlow = false;    // XON/XOFF in either direction
  bool clocal = false;
  bool cread = false;
  bool raw = false;         // no echo, no line editing, no signals, no output or CR/NL processing
};

// Raw mode keeping bit rate, character size, parity, stop bits and RTS/CTS.
int TtyMakeRaw(int fd, std::string* error);
// Bit rate, character size, parity, stop bits (and RTS/CTS off when asked);
// validation as SerialPort::SetLine describes it.
int TtyApplyLine(int fd, const SerialLine& line, std::string* error);
int TtyReadState(int fd, TtyState* state);
// Discards pending input and/or output.
int TtyFlush(int fd, bool rx, bool tx);
// Refuses (on) or allows (off) further opens of the tty.
int TtySetExclusive(int fd, bool on);

}  // namespace vemo::platform
