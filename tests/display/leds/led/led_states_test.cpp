// The LED panel's decisions without a window: the hold-off between two
// accepted changes of one LED, one pending notification for any number of
// changes, and the LED colours.
#include "display/leds/led_states.h"

#include <gtest/gtest.h>

#include <vector>

#include "vars/variable.h"

namespace {

using vemo::display::LedColourTexts;
using vemo::display::LedStates;
using vemo::display::LedXpm;

constexpr uint64_t kHold = LedStates::kHoldOff;

// Variables read as one byte at position `pos` (U8, or S8 for signed).
struct Vars {
  explicit Vars(int n, const char* type = "U8") : v(static_cast<size_t>(n)) {
    for (int i = 0; i < n; ++i) {
      v[static_cast<size_t>(i)].id = 10 + i;
      v[static_cast<size_t>(i)].pos = i;
      v[static_cast<size_t>(i)].SetType(type);
      list.Add(&v[static_cast<size_t>(i)]);
    }
  }
  std::vector<Variable> v;
  VarsArr list;
};

TEST(LedStates, HoldOffBetweenAcceptedChanges) {
  Vars vars(1);
  LedStates s;
  ASSERT_TRUE(s.Start(1));
  const struct {
    uint64_t ts;
    uint8_t byte;
    int state;  // after the packet
    bool post;
  } steps[] = {
      {100000, 1, 0, false},     // first change: last change counts as 0, too early
      {124999, 1, 0, false},     // still too early
      {125000, 1, 1, true},      // exactly the hold-off: accepted, notification posted
      {125001, 1, 1, false},     // no change
      {200000, 0, 1, false},     // 75 000 after the change: dropped, not retried
      {249999, 0, 1, false},
      {250000, 0, 0, false},     // accepted; a notification is still pending
      {250001, 7, 0, false},     // any non-zero is on, but too early
      {260000, 0, 0, false},     // no change at all
  };
  for (const auto& step : steps) {
    const uint8_t packet[1] = {step.byte};
    EXPECT_EQ(s.OnPacket(vars.list, packet, 1, step.ts, 10), step.post) << step.ts;
    EXPECT_EQ(s.state(0), step.state) << step.ts;
  }
}

TEST(LedStates, PacketsThatChangeNothing) {
  Vars vars(2, "S8");  // LED 0 reads byte 0, LED 1 byte 1
  LedStates s;
  const uint8_t on[2] = {0xFF, 0xFF};  // -1: on
  EXPECT_FALSE(s.OnPacket(vars.list, on, 2, kHold, 10)) << "stopped";
  ASSERT_TRUE(s.Start(2));
  EXPECT_FALSE(s.OnPacket(vars.list, on, 0, kHold, 10)) << "empty packet";
  EXPECT_FALSE(s.OnPacket(vars.list, on, 1, kHold, 11)) << "too short for LED 1";
  EXPECT_EQ(s.state(1), 0);
  EXPECT_FALSE(s.OnPacket(vars.list, on, 2, kHold, 99)) << "no LED has this tag";
  EXPECT_TRUE(s.OnPacket(vars.list, on, 2, kHold, 11));
  EXPECT_EQ(s.state(0), 0);
  EXPECT_EQ(s.state(1), 1);
}

TEST(LedStates, OneNotificationForABurstThenOnlyChangedLedsSwitch) {
  Vars vars(3);
  LedStates s;
  ASSERT_TRUE(s.Start(3));
  int posts = 0;
  // LEDs 0 and 2 go on and off many times; LED 1 never changes.
  for (int k = 1; k <= 20; ++k) {
    const uint8_t packet[3] = {static_cast<uint8_t>(k % 2), 0, static_cast<uint8_t>(k % 2)};
    posts += s.OnPacket(vars.list, packet, 3, k * kHold, 10);
    posts += s.OnPacket(vars.list, packet, 3, k * kHold, 12);
  }
  EXPECT_EQ(posts, 1);
  EXPECT_TRUE(s.pending());

  bool shown[3] = {false, true, false};  // LED 1 shows a stale "on"
  std::vector<std::pair<int, bool>> switched;
  auto shownOf = [&](int i) -> bool& { return shown[i]; };
  auto show = [&](int i, bool on) { switched.emplace_back(i, on); };
  // Latest decisions: k = 20 is even, so 0 and 2 are off; LED 1 is off.
  EXPECT_EQ(s.ShowChanges(3, shownOf, show), 1);
  EXPECT_EQ(switched, (std::vector<std::pair<int, bool>>{{1, false}}));
  EXPECT_FALSE(s.pending());
  EXPECT_EQ(s.ShowChanges(3, shownOf, show), 0);

  const uint8_t packet[3] = {1, 1, 1};
  EXPECT_TRUE(s.OnPacket(vars.list, packet, 3, 30 * kHold, 11));
  EXPECT_EQ(s.ShowChanges(3, shownOf, show), 1);
  EXPECT_TRUE(shown[1]);
}

TEST(LedStates, StopDiscardsAQueuedNotificationAndTheNextRunPostsAgain) {
  Vars vars(1);
  LedStates s;
  ASSERT_TRUE(s.Start(1));
  const uint8_t on[1] = {1};
  ASSERT_TRUE(s.OnPacket(vars.list, on, 1, kHold, 10));
  s.Stop();
  bool shown = false;
  int calls = 0;
  EXPECT_EQ(s.ShowChanges(1, [&](int) -> bool& { return shown; }, [&](int, bool) { ++calls; }), 0);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(s.pending());
  // A new run starts from "off, last change 0".
  ASSERT_TRUE(s.Start(1));
  EXPECT_EQ(s.state(0), 0);
  EXPECT_FALSE(s.OnPacket(vars.list, on, 1, kHold - 1, 10));
  EXPECT_TRUE(s.OnPacket(vars.list, on, 1, kHold, 10));
}

TEST(LedColours, OnIsTheColourOffIsAQuarter) {
  const struct {
    int32_t colour;
    const char* on;
    const char* off;
  } cases[] = {
      {0x0A0B0C, "0a0b0c", "020203"},
      {0xFF0000, "ff0000", "3f0000"},
      {0xFFFFFF, "ffffff", "3f3f3f"},
      {0x000000, "000000", "000000"},
      {static_cast<int32_t>(0xFF123456u), "123456", "040d15"},  // bits above 24 ignored
  };
  for (const auto& c : cases) {
    const auto t = LedColourTexts(c.colour);
    EXPECT_STREQ(t.on, c.on) << std::hex << c.colour;
    EXPECT_STREQ(t.off, c.off) << std::hex << c.colour;
  }
}

TEST(LedColours, ImageLines) {
  const std::vector<std::string> xpm = LedXpm("3f0000");
  ASSERT_EQ(xpm.size(), 23u);
  EXPECT_EQ(xpm[0], "17 17 5 1");
  EXPECT_EQ(xpm[1], "  c None");
  EXPECT_EQ(xpm[5], "X c #3f0000");
  for (size_t i = 6; i < 23; ++i) EXPECT_EQ(xpm[i].size(), 17u) << i;
  EXPECT_EQ(xpm[6], "      -----      ");
  EXPECT_EQ(xpm[14], "---XXXXXXXXXXX___");
  EXPECT_EQ(xpm[22], "      _____      ");
}

}  // namespace
