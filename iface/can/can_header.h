#pragma once
// The 4-byte header that starts every CAN packet, little-endian: the
// identifier in the low bits, bit 30 a remote request, bit 31 a 29-bit
// identifier. The data bytes follow it.
#include <cstdint>

constexpr uint32_t kCanHeaderRemote = 0x40000000u;
constexpr uint32_t kCanHeader29Bit = 0x80000000u;

inline void PutCanHeader(uint8_t* p, uint32_t header) {
  p[0] = static_cast<uint8_t>(header);
  p[1] = static_cast<uint8_t>(header >> 8);
  p[2] = static_cast<uint8_t>(header >> 16);
  p[3] = static_cast<uint8_t>(header >> 24);
}

inline uint32_t GetCanHeader(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
