/*
 * Port accesses are mapped to a controller and register offset, then handled by Read or Write,
 * which apply the side effects of the current mode. Receive plays the bus and fills a byte ring
 * that the driver reads through the register window and advances with the release command.
 * Transmit requests end up in sent_, at once or through CompleteTransmit when held. The private
 * helpers lock nothing themselves and rely on the calling public method holding mutex_.
 */
#include "tests/support/sja1000_sim.h"

#include <algorithm>
#include <cstring>

namespace vemo::platform {

namespace {
constexpr int kCtrl = 0, kCmd = 1, kStatus = 2, kAcr = 4, kBtr1 = 7, kOcr = 8, kTxId = 10, kTxLast = 19,
              kRxId = 20, kRxLast = 29, kClockDiv = 31;
constexpr uint8_t kCmdTransmit = 0x01, kCmdRelease = 0x04, kCmdClearOverrun = 0x08;
// Once the log holds this many entries, further accesses still take effect but go unrecorded until
// ClearLog.
constexpr size_t kMaxLog = 1 << 20;
}  // namespace

// The clamp keeps controller indexes within ctrl_ and sent_.
Sja1000Sim::Sja1000Sim(uint16_t base, int controllers)
    : base_(base), count_(std::clamp(controllers, 0, kControllers)) {}

void Sja1000Sim::SetModeChangeReads(int reads) {
  std::lock_guard<std::mutex> lock(mutex_);
  modeChangeReads_ = reads;
}

// Lifting the hold affects later requests only; a frame already pending stays busy until
// CompleteTransmit or a reset.
void Sja1000Sim::SetTransmitHold(int ctrl, bool hold) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (ctrl >= 0 && ctrl < count_) ctrl_[ctrl].txHold = hold;
}

void Sja1000Sim::CompleteTransmit(int ctrl) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (ctrl < 0 || ctrl >= count_) return;
  Ctrl& c = ctrl_[ctrl];
  if (!c.txBusy) return;
  sent_[ctrl].push_back(c.pendingTx);
  c.txBusy = false;
  c.txComplete = true;
}

// Sets offset only when a controller is found. With base 0x300, port 0x325 is 37 above it:
// controller 1, register 5.
Sja1000Sim::Ctrl* Sja1000Sim::Find(uint16_t port, int* offset) {
  if (port < base_) return nullptr;
  const int rel = port - base_;
  if (rel / 32 >= count_) return nullptr;
  *offset = rel % 32;
  return &ctrl_[rel / 32];
}

// The length comes from the frame's second byte, which may have wrapped to the start of the ring.
// A length code of 15 still means 8 data bytes, 10 in all; a remote frame takes 2.
int Sja1000Sim::FrameBytes(const Ctrl& c, int at) const {
  const uint8_t desc = c.fifo[(at + 1) % kFifoBytes];
  const bool rtr = (desc & 0x10) != 0;
  return 2 + (rtr ? 0 : std::min(desc & 0x0F, 8));
}

void Sja1000Sim::EnterReset(Ctrl& c) {
  // The FIFO memory keeps its old bytes; only the bookkeeping is cleared.
  c.fifoUsed = 0;
  // fifoStart may stay where it is: with no bytes held, the next frame is written there and read
  // from there.
  c.fifoFrames = 0;
  c.overrun = false;
  // A held frame is dropped here: CompleteTransmit does nothing once txBusy is false, so it never
  // reaches sent_.
  c.txBusy = false;
  c.txComplete = true;
}

