/*
 * Decides LED states from packets and produces the texts an LED is drawn from. Start sizes two
 * parallel arrays, indexed like the variables, and OnPacket updates both entries of an LED
 * together. The pending mark merges changes: those accepted while it is set are stored and wait
 * for the notification already announced.
 */
#include "display/leds/led_states.h"

#include <cstdio>
#include <new>

#include "vars/variable.h"

namespace vemo::display {

bool LedStates::Start(int count) {
  Stop();
  try {
    lastChange_.assign(static_cast<size_t>(count > 0 ? count : 0), 0);
    states_.assign(static_cast<size_t>(count > 0 ? count : 0), 0);
  } catch (const std::bad_alloc&) {
    Stop();
    return false;
  }
  started_ = true;
  return true;
}

void LedStates::Stop() {
  started_ = false;
  // Swapping with an empty temporary releases the memory; clear() would keep the capacity.
  std::vector<uint64_t>().swap(lastChange_);
  std::vector<uint8_t>().swap(states_);
}

bool LedStates::OnPacket(const VarsArr& vars, const uint8_t* data, int len, uint64_t timestamp, int tag) {
  if (!started_ || len == 0) return false;
  bool accepted = false;
  const int n = vars.GetCount() < count() ? vars.GetCount() : count();
  for (int i = 0; i < n; ++i) {
    Variable* v = vars[i];
    if (v->id != tag || v->Extract(data, len) != 0) continue;
    const uint8_t state = v->value != 0 ? 1 : 0;
    const size_t k = static_cast<size_t>(i);
    // After a change at 1000000, one at 1100000 is refused and one at 1125000 accepted. A refused
    // change leaves the state as it was, so a later packet with the same value can still bring it
    // about. A timestamp that runs backwards wraps to a huge difference and passes.
    if (state != states_[k] && timestamp - lastChange_[k] >= kHoldOff) {
      lastChange_[k] = timestamp;
      states_[k] = state;
      accepted = true;
    }
  }
  if (!accepted || pending_) return false;
  pending_ = true;
  return true;
}

LedColours LedColourTexts(int32_t colour) {
  const unsigned r = (static_cast<uint32_t>(colour) >> 16) & 0xFFu;
  const unsigned g = (static_cast<uint32_t>(colour) >> 8) & 0xFFu;
  const unsigned b = static_cast<uint32_t>(colour) & 0xFFu;
  LedColours c{};
  std::snprintf(c.on, sizeof c.on, "%02x%02x%02x", r, g, b);
  // For 0xBB0000, red 187 becomes 46, giving "2e0000".
  std::snprintf(c.off, sizeof c.off, "%02x%02x%02x", r >> 2, g >> 2, b >> 2);
  return c;
}

std::vector<std::string> LedXpm(const char* rgb) {
  static const char* const kRows[17] = {
      "      -----      ", "    ---------    ", "   -----------   ", "  -----XXX----_  ",
      " ----XX**XXX-___ ", " ---X***XXXXX___ ", "----X**XXXXXX____", "---X**XXXXXXXX___",
      "---XXXXXXXXXXX___", "---XXXXXXXXXXX___", "----XXXXXXXXX____", " ---XXXXXXXXX___ ",
      " ---_XXXXXXX____ ", "  _____XXX_____  ", "   ___________   ", "    _________    ",
      "      _____      ",
  };
  char header[32];
  // The XPM header holds width, height, colour count and characters per pixel; five colour lines
  // and 17 rows must follow to match it.
  std::snprintf(header, sizeof header, "%d %d %d 1", 17, 17, 5);
  std::vector<std::string> lines{header, "  c None", "- c #C0C0C0", "_ c #F8F8F8", "* c #FFFFFF",
                                 std::string("X c #") + std::string(rgb).substr(0, 6)};
  lines.insert(lines.end(), kRows, kRows + 17);
  return lines;
}

}  // namespace vemo::display
