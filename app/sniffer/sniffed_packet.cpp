/*
 * Places each packet and its bytes in one malloc block, the bytes directly behind the object, so a
 * single free releases both.
 */
#include "app/sniffer/sniffed_packet.h"

#include <cstdlib>
#include <cstring>
#include <new>

// Because this is noexcept, a null from malloc makes the new expression yield null without running
// the constructor; the null checks in NewSniffedPacket depend on that.
void* SniffedPacket::operator new(size_t size, size_t payloadBytes) noexcept {
  return std::malloc(size + payloadBytes);
}

void SniffedPacket::operator delete(void* block) noexcept { std::free(block); }

void SniffedPacket::operator delete(void* block, size_t) noexcept { std::free(block); }

const wxString& SniffedRxText() {
  static const wxString rx("RX");
  return rx;
}

const wxString& SniffedTxText() {
  static const wxString tx("TX");
  return tx;
}

SniffedPacket* NewSniffedPacket(const wxString& ifaceName, int direction, uint64_t timestamp, uint32_t sequence,
                                const uint8_t* data, int len) {
  size_t room = len > 0 && data != nullptr ? static_cast<size_t>(len) : 0;
  SniffedPacket* p = new (room) SniffedPacket;
  if (p == nullptr && room > 0) {
    room = 0;  // no room for the bytes: the packet is kept with len 0
    p = new (room) SniffedPacket;
  }
  if (p == nullptr) return nullptr;
  try {
    p->ifaceName = ifaceName;
  } catch (const std::bad_alloc&) {
    delete p;
    return nullptr;
  }
  p->dirText = direction == 1 ? &SniffedTxText() : &SniffedRxText();
  p->timestamp = timestamp;
  p->sequence = sequence;
  // room is 0 here if the first allocation failed, so nothing is copied past the smaller block.
  // The bytes need no alignment and can start right at p + 1.
  if (room > 0) {
    p->payload = reinterpret_cast<uint8_t*>(p + 1);
    std::memcpy(p->payload, data, room);
    p->len = len;
  }
  return p;
}
