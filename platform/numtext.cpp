/*
 * Reads and writes numbers without consulting the user's locale. The integer readers scan
 * characters by hand, and the stricter ones build on ParseUnsignedPrefix: ParseDigits checks the
 * characters, then hands over to ParseUnsignedWhole, which calls it on the text after the blanks.
 * Doubles go through the C library with a shared "C" locale. A reader that returns false leaves
 * its output arguments untouched, so callers can preset defaults.
 */
#include "platform/numtext.h"

#include <cinttypes>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace vemo::platform {

namespace {
// The six characters isspace accepts in the "C" locale, compared directly so that neither the
// locale nor a negative char matters.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One "C" locale for every thread, created once and never freed.
locale_t CLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}
}  // namespace

bool ParseUnsignedPrefix(const std::string& text, uint64_t* value, size_t* end) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const size_t first = i;
  uint64_t v = 0;
  bool saturated = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    const uint64_t d = static_cast<uint64_t>(text[i] - '0');
    // Tests before multiplying, because the product would wrap unnoticed. With v at
    // 1844674407370955161 a further 5 still fits and gives UINT64_MAX, but a 6 saturates. The loop
    // goes on after that so that `end` lands behind the last digit.
    if (v > (UINT64_MAX - d) / 10) saturated = true;
    else v = v * 10 + d;
    ++i;
  }
  if (i == first) return false;
  // Saturation wins over the sign: a number too long for 64 bits gives UINT64_MAX even after a
  // minus.
  if (saturated) v = UINT64_MAX;
  else if (negative) v = 0 - v;
  *value = v;
  if (end) *end = i;
  return true;
}

bool ParseUnsignedWhole(const std::string& text, uint64_t max, uint64_t* value) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  // Demands a digit here because ParseUnsignedPrefix would accept a sign and turn "-1" into
  // 2^64-1.
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
  uint64_t v = 0;
  size_t end = 0;
  if (!ParseUnsignedPrefix(text.substr(i), &v, &end)) return false;
  // The index counts from the start of the substring; for "  42 " it is 2 and becomes 4 in the
  // full text.
  end += i;
  while (end < text.size() && IsBlank(text[end])) ++end;
  if (end != text.size() || v > max) return false;
  *value = v;
  return true;
}

bool ParseDigits(const std::string& text, uint64_t max, uint64_t* value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  return ParseUnsignedWhole(text, max, value);
}

bool ParseHexPrefix(const std::string& text, uint64_t* value, size_t* end) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  // The prefix is skipped only when a hex digit follows. "0xg" therefore reads as the number 0 and
  // ends at the x.
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      i + 2 < text.size() && HexDigit(text[i + 2]) >= 0)
    i += 2;
  const size_t first = i;
  uint64_t v = 0;
  bool saturated = false;
  while (i < text.size() && HexDigit(text[i]) >= 0) {
    // A set bit in the top four would be shifted out by the next digit. Leading zeros never
    // trigger this, however many there are.
    if (v >> 60) saturated = true;
    else v = (v << 4) | static_cast<uint64_t>(HexDigit(text[i]));
    ++i;
  }
  if (i == first) return false;
  *value = saturated ? UINT64_MAX : v;
  if (end) *end = i;
  return true;
}

bool ParseCInteger(const std::string& text, uint64_t max, uint64_t* value, bool* negative) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool minus = false;
  if (negative != nullptr && i < text.size() && (text[i] == '+' || text[i] == '-')) {
    minus = text[i] == '-';
    ++i;
  }
  uint64_t base = 10;
  if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      HexDigit(text[i + 2]) >= 0) {
    base = 16;
    i += 2;
  } else if (i < text.size() && text[i] == '0') {
    // The leading 0 is not skipped, so a lone "0" still has a digit to read. "017" gives 15, and
    // "08" fails because 8 is no octal digit.
    base = 8;
  }
  if (i >= text.size()) return false;
  uint64_t v = 0;
  for (; i < text.size(); ++i) {
    const int d = HexDigit(text[i]);
    if (d < 0 || static_cast<uint64_t>(d) >= base) return false;
    if (v > (max - static_cast<uint64_t>(d)) / base) return false;
    v = v * base + static_cast<uint64_t>(d);
  }
  *value = v;
  if (negative != nullptr) *negative = minus;
  return true;
}

bool ParseInt32Prefix(const std::string& text, int base, int32_t* value) {
  uint64_t v = 0;
  const bool ok = base == 16 ? ParseHexPrefix(text, &v) : ParseUnsignedPrefix(text, &v);
  // One limit rejects large numbers, saturated ones and "-1", which arrives here as 2^64-1.
  if (!ok || v > 0x7FFFFFFFull) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

bool ParseDoublePrefix(const std::string& text, double* value, size_t* end) {
  const char* s = text.c_str();
  char* stop = nullptr;
  const double v = strtod_l(s, &stop, CLocale());
  if (stop == s) return false;
  *value = v;
  if (end) *end = static_cast<size_t>(stop - s);
  return true;
}

std::string FormatHex64(uint64_t value) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%" PRIX64, value);
  return buf;
}

std::string FormatDoubleC(const char* fmt, double value) {
  // snprintf takes no locale argument, so the locale is switched for this thread alone and
  // restored below; setlocale would change it for the whole process.
  const locale_t old = uselocale(CLocale());
  // Room for "%f" of the largest double, which has 309 digits before the point; snprintf cuts off
  // longer output.
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, value);
  uselocale(old);
  return buf;
}

std::string FormatDouble(double value) { return FormatDoubleC("%.17g", value); }

}  // namespace vemo::platform