uint8_t Sja1000Sim::Read(Ctrl& c, int offset) {
  if (offset == kCtrl) {
    // With a count of 2, the first read still shows the old mode and the second the new one. A
    // count of -1 fails the first test, so the mode never changes.
    if (c.pendingReads > 0 && --c.pendingReads == 0) {
      c.reset = c.resetWanted;
      if (c.reset) EnterReset(c);
    }
    return static_cast<uint8_t>((c.reg[kCtrl] & ~1u) | (c.reset ? 1u : 0u));
  }
  if (offset == kCmd) return 0xFF;
  if (offset == kStatus) {
    uint8_t s = 0;
    if (!c.reset && c.fifoFrames > 0) s |= 0x01;
    if (c.overrun) s |= 0x02;
    if (!c.txBusy) s |= 0x04;
    if (c.txComplete) s |= 0x08;
    if (c.txBusy) s |= 0x20;
    return s;
  }
  if (offset >= kAcr && offset <= kOcr) return c.reset ? c.reg[offset] : 0xFF;
  if (offset >= kTxId && offset <= kTxLast) return c.reset ? 0xFF : c.reg[offset];
  if (offset >= kRxId && offset <= kRxLast) {
    if (c.reset) return 0xFF;
    // The window is relative to fifoStart, so a release brings the next frame to register 20.
    // Offsets past the frame's end show whatever the ring holds there.
    return c.fifo[(c.fifoStart + offset - kRxId) % kFifoBytes];
  }
  return c.reg[offset];
}

void Sja1000Sim::Transmit(Ctrl& c, int ctrl) {
  Frame f;
  // The identifier's upper eight bits fill the first byte, its lower three the top of the second:
  // 0x24 and 0x60 give 0x120 | 3 = 0x123.
  f.id = static_cast<uint16_t>((c.reg[kTxId] << 3) | (c.reg[kTxId + 1] >> 5));
  f.rtr = (c.reg[kTxId + 1] & 0x10) != 0;
  f.dlc = c.reg[kTxId + 1] & 0x0F;
  if (!f.rtr) std::memcpy(f.data, &c.reg[kTxId + 2], static_cast<size_t>(std::min<int>(f.dlc, 8)));
  c.pendingTx = f;
  c.txBusy = true;
  c.txComplete = false;
  if (!c.txHold) {
    sent_[ctrl].push_back(f);
    c.txBusy = false;
    c.txComplete = true;
  }
}

void Sja1000Sim::Write(Ctrl& c, int ctrl, int offset, uint8_t value) {
  if (offset == kCtrl) {
    c.reg[kCtrl] = value;
    const bool want = (value & 1) != 0;
    c.resetWanted = want;
    // Writing the mode already in effect cancels a change still counting down.
    if (want == c.reset) {
      c.pendingReads = 0;
    } else if (modeChangeReads_ == 0) {
      c.reset = want;
      c.pendingReads = 0;
      if (want) EnterReset(c);
    } else {
      // Repeating the request before it takes effect restarts the count.
      c.pendingReads = modeChangeReads_;  // -1: never
    }
    return;
  }
  if (offset == kCmd) {
    if (c.reset) return;
    // One command byte may combine several bits, so each is tested separately. The length must be
    // read before fifoStart moves off the frame.
    if ((value & kCmdRelease) != 0 && c.fifoFrames > 0) {
      const int n = FrameBytes(c, c.fifoStart);
      c.fifoStart = (c.fifoStart + n) % kFifoBytes;
      c.fifoUsed -= n;
      --c.fifoFrames;
    }
    if ((value & kCmdClearOverrun) != 0) c.overrun = false;
    if ((value & kCmdTransmit) != 0 && !c.txBusy) Transmit(c, ctrl);
    return;
  }
  if (offset >= kAcr && offset <= kOcr) {
    if (c.reset) c.reg[offset] = value;
    return;
  }
  if (offset >= kTxId && offset <= kTxLast) {
    // A busy transmit buffer drops what is written to it.
    if (!c.reset && !c.txBusy) c.reg[offset] = value;
    return;
  }
  if (offset == kClockDiv || offset == 9 /* test */ || offset == 30) c.reg[offset] = value;
}

