/*
 * Converts the parameter grid's cell texts into numbers and writes masked integer fields into a
 * byte buffer. The decimal readers share one parser that keeps both a saturated magnitude and a
 * wrapped value, and each reader chooses between clamping, rejecting and wrapping. Text that does
 * not parse as a whole gives 0.
 */
#include "app/commands/cmd_field.h"

#include <cstring>
#include <limits>
#include <string>

#include "platform/numtext.h"

namespace vemo::app {

const char* const PktTypeNames[kPktTypeCount] = {"U8",    "S8",    "U16BE", "S16BE", "U32BE",
                                                 "S32BE", "U16LE", "S16LE", "U32LE", "S32LE"};

namespace {

// Entry i belongs to PktTypeNames[i]; changing the order of one array alone would give a name
// another width or byte order.
constexpr PktType kTypeOfName[kPktTypeCount] = {PktType::kU8,    PktType::kS8,    PktType::kU16BE, PktType::kS16BE,
                                                PktType::kU32BE, PktType::kS32BE, PktType::kU16LE, PktType::kS16LE,
                                                PktType::kU32LE, PktType::kS32LE};

bool IsBigEndian(PktType t) {
  return t == PktType::kU16BE || t == PktType::kS16BE || t == PktType::kU32BE || t == PktType::kS32BE;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A whole decimal number: blanks, an optional sign, digits, blanks. Gives
// the sign, the magnitude saturated at UINT64_MAX, and the number modulo
// 2^64 (two's complement for a negative one).
struct Decimal {
  bool negative = false;
  uint64_t magnitude = 0;
  bool saturated = false;
  uint64_t wrapped = 0;
};

bool ReadDecimal(const wxString& text, Decimal* d) {
  const std::string s = text.ToStdString();
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    d->negative = s[i] == '-';
    ++i;
  }
  const size_t first = i;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    const uint64_t digit = static_cast<uint64_t>(s[i] - '0');
    // Tests for overflow before multiplying: at 1844674407370955161 a next digit of 5 still fits,
    // while 6 saturates.
    if (d->magnitude > (UINT64_MAX - digit) / 10) d->saturated = true;
    else if (!d->saturated) d->magnitude = d->magnitude * 10 + digit;
    d->wrapped = d->wrapped * 10 + digit;  // modulo 2^64 by unsigned arithmetic
  }
  if (i == first) return false;
  while (i < s.size() && IsBlank(s[i])) ++i;
  if (i != s.size()) return false;
  if (d->saturated) d->magnitude = UINT64_MAX;
  if (d->negative) d->wrapped = 0 - d->wrapped;
  return true;
}

// The number clamped to [lo, hi].
int64_t Clamped(const Decimal& d, int64_t lo, int64_t hi) {
  if (d.negative) {
    const uint64_t limit = static_cast<uint64_t>(-(lo + 1)) + 1;  // |lo| without overflow
    // Below the limit the magnitude fits int64_t, so the cast and the negation cannot overflow.
    return d.magnitude >= limit ? lo : -static_cast<int64_t>(d.magnitude);
  }
  return d.magnitude >= static_cast<uint64_t>(hi) ? hi : static_cast<int64_t>(d.magnitude);
}

}  // namespace

PktType PktTypeFromName(const wxString& name) {
  for (int i = 0; i < kPktTypeCount; ++i)
    if (name == PktTypeNames[i]) return kTypeOfName[i];
  return PktType::kNone;
}

int PktTypeWidth(PktType type) {
  switch (type) {
    case PktType::kNone: return 0;
    case PktType::kU8:
    case PktType::kS8: return 1;
    case PktType::kU16BE:
    case PktType::kS16BE:
    case PktType::kU16LE:
    case PktType::kS16LE: return 2;
    // Covers the 32-bit types; a new type of another width needs its own case.
    default: return 4;
  }
}

void WriteField(uint8_t* bytes, int offset, uint32_t value, PktType type, uint32_t mask) {
  const int width = PktTypeWidth(type);
  if (width == 0) return;
  uint8_t* p = bytes + offset;
  const bool big = IsBigEndian(type);
  uint32_t old = 0;
  // Byte i counts from the least significant end: the bytes 12 34 read as 0x1234 for U16BE and as
  // 0x3412 for U16LE.
  for (int i = 0; i < width; ++i) old |= static_cast<uint32_t>(p[big ? width - 1 - i : i]) << (8 * i);
  // Bits outside the mask keep the buffer's content: old 0x1234, value 0x00AB and mask 0x00FF give
  // 0x12AB. Value bits above the field's width are dropped when the bytes are written back.
  const uint32_t now = (old & ~mask) | (value & mask);
  for (int i = 0; i < width; ++i) p[big ? width - 1 - i : i] = static_cast<uint8_t>(now >> (8 * i));
}

void WriteField(uint8_t* bytes, int offset, uint32_t value, const wxString& type, uint32_t mask) {
  WriteField(bytes, offset, value, PktTypeFromName(type), mask);
}

int ReadCmdNumCell(const wxString& text) {
  Decimal d;
  if (!ReadDecimal(text, &d)) return 0;
  const int64_t v = Clamped(d, INT64_MIN, INT64_MAX);
  // A number too large for int becomes 0 instead of being clamped, and Build rejects 0 as a
  // command number.
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return 0;
  return static_cast<int>(v);
}

int64_t ReadOffsetCell(const wxString& text) {
  Decimal d;
  return ReadDecimal(text, &d) ? Clamped(d, INT64_MIN, INT64_MAX) : 0;
}

int32_t ReadRangeCell(const wxString& text) {
  Decimal d;
  return ReadDecimal(text, &d) ? static_cast<int32_t>(Clamped(d, INT32_MIN, INT32_MAX)) : 0;
}

unsigned ReadShiftCell(const wxString& text) {
  Decimal d;
  // Uses the wrapped value, so the shift is the number modulo 32: "33" gives 1 and "-1" gives 31.
  return ReadDecimal(text, &d) ? static_cast<unsigned>(d.wrapped & 31u) : 0;
}

uint32_t ReadMaskCell(const wxString& text) {
  const std::string s = text.ToStdString();
  uint64_t v = 0;
  size_t end = 0;
  if (!vemo::platform::ParseHexPrefix(s, &v, &end)) return 0;
  while (end < s.size() && IsBlank(s[end])) ++end;
  if (end != s.size()) return 0;
  // A value above 32 bits becomes the full mask instead of losing its high bits: 1FFFFFFFF gives
  // FFFFFFFF.
  return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
}

}  // namespace vemo::app
