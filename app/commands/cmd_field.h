#pragma once
// The fields that command parameters patch into a command's bytes, and the
// reading of the parameter grid's number cells.
//
// Every cell of the command panel's grids is text. The number editors only
// let whole numbers in, but a hand-edited settings file can bring any text,
// so every reader here is total: it never overflows, never shifts by more
// than the width of its type, and says what a text that is not a number
// gives.
#include <wx/string.h>

#include <cstdint>

namespace vemo::app {

// Width and byte order of a patched field (the "Pkt type" column).
enum class PktType : uint8_t { kNone, kU8, kS8, kU16BE, kS16BE, kU32BE, kS32BE, kU16LE, kS16LE, kU32LE, kS32LE };

// The ten type names in the order of the column's choice list.
constexpr int kPktTypeCount = 10;
extern const char* const PktTypeNames[kPktTypeCount];

// The type a name stands for (exact, case-sensitive); kNone for any other
// text, which writes nothing.
PktType PktTypeFromName(const wxString& name);
// Bytes of the field: 1, 2 or 4; 0 for kNone.
int PktTypeWidth(PktType type);
// Bytes after the offset that the field also covers (width - 1; 0 for kNone).
inline int PktTypeExtraBytes(PktType type) { return type == PktType::kNone ? 0 : PktTypeWidth(type) - 1; }

// Patches one field at bytes + offset: the field is read in its byte order,
// new = (old & ~mask) | (value & mask) cut to the width, and written back in
// the same order. Bits outside the mask keep their value; mask bits beyond
// the width are ignored; signed and unsigned types write alike. The caller
// has checked that the field lies inside the buffer.
void WriteField(uint8_t* bytes, int offset, uint32_t value, PktType type, uint32_t mask);
void WriteField(uint8_t* bytes, int offset, uint32_t value, const wxString& type, uint32_t mask);

// Readers of the parameter grid's cells. Blanks around the number are
// allowed; a cell that is not a whole number reads as 0.
//
// "Cmd str #": a whole decimal number in the int range; 0 otherwise (also
// for numbers beyond the int range, which name no command).
int ReadCmdNumCell(const wxString& text);
// "Offset": a whole decimal number, saturated to the int64 range.
int64_t ReadOffsetCell(const wxString& text);
// "Range Max" / "Range Min": a whole decimal number, saturated to the int32
// range.
int32_t ReadRangeCell(const wxString& text);
// "Shift": the left shift, 0 to 31. The shift counts modulo 32 ("36" acts
// like 4, "-1" like 31), for numbers of any length.
unsigned ReadShiftCell(const wxString& text);
// "Val Mask": hexadecimal with an optional "0x"; values beyond 32 bits
// saturate to 0xffffffff.
uint32_t ReadMaskCell(const wxString& text);

// The value a parameter patches: its low 32 bits shifted left by `shift`
// (0 to 31) in 32-bit arithmetic.
inline uint32_t ShiftedValue(int64_t value, unsigned shift) {
  return static_cast<uint32_t>(static_cast<uint64_t>(value)) << (shift & 31u);
}

}  // namespace vemo::app
