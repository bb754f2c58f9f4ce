#pragma once
// The LED panel's decisions, without any window: which LED is on, the
// per-LED hold-off between two accepted changes, and the one pending
// "LEDs changed" notification; also the LED image and its colour texts.
//
// Not thread-safe by itself: the LED panel calls every member under its LED
// mutex (OnPacket from its consumer thread, the rest from the GUI thread).
#include <cstdint>
#include <string>
#include <vector>

class VarsArr;

namespace vemo::display {

class LedStates {
 public:
  // Timestamp units (microseconds for most interfaces) between two accepted
  // changes of one LED.
  static constexpr uint64_t kHoldOff = 125000;

  // A run begins: `count` LEDs, all off, last change at 0. False (and left
  // stopped) when the arrays cannot be allocated.
  bool Start(int count);
  // The run ends: arrays freed. A notification still queued finds the
  // states stopped.
  void Stop();
  bool started() const { return started_; }
  bool pending() const { return pending_; }
  int count() const { return static_cast<int>(states_.size()); }
  // The state decided for LED i (0 off, 1 on).
  uint8_t state(int i) const { return states_[static_cast<size_t>(i)]; }

  // One packet (consumer thread): every LED whose variable has the packet's
  // tag and extracts from it takes the state value != 0, when that differs
  // from its state and at least kHoldOff has passed since its last accepted
  // change (unsigned difference); a refused change is dropped. Returns true
  // when a change was accepted and no notification was pending: the caller
  // then posts one (it is now pending). Nothing happens while stopped or for
  // an empty packet.
  bool OnPacket(const VarsArr& vars, const uint8_t* data, int len, uint64_t timestamp, int tag);

  // The notification arrived (GUI thread): for each of the first `count`
  // LEDs whose decided state differs from the state it shows (`shown(i)`, a
  // bool reference), sets that state and calls show(i, on); clears the
  // pending mark. While stopped only the mark is cleared. Returns the number
  // of LEDs switched.
  template <typename Shown, typename Show>
  int ShowChanges(int count, Shown&& shown, Show&& show) {
    int switched = 0;
    if (started_) {
      const int n = count < this->count() ? count : this->count();
      for (int i = 0; i < n; ++i) {
        const bool on = states_[static_cast<size_t>(i)] != 0;
        bool& current = shown(i);
        if (on == current) continue;
        current = on;
        show(i, on);
        ++switched;
      }
    }
    pending_ = false;
    return switched;
  }

 private:
  bool started_ = false;
  bool pending_ = false;
  std::vector<uint64_t> lastChange_;
  std::vector<uint8_t> states_;
};

// Colour texts of an LED for a variable colour 0xRRGGBB: the on colour is
// the colour itself, the off colour each channel divided by 4; six lower-case
// hexadecimal digits each ("0a0b0c" and "020203" for channels 10, 11, 12).
struct LedColours {
  char on[7];
  char off[7];
};
LedColours LedColourTexts(int32_t colour);

// The 23 lines of the 17 x 17 LED image (XPM) whose lit part has the colour
// `rgb` (six hexadecimal digits).
std::vector<std::string> LedXpm(const char* rgb);

}  // namespace vemo::display
