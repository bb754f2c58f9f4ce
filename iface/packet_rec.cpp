/*
 * Manages the byte buffer behind a packet record: allocating, freeing, borrowing and handing it
 * over on a move. Old buffers go through FreeBuffer, which deletes only what the ownership flag
 * marks, so borrowed bytes survive. The allocating paths get the new block before releasing the
 * old one, so a failed allocation leaves the record intact.
 */
#include "iface/packet_rec.h"

#include <new>
#include <utility>

PacketRec::~PacketRec() { FreeBuffer(); }

PacketRec::PacketRec(const PacketRec& other) { CopyFrom(other); }

PacketRec& PacketRec::operator=(const PacketRec& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

PacketRec::PacketRec(PacketRec&& other) noexcept
    : len(other.len),
      capacity(other.capacity),
      data(other.data),
      timestamp(other.timestamp),
      direction(other.direction),
      ifaceIndex(other.ifaceIndex),
      tag(other.tag),
      flags(other.flags),
      dest(other.dest) {
  other.len = 0;
  other.capacity = 0;
  other.data = nullptr;
  other.flags &= ~FLAG_OWNS_BUFFER;
}

PacketRec& PacketRec::operator=(PacketRec&& other) noexcept {
  if (this != &other) {
    FreeBuffer();
    len = other.len;
    capacity = other.capacity;
    data = other.data;
    timestamp = other.timestamp;
    direction = other.direction;
    ifaceIndex = other.ifaceIndex;
    tag = other.tag;
    flags = other.flags;
    dest = other.dest;
    other.len = 0;
    other.capacity = 0;
    other.data = nullptr;
    other.flags &= ~FLAG_OWNS_BUFFER;
  }
  return *this;
}

// Leaves len alone, so each caller must set or clamp it before the bytes are read again.
void PacketRec::FreeBuffer() {
  if (OwnsBuffer()) delete[] data;
  data = nullptr;
  capacity = 0;
  flags &= ~FLAG_OWNS_BUFFER;
}

bool PacketRec::GrowFor(int32_t bytes) {
  uint8_t* grown = new (std::nothrow) uint8_t[static_cast<size_t>(bytes)];
  if (grown == nullptr) return false;
  FreeBuffer();
  data = grown;
  capacity = bytes;
  flags |= FLAG_OWNS_BUFFER;
  return true;
}

bool PacketRec::ResizeBuffer(int32_t bytes) {
  if (bytes < 0) bytes = 0;
  uint8_t* fresh = nullptr;
  if (bytes > 0) {
    fresh = new (std::nothrow) uint8_t[static_cast<size_t>(bytes)];
    if (fresh == nullptr) return false;
  }
  FreeBuffer();
  data = fresh;
  capacity = bytes;
  if (fresh != nullptr) flags |= FLAG_OWNS_BUFFER;
  // Shrinking a record with len 100 to 64 bytes gives len 64; growing keeps len, though the old
  // bytes are not carried over.
  if (len > bytes) len = bytes;
  return true;
}

void PacketRec::Borrow(const uint8_t* bytes, int32_t length) {
  FreeBuffer();
  data = const_cast<uint8_t*>(bytes);
  // A later CopyFrom of a non-empty packet finds -1 too small and allocates, so the const cast
  // away above is never written through there.
  capacity = BORROWED;
  len = length;
}