bool Sja1000Sim::GetPortVal(uint16_t port, uint32_t* value, int size) {
  std::lock_guard<std::mutex> lock(mutex_);
  int offset = 0;
  // Accesses wider or narrower than one byte are treated like ports outside the board, but still
  // logged.
  Ctrl* c = size == 1 ? Find(port, &offset) : nullptr;
  const uint8_t v = c != nullptr ? Read(*c, offset) : 0;
  *value = v;
  if (log_.size() < kMaxLog) log_.push_back({false, port, v});
  return c != nullptr;
}

bool Sja1000Sim::SetPortVal(uint16_t port, uint32_t value, int size) {
  std::lock_guard<std::mutex> lock(mutex_);
  int offset = 0;
  Ctrl* c = size == 1 ? Find(port, &offset) : nullptr;
  // The pointer difference recovers the controller's index, which Transmit needs to pick the list
  // in sent_.
  if (c != nullptr) Write(*c, static_cast<int>(c - ctrl_), offset, static_cast<uint8_t>(value));
  if (log_.size() < kMaxLog) log_.push_back({true, port, static_cast<uint8_t>(value)});
  return c != nullptr;
}

bool Sja1000Sim::Receive(int ctrl, const Frame& frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (ctrl < 0 || ctrl >= count_) return false;
  Ctrl& c = ctrl_[ctrl];
  if (c.reset) return false;
  const uint8_t acr = c.reg[kAcr], amr = c.reg[kAcr + 1];
  // A set mask bit means "don't care". Only the upper eight identifier bits are compared: code
  // 0x24 with mask 0 accepts 0x120 to 0x127.
  if ((((frame.id >> 3) ^ acr) & ~amr & 0xFF) != 0) return false;
  const int dataBytes = frame.rtr ? 0 : std::min<int>(frame.dlc, 8);
  const int need = 2 + dataBytes;
  // A frame is stored whole or not at all. Six 10-byte frames use 60 bytes; a seventh would need
  // 70, so it is lost and the held ones stay intact.
  if (c.fifoUsed + need > kFifoBytes) {
    c.overrun = true;
    return false;
  }
  int at = (c.fifoStart + c.fifoUsed) % kFifoBytes;
  auto put = [&](uint8_t b) {
    c.fifo[at] = b;
    at = (at + 1) % kFifoBytes;
  };
  put(static_cast<uint8_t>(frame.id >> 3));
  put(static_cast<uint8_t>(((frame.id & 7) << 5) | (frame.rtr ? 0x10 : 0) | (frame.dlc & 0x0F)));
  for (int i = 0; i < dataBytes; ++i) put(frame.data[i]);
  c.fifoUsed += need;
  ++c.fifoFrames;
  return true;
}

std::vector<Sja1000Sim::Frame> Sja1000Sim::TakeTransmitted(int ctrl) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Frame> out;
  if (ctrl >= 0 && ctrl < count_) out.swap(sent_[ctrl]);
  return out;
}

uint8_t Sja1000Sim::Peek(int ctrl, int offset) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (ctrl < 0 || ctrl >= count_ || offset < 0 || offset >= 32) return 0;
  // For the control register this is the last value written, so bit 0 shows the requested mode;
  // InReset tells the effective one.
  return ctrl_[ctrl].reg[offset];
}

bool Sja1000Sim::Overrun(int ctrl) {
  std::lock_guard<std::mutex> lock(mutex_);
  return ctrl >= 0 && ctrl < count_ && ctrl_[ctrl].overrun;
}

bool Sja1000Sim::InReset(int ctrl) {
  std::lock_guard<std::mutex> lock(mutex_);
  return ctrl >= 0 && ctrl < count_ && ctrl_[ctrl].reset;
}

int Sja1000Sim::FifoFrames(int ctrl) {
  std::lock_guard<std::mutex> lock(mutex_);
  return ctrl >= 0 && ctrl < count_ ? ctrl_[ctrl].fifoFrames : 0;
}

std::vector<Sja1000Sim::Access> Sja1000Sim::Log() {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

void Sja1000Sim::ClearLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.clear();
}

}  // namespace vemo::platform
