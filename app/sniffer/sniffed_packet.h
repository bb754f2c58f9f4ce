#pragma once
// SniffedPacket: one packet as the sniffer captured it, shown by the packet
// grid. Created on the sniffer's consumer thread (NewSniffedPacket), handed
// to the GUI thread through the sniffer's ring, destroyed by the ring that
// holds it; the grid only reads it.
#include <wx/string.h>

#include <cstddef>
#include <cstdint>

struct SniffedPacket {
  const wxString* dirText = nullptr;  // SniffedRxText() or SniffedTxText(): shared, never freed
  wxString ifaceName;                 // the interface's display name ("Lo: " + name when looped back)
  uint64_t timestamp = 0;             // in the interface's time units
  uint32_t sequence = 0;              // capture number, 1 for the first packet after a clear
  int32_t len = 0;                    // bytes in payload; 0 when the copy could not be allocated
  uint8_t* payload = nullptr;         // the copy of the bytes, owned (see below)

  SniffedPacket() = default;
  SniffedPacket(const SniffedPacket&) = delete;
  SniffedPacket& operator=(const SniffedPacket&) = delete;

  // A packet is one malloc'd block: the record followed by room for
  // `payloadBytes` bytes, to which NewSniffedPacket points `payload`; so the
  // consumer thread allocates once per packet. `delete` frees the block.
  static void* operator new(size_t size, size_t payloadBytes) noexcept;
  static void operator delete(void* block) noexcept;
  static void operator delete(void* block, size_t payloadBytes) noexcept;  // a throwing constructor's
};

// The direction texts: "RX" (received, direction 0) and "TX" (sent and looped
// back, direction 1).
const wxString& SniffedRxText();
const wxString& SniffedTxText();

// A new packet holding a copy of the `len` bytes at `data` (stored with len 0
// when the room for them cannot be allocated). Direction 1 is "TX", any
// other "RX". Returns null only when the record itself cannot be allocated.
// Never throws.
SniffedPacket* NewSniffedPacket(const wxString& ifaceName, int direction, uint64_t timestamp, uint32_t sequence,
                                const uint8_t* data, int len);
