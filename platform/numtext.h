#pragma once
// Locale-independent number reading and writing for settings files, config
// texts and dialogs. Nothing here looks at the user's locale: "1.5" is one and
// a half under every LC_NUMERIC.
#include <cstdint>
#include <string>

namespace vemo::platform {

// Reads an optional sign and the leading decimal digits of `text` (leading
// blanks skipped), the way C's strtoul does: a minus sign negates in unsigned
// 64-bit arithmetic, so "-1" gives 2^64-1 and its low 32 bits read as -1.
// Returns false when there is no digit; digits beyond 64 bits saturate.
// `end` (optional) receives the index after the last digit.
bool ParseUnsignedPrefix(const std::string& text, uint64_t* value, size_t* end = nullptr);

// Same, but the whole text (after optional leading and trailing blanks) must
// be the number, without sign, no larger than `max`.
bool ParseUnsignedWhole(const std::string& text, uint64_t max, uint64_t* value);

// Same, but strict: the text is decimal digits only (no blank, no sign).
bool ParseDigits(const std::string& text, uint64_t max, uint64_t* value);

// Reads an unsigned hexadecimal number with an optional "0x"/"0X" prefix
// from the start of `text` (leading blanks skipped). Values beyond 64 bits
// saturate. False when there is no hex digit.
bool ParseHexPrefix(const std::string& text, uint64_t* value, size_t* end = nullptr);

// Reads a whole integer written as C writes constants: "0x" followed by hex
// digits, a leading 0 for octal, else decimal (what strtoul reads with base
// 0). Leading blanks are skipped; anything after the digits fails, and so
// does a value above `max`. A sign is accepted only when `negative` is given
// (set to whether it was '-'); the value is then the magnitude.
bool ParseCInteger(const std::string& text, uint64_t max, uint64_t* value, bool* negative = nullptr);

// The leading number of `text` (leading blanks skipped, trailing text
// ignored) in base 10 or 16 (an optional "0x" for 16), as a non-negative
// 32-bit value. False, leaving *value, for no number or one above INT32_MAX.
bool ParseInt32Prefix(const std::string& text, int base, int32_t* value);

// Reads a double written with '.' as the decimal point ("1.5", "-2e3"), from
// the start of `text` regardless of the locale. False when no number starts
// there.
bool ParseDoublePrefix(const std::string& text, double* value, size_t* end = nullptr);

// "0x" followed by upper-case hex digits without leading zeros ("0x0" for 0).
std::string FormatHex64(uint64_t value);

// A text ("%.17g") that reads back as the same double, with '.' as the point.
std::string FormatDouble(double value);

// printf-style formatting of a double with '.' as the point ("%f", "%.3f",
// "%g"...), independent of the locale. `fmt` must hold exactly one double
// conversion.
std::string FormatDoubleC(const char* fmt, double value);

}  // namespace vemo::platform
