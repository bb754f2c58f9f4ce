#include "iface/serial/serial_framer.h"

#include <cstring>

int SerialFramer::CutByContent() const {
  if (rules_.endCharEnable) {
    const void* hit = std::memchr(rxBuf_, rules_.endChar, static_cast<size_t>(rxLen_));
    if (hit != nullptr) return static_cast<int>(static_cast<const uint8_t*>(hit) - rxBuf_) + 1;
  }
  if (rules_.lenEnable) {
    const bool u8 = rules_.lenType == 0;
    // 64-bit arithmetic: an offset near 2^32 from a settings file must not
    // wrap round into the buffer.
    const uint64_t fieldEnd = static_cast<uint64_t>(rules_.lenOffs) + (u8 ? 1 : 2);
    if (static_cast<uint64_t>(rxLen_) >= fieldEnd) {
      const uint8_t* f = rxBuf_ + rules_.lenOffs;
      uint32_t len;
      if (u8) len = f[0];
      else if (rules_.lenType == 2) len = static_cast<uint32_t>(f[0]) << 8 | f[1];
      else len = static_cast<uint32_t>(f[1]) << 8 | f[0];
      if (len > 0 && len <= static_cast<uint32_t>(rxLen_)) return static_cast<int>(len);
    }
  }
  return 0;
}

int SerialFramer::Deliver(PacketRec* rec, int size, uint64_t now) {
  if (rec->capacity < size && !rec->ResizeBuffer(kBufSize)) return -1;
  std::memcpy(rec->data, rxBuf_, static_cast<size_t>(size));
  rec->len = size;
  rec->timestamp = now;
  rxLen_ -= size;
  if (rxLen_ > 0) std::memmove(rxBuf_, rxBuf_ + size, static_cast<size_t>(rxLen_));
  return 0;
}

int SerialFramer::IdleWait(uint64_t now) const {
  // Wait a little for the line instead of spinning, but no longer than until
  // the silence rule could cut the held bytes.
  if (!rules_.timeoutEnable || rxLen_ == 0) return kIdleWaitMs;
  const uint64_t due = lastRxUs_ + (static_cast<uint64_t>(rules_.timeoutMs) + 1) * 1000;
  const uint64_t left = due > now ? (due - now + 999) / 1000 : 0;
  return static_cast<int>(std::min<uint64_t>(left, static_cast<uint64_t>(kIdleWaitMs)));
}
