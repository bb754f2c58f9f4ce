#pragma once
// A serial port on a Linux tty, with the behaviour the serial drivers expect
// of a COM port: opened by name for exclusive use, raw 8-bit line, any bit
// rate, and reads and writes bounded by per-call time-outs.
//
// Thread contract: one thread may be inside Read (or WaitReadable) while
// another is inside Write; a second writer waits for the first, so packets
// never interleave on the line. Close may be called from any thread at any
// time: it wakes every blocked Read, Write and WaitReadable at once (they
// return -1), waits until they have left and only then releases the
// descriptor, so no call ever touches a descriptor number that was closed
// and reused. Open, SetLine, SetTimeouts and LastError belong to the thread
// that starts and stops the port.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wakeup.h"

namespace vemo::platform {

// Line settings. Codes as the settings texts number them.
struct SerialLine {
  uint32_t baud = 9600;
  int dataBits = 8;      // 5 to 8
  int parity = 0;        // 0 none, 1 odd, 2 even
  int stopBits = 0;      // 0 one, 1 one and a half, 2 two
  // true: hardware (RTS/CTS) output flow control is switched off; false: it
  // stays as the port had it.
  bool clearHwFlow = false;
};

// Time-outs of one Read or Write call, in milliseconds.
//  - Read returns when all bytes asked for arrived, when `readTotalMultiplier`
//    x bytes asked + `readTotalConstant` have passed since the call began
//    (both 0: no total limit), or when `readInterval` passed after a byte
//    without the next (0: no interval limit; the interval clock starts with
//    the first byte).
//  - readInterval kNoWait with both read totals 0: Read returns at once with
//    the bytes already received, possibly none.
//  - Write gives up after `writeTotalMultiplier` x bytes + `writeTotalConstant`
//    (both 0: never) and returns the count written so far.
struct SerialTimeouts {
  static constexpr uint32_t kNoWait = 0xFFFFFFFFu;
  uint32_t readInterval = kNoWait;
  uint32_t readTotalMultiplier = 0;
  uint32_t readTotalConstant = 0;
  uint32_t writeTotalMultiplier = 0;
  uint32_t writeTotalConstant = 0;
};

class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens the tty `name` for reading and writing, without becoming its
  // controlling terminal, for exclusive use (TIOCEXCL and an flock, so a
  // second opener fails even with privileges), and puts it in raw mode
  // (no echo, no line editing, no CR/NL translation, no XON/XOFF, CLOCAL and
  // CREAD), keeping the port's bit rate and hardware flow control. A name
  // without '/' is looked up in /dev. Only terminal devices are opened: a
  // file or a device of another kind (told by sysfs before opening) and the
  // aliases /dev/tty, /dev/console and /dev/ptmx are refused. A port already
  // open here is closed first. Returns 0, or -1 with nothing left open
  // (LastError says why).
  int Open(const std::string& name);
  bool IsOpen();

  // Sets bit rate, data bits, parity and stop bits. Rates without a
  // standard constant are set as custom rates. Refused (-1, the line left
  // unchanged): a rate of 0, data bits outside 5..8, a parity or stop-bit
  // code outside 0..2, one and a half stop bits (Linux has none), and a rate
  // the port does not keep (read back more than 2% off).
  int SetLine(const SerialLine& line);
  void SetTimeouts(const SerialTimeouts& t);

  // Reads up to `n` bytes within the time-outs. Returns the count (0 when
  // none came in time), or -1 when the port is closed or being closed, the
  // line has hung up or the system reports an error.
  int Read(uint8_t* buf, int n);
  // Writes `n` bytes within the write time-out. Returns the count written
  // (less than n when the time-out struck), or -1 as for Read and while
  // writes are cancelled.
  int Write(const uint8_t* data, int n);
  // While `cancelled`, a Write in progress returns -1 at once and every new
  // one fails without touching the line (a sender that must stop now, on a
  // line that takes no data). Any thread; Open does not change it.
  void SetWritesCancelled(bool cancelled);
  // Waits up to `timeout_ms` for received bytes. 1 readable, 0 time-out,
  // -1 closed or failed.
  int WaitReadable(int timeout_ms);
  // Whether the line has gone since it was opened: it hung up (the other end
  // of a pseudo-terminal closed) or the device went away (EIO, ENXIO,
  // ENODEV). Every Read and Write then fails; GoneReason() says why.
  bool LineGone() const { return gone_.load(); }
  std::string GoneReason();
  // Waits up to `timeout_ms` for nothing but Close: the wait of a reader
  // whose line has gone. False when Close came.
  bool WaitUnlessClosed(int timeout_ms);
  // Discards received and not yet read bytes (rx) and/or bytes not yet sent
  // (tx). 0 or -1.
  int Purge(bool rx, bool tx);

  // Releases the port; wakes blocked calls first (see the thread contract).
  // Harmless when nothing is open; a second call waits for the first.
  void Close();

  const std::string& LastError() const { return lastError_; }

 private:
  int Enter();  // the descriptor, counted as in use; -1 when closed or closing
  void Leave();
  int Fail(const std::string& what);
  void MarkGone(const char* why);

  std::mutex m_;
  std::condition_variable idle_;
  int fd_ = -1;
  int users_ = 0;
  bool closing_ = false;
  Wakeup wakeup_;
  Wakeup writeCancel_;  // raised while writes are cancelled
  std::mutex writeMutex_;
  SerialTimeouts timeouts_;  // guarded by m_
  std::string lastError_;
  std::atomic<bool> gone_{false};
  std::string goneReason_;  // guarded by m_
};

// Why `name` cannot be opened as a serial port, by the checks Open makes
// before it opens anything (a name without '/' is looked up in /dev; the
// device must exist and be a terminal device, not /dev/tty, /dev/console or
// /dev/ptmx): "no device given", "<path>: No such file or directory",
// "<path>: not a serial port"; empty when it passes them. A pseudo-terminal
// (/dev/pts/N) passes.
std::string SerialDeviceProblem(const std::string& name);

// The serial ports the system has: every entry of `sysfsRoot` (by default
// /sys/class/tty) backed by a device, except UART slots that the kernel
// reserves without hardware (type 0) and the ttys the kernel's console runs
// on (named in `sysfsRoot`/console/active), as `devDir` + "/" + entry name,
// sorted by name with numbers in numeric order (ttyS2 before ttyS10). A root
// that cannot be read gives an empty list.
std::vector<std::string> ListSerialPorts(const std::string& sysfsRoot = "/sys/class/tty",
                                         const std::string& devDir = "/dev");

// Where ListSerialPorts() looks when called without arguments by the
// settings dialogs; tests point it at a folder of their own. Empty texts
// restore the system's folders.
void SetSerialPortListRoot(const std::string& sysfsRoot, const std::string& devDir);
std::vector<std::string> ListSystemSerialPorts();

}  // namespace vemo::platform
