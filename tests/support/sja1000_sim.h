#pragma once
// Sja1000Sim: a simulated I/O-port CAN board with up to four SJA1000
// controllers in BasicCAN mode, one 32-port register block each from the
// board's base port. Tests drive the bus side (frames arriving, the end of a
// transmission) and check what the driver did to the registers.
//
// Modelled: the reset request (the control register's bit 0 follows a write
// after a set number of reads, or never: a dead board); acceptance code and
// mask, bus timing, output control, accessible only in reset mode (they read
// 0xFF in operating mode, writes are ignored); the 64-byte receive FIFO with
// its window at registers 20..29, "release receive buffer" and the data
// overrun bit with "clear data overrun"; the transmit buffer, writable only
// while the transmit-buffer-status bit is set, and "transmission request";
// the status bits RBS, DOS, TBS, TCS. Entering reset empties the FIFO,
// clears DOS and releases the transmit buffer. Ports outside the board read
// 0 and ignore writes. Every access is logged.
//
// Threads: all operations lock one mutex; drivers and tests may call from
// any thread.
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/port_io.h"

namespace vemo::platform {

class Sja1000Sim : public PortIo {
 public:
  static constexpr int kControllers = 4;
  static constexpr int kFifoBytes = 64;

  struct Frame {
    uint16_t id = 0;  // 11 bits
    bool rtr = false;
    uint8_t dlc = 0;  // as sent on the bus, 0..15
    uint8_t data[8] = {};
  };
  struct Access {
    bool write;
    uint16_t port;
    uint8_t value;
  };

  explicit Sja1000Sim(uint16_t base, int controllers = kControllers);

  bool Initialize() override { return true; }
  bool GetPortVal(uint16_t port, uint32_t* value, int size) override;
  bool SetPortVal(uint16_t port, uint32_t value, int size) override;

  // Reads of the control register a mode change takes before it shows
  // (0: at once); -1: the controller never changes mode.
  void SetModeChangeReads(int reads);
  // While held, a transmission request leaves the transmit buffer busy until
  // CompleteTransmit.
  void SetTransmitHold(int ctrl, bool hold);
  void CompleteTransmit(int ctrl);

  // A frame arriving from the bus. False when it was not taken: the
  // controller is in reset, the acceptance filter refused it, or the FIFO
  // was full (then the data overrun bit is set).
  bool Receive(int ctrl, const Frame& frame);
  // Frames the controller sent, in order; emptied by the call.
  std::vector<Frame> TakeTransmitted(int ctrl);

  // Register contents without the side effects or masking of a port read.
  uint8_t Peek(int ctrl, int offset);
  // The data-overrun flag of the status register (frames were lost).
  bool Overrun(int ctrl);
  bool InReset(int ctrl);
  int FifoFrames(int ctrl);
  std::vector<Access> Log();
  void ClearLog();

 private:
  struct Ctrl {
    uint8_t reg[32] = {};
    bool reset = true;      // effective mode (a controller powers up in reset)
    bool resetWanted = true;
    int pendingReads = 0;   // control reads until resetWanted takes effect
    uint8_t fifo[kFifoBytes] = {};
    int fifoStart = 0;      // first byte of the frame in the window
    int fifoUsed = 0;       // bytes held
    int fifoFrames = 0;
    bool overrun = false;
    bool txBusy = false;
    bool txHold = false;
    bool txComplete = true;
    Frame pendingTx;
  };

  Ctrl* Find(uint16_t port, int* offset);
  uint8_t Read(Ctrl& c, int offset);
  void Write(Ctrl& c, int ctrl, int offset, uint8_t value);
  void EnterReset(Ctrl& c);
  void Transmit(Ctrl& c, int ctrl);
  int FrameBytes(const Ctrl& c, int at) const;

  std::mutex mutex_;
  const uint16_t base_;
  const int count_;
  Ctrl ctrl_[kControllers];
  int modeChangeReads_ = 2;
  std::vector<Frame> sent_[kControllers];
  std::vector<Access> log_;
};

}  // namespace vemo::platform
