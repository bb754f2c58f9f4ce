#pragma once
// PacketRec: one packet on its way from a device to the displays, or from a
// sender back to the clients that asked for loop-back.
//
// A record either owns its buffer (FLAG_OWNS_BUFFER), borrows one
// (capacity == -1: never written, never freed) or has none (capacity 0).
// Ownership belongs to the record's buffer, not to the packet: copying a
// packet into a record grows the record's own buffer when needed and never
// changes whether the record owns it.
#include <cstdint>
#include <cstring>

class IfaceClient;

struct PacketRec {
  static constexpr uint32_t FLAG_TRIGGER = 1u;       // set by a filter with trg_onpass
  static constexpr uint32_t FLAG_OWNS_BUFFER = 2u;   // the record frees `data`
  static constexpr int32_t BORROWED = -1;            // `capacity` of a borrowed buffer

  int32_t len = 0;             // valid bytes in data
  int32_t capacity = 0;        // size of the buffer at data; BORROWED for a borrowed one
  uint8_t* data = nullptr;
  uint64_t timestamp = 0;      // ticks of the interface's own clock
  int32_t direction = 0;       // 0 received ("direct"), 1 sent and looped back
  int32_t ifaceIndex = 0;      // position of the interface in the multiplexer
  int32_t tag = 0;             // routing tag set by a passing filter
  uint32_t flags = 0;
  IfaceClient* dest = nullptr; // client the packet was last queued for; not owned

  PacketRec() = default;
  ~PacketRec();
  // Copies are deep: the new record owns a copy of the bytes.
  PacketRec(const PacketRec& other);
  PacketRec& operator=(const PacketRec& other);
  PacketRec(PacketRec&& other) noexcept;
  PacketRec& operator=(PacketRec&& other) noexcept;

  // Copies packet `src` into this record: grows (never shrinks) this record's
  // buffer when it is smaller than src.len, then copies the bytes, len,
  // timestamp, direction, ifaceIndex, tag, dest and the trigger mark.
  // A borrowed buffer is replaced by an owned one rather than written into.
  // Returns false, leaving the record unchanged, when allocation fails.
  // (Inline: every ring push and pop copies a packet.)
  bool CopyFrom(const PacketRec& src) {
    if (src.len > 0) {
      // A borrowed buffer (capacity -1) is smaller than any packet: it is
      // replaced by an owned one, never written into.
      if (capacity < src.len && !GrowFor(src.len)) return false;
      CopyBytes(data, src.data, static_cast<size_t>(src.len));
    }
    len = src.len < 0 ? 0 : src.len;
    timestamp = src.timestamp;
    direction = src.direction;
    ifaceIndex = src.ifaceIndex;
    tag = src.tag;
    dest = src.dest;
    flags = (flags & ~FLAG_TRIGGER) | (src.flags & FLAG_TRIGGER);
    return true;
  }

  // Gives the record an owned buffer of exactly `bytes` bytes, freeing an
  // owned old one; len becomes min(len, bytes). False on allocation failure
  // (the record keeps its old buffer).
  bool ResizeBuffer(int32_t bytes);

  // Points the record at `bytes` it does not own (the loop-back record of a
  // send). Frees an owned buffer first.
  void Borrow(const uint8_t* bytes, int32_t length);

  bool OwnsBuffer() const { return (flags & FLAG_OWNS_BUFFER) != 0; }

  // memcpy for packet bytes: the short packets of field buses (up to 64
  // bytes) are copied with a few fixed-size moves instead of a library call.
  static void CopyBytes(uint8_t* to, const uint8_t* from, size_t n) {
    if (n > 64) {
      std::memcpy(to, from, n);
    } else if (n >= 32) {
      std::memcpy(to, from, 32);
      std::memcpy(to + n - 32, from + n - 32, 32);
    } else if (n >= 16) {
      std::memcpy(to, from, 16);
      std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(to, from, 4);
      std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
      for (size_t i = 0; i < n; ++i) to[i] = from[i];
    }
  }

 private:
  void FreeBuffer();
  // Replaces the buffer by an owned one of `bytes` bytes (contents not kept).
  bool GrowFor(int32_t bytes);
};
