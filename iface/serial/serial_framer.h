#pragma once
// SerialFramer: cuts the byte stream of a serial line into packets, the way
// the generic serial driver does, without the port itself. Received bytes
// gather in a 512-byte buffer; up to three rules cut a packet from its start:
//   1. end character: the packet ends with the first byte equal to it;
//   2. length field: a U8, LE16 or BE16 number at a fixed offset gives the
//      length of the whole packet counted from the oldest held byte;
//   3. silence time-out: when no byte came for longer than the time-out,
//      everything held is one packet.
// At most one packet leaves per Next(); a buffer that fills without any rule
// cutting a packet is dropped (a failed read).
//
// Threads: one thread (the interface's reader) owns the framer.
#include <algorithm>
#include <cstdint>

#include "iface/iface.h"
#include "iface/packet_rec.h"

struct FramingRules {
  bool endCharEnable = false;
  uint8_t endChar = 0;
  bool lenEnable = false;
  uint32_t lenOffs = 0;
  uint8_t lenType = 0;  // 0 U8, 1 LE16, 2 BE16
  bool timeoutEnable = false;
  int32_t timeoutMs = 0;
};

class SerialFramer {
 public:
  static constexpr int kBufSize = 512;
  static constexpr int kMaxReadChunk = 32;  // bytes asked of the line per Next
  static constexpr int kIdleWaitMs = 10;    // longest wait Next asks for after finding nothing

  void SetRules(const FramingRules& rules) { rules_ = rules; }
  const FramingRules& Rules() const { return rules_; }
  // Forgets the bytes held (they belong to no packet of the next run).
  void Reset() { rxLen_ = 0; }
  // Bytes held that no rule has cut yet.
  int Buffered() const { return rxLen_; }

  // One read of the driver. `read(buf, n)` reads up to n bytes from the line
  // without waiting: the count (0 when none were there) or -1 on failure;
  // `now()` gives the time in microseconds. Returns 0 with one packet in
  // `rec` (length, bytes, timestamp: the time of this call), IFACE_NO_DATA
  // when no packet is complete, -1 when the read failed or a full buffer
  // held no packet (its bytes are dropped). With IFACE_NO_DATA, *waitMs is
  // how long the caller may wait for the line before the next call (0: call
  // again at once), so an idle line costs no CPU and the silence rule still
  // cuts on time.
  template <class ReadFn, class NowFn>
  int Next(ReadFn&& read, NowFn&& now, PacketRec* rec, int* waitMs);

 private:
  // Length of the packet that the end-character or length-field rule cuts
  // from the held bytes; 0 when neither does.
  int CutByContent() const;
  int Deliver(PacketRec* rec, int size, uint64_t now);
  int IdleWait(uint64_t now) const;

  FramingRules rules_;
  int rxLen_ = 0;
  uint8_t rxBuf_[kBufSize] = {};
  uint64_t lastRxUs_ = 0;
};

template <class ReadFn, class NowFn>
int SerialFramer::Next(ReadFn&& read, NowFn&& now, PacketRec* rec, int* waitMs) {
  *waitMs = 0;
  // A packet already complete in the buffer leaves before anything is read,
  // so a burst of short packets never fills the buffer and gets dropped.
  int size = CutByContent();
  if (size > 0) return Deliver(rec, size, now());

  if (rxLen_ == kBufSize) {  // no rule found a packet in a full buffer
    rxLen_ = 0;
    return -1;
  }
  const int want = std::min(kMaxReadChunk, kBufSize - rxLen_);
  const int got = read(rxBuf_ + rxLen_, want);
  if (got < 0 || got > want) return -1;
  const uint64_t t = now();
  if (got > 0) {
    lastRxUs_ = t;
    rxLen_ += got;
    size = CutByContent();
  }
  if (size == 0 && rules_.timeoutEnable && rxLen_ > 0 &&
      (t - lastRxUs_) / 1000 > static_cast<uint64_t>(rules_.timeoutMs))
    size = rxLen_;
  if (size > 0) return Deliver(rec, size, t);
  if (got == 0) *waitMs = IdleWait(t);
  return IFACE_NO_DATA;
}
