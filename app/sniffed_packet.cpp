/*
 * Builds captured packets whose bytes live in a malloc block of their own, which the destructor
 * gives back with free.
 */
#include "app/sniffed_packet.h"

#include <cstdlib>
#include <cstring>
#include <new>

SniffedPacket::~SniffedPacket() { std::free(payload); }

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
  SniffedPacket* p = nullptr;
  try {
    p = new SniffedPacket;
    p->ifaceName = ifaceName;
  } catch (const std::bad_alloc&) {
    delete p;
    return nullptr;
  }
  p->dirText = direction == 1 ? &SniffedTxText() : &SniffedRxText();
  p->timestamp = timestamp;
  p->sequence = sequence;
  // If malloc refuses the bytes, the packet is still returned, with payload and len as
  // construction left them; callers must go by the packet's len, not the length they passed in.
  if (len > 0 && data != nullptr) {
    p->payload = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(len)));
    if (p->payload != nullptr) {
      std::memcpy(p->payload, data, static_cast<size_t>(len));
      p->len = len;
    }
  }
  return p;
}
