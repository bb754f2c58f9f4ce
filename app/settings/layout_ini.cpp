#include "app/settings/layout_ini.h"

#include <cstdint>

namespace vemo::app {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A decimal number after optional white space (line ends included) and an
// optional sign, as "%ld" reads it, that must fit in 32 signed bits.
bool ReadNumber(const std::string& t, size_t* pos, int64_t* out) {
  size_t i = *pos;
  while (i < t.size() && IsSpace(t[i])) ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  if (i >= t.size() || t[i] < '0' || t[i] > '9') return false;
  int64_t v = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    v = v * 10 + (t[i] - '0');
    if (v > (int64_t{1} << 31)) return false;
  }
  v = negative ? -v : v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *out = v;
  *pos = i;
  return true;
}

// One line: the bytes up to a "\n" (not kept) or the end; false at the end
// when no byte is left.
bool ReadLine(const std::string& t, size_t* pos, std::string* line) {
  if (*pos >= t.size()) return false;
  const size_t end = t.find('\n', *pos);
  const size_t stop = end == std::string::npos ? t.size() : end;
  line->assign(t, *pos, stop - *pos);
  *pos = end == std::string::npos ? t.size() : end + 1;
  return true;
}

}  // namespace

LayoutIni ParseLayoutIni(const std::string& text) {
  LayoutIni ini;
  if (text.empty()) return ini;
  size_t pos = 1;
  if (text[0] == 'e') {
    int64_t max = 0, min = 0;
    if (!ReadNumber(text, &pos, &max)) return ini;
    ini.limitMax = static_cast<int32_t>(max);
    if (!ReadNumber(text, &pos, &min)) return ini;
    ini.limitMin = static_cast<int32_t>(min);
    ini.limitsEnabled = ini.limitMin < ini.limitMax;
  }
  ini.limitsRead = true;

  int64_t w = 0, h = 0;
  if (!ReadNumber(text, &pos, &w) || !ReadNumber(text, &pos, &h)) return ini;
  if (w <= 0 || h <= 0 || w > kLayoutMaxSide || h > kLayoutMaxSide) return ini;
  ini.sizeRead = true;
  ini.width = static_cast<int>(w);
  ini.height = static_cast<int>(h);

  // Blanks, then the one line end before the first layout. Further line ends
  // are not skipped: an empty layout line belongs to its page (which then
  // loads nothing) instead of handing the next page's layout to it.
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r')) ++pos;
  if (pos < text.size() && text[pos] == '\n') ++pos;
  while (ini.layoutCount < 3 && ReadLine(text, &pos, &ini.layouts[ini.layoutCount])) ++ini.layoutCount;
  return ini;
}

std::string FormatLayoutIni(int32_t limitMax, int32_t limitMin, bool limitsEnabled, int width, int height,
                            const std::string& graphLayout, const std::string& ledLayout,
                            const std::string& cmdLayout) {
  std::string out;
  if (limitsEnabled) {
    out = "e\n" + std::to_string(limitMax) + "\n" + std::to_string(limitMin) + "\n";
  } else {
    out = "d\n";
  }
  out += std::to_string(width) + " " + std::to_string(height);
  for (const std::string* layout : {&graphLayout, &ledLayout, &cmdLayout}) out += "\n" + *layout;
  return out;
}

}  // namespace vemo::app
