// How the layout file applies: what takes effect for what the file held,
// and where the frame and floating panes land on the screen.
#include "app/settings/layout_apply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace vemo::app;

// Records the changes in order.
class RecordingTarget : public LayoutTarget {
 public:
  void SetWindowLimits(int32_t max, int32_t min, bool enabled) override {
    calls.push_back("limits " + std::to_string(max) + " " + std::to_string(min) + (enabled ? " on" : " off"));
  }
  void ApplyLimitsToGraph() override { calls.push_back("graph limits"); }
  void SetFrameSize(int w, int h) override { calls.push_back("size " + std::to_string(w) + "x" + std::to_string(h)); }
  void LoadLayout(int page, const std::string& layout) override {
    calls.push_back("layout " + std::to_string(page) + " " + layout);
  }
  std::string Joined() const {
    std::string s;
    for (const std::string& c : calls) s += (s.empty() ? "" : " | ") + c;
    return s;
  }
  std::vector<std::string> calls;
};

TEST(LayoutApply, WhatTakesEffectForWhatTheFileHeld) {
  const struct {
    const char* file;
    const char* calls;
  } cases[] = {
      {"", "limits 1 0 off"},  // no file: the window's own defaults only
      {"e\n100\n-20\n1000 900\nG\nL\nC", "limits 100 -20 on | graph limits | size 1000x900 | layout 0 G | "
                                          "layout 1 L | layout 2 C"},
      {"e\n5\n5\n1000 900", "limits 5 5 off | graph limits | size 1000x900"},  // max not above min
      {"e\n7\n", "limits 7 0 off"},                                            // min missing: nothing applied
      {"d\n950 820", "limits 1 0 off | graph limits | size 950x820"},
      {"d\n950", "limits 1 0 off | graph limits"},
      {"d\n950 820\n\nL", "limits 1 0 off | graph limits | size 950x820 | layout 1 L"},  // empty line: nothing
      {"d\n99999 820\nG", "limits 1 0 off | graph limits"},  // an absurd size counts as missing
  };
  for (const auto& c : cases) {
    RecordingTarget t;
    ApplyLayoutIni(ParseLayoutIni(c.file), &t);
    EXPECT_EQ(t.Joined(), c.calls) << c.file;
  }
}

TEST(LayoutApply, TheFrameStaysOnTheWorkArea) {
  const LayoutRect area{0, 30, 1280, 994};  // a panel at the top of the screen
  const struct {
    LayoutRect now;
    int w, h;
    LayoutRect placed;
  } cases[] = {
      {{10, 40, 920, 800}, 1000, 900, {10, 40, 1000, 900}},     // fits where it is
      {{10, 40, 920, 800}, 800, 600, {10, 40, 920, 800}},       // never below the minimum
      {{10, 40, 920, 800}, 32767, 32767, {0, 30, 1280, 994}},   // never larger than the area
      {{900, 500, 920, 800}, 1000, 900, {280, 124, 1000, 900}},  // moved back onto the area
      {{-500, -400, 920, 800}, 920, 800, {0, 30, 920, 800}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlaceFrame(c.now, c.w, c.h, 920, 800, area), c.placed) << c.w << "x" << c.h;
  }
  // A screen smaller than the minimum: the minimum wins, the corner stays on it.
  EXPECT_EQ(PlaceFrame({50, 50, 920, 800}, 2000, 2000, 920, 800, {0, 0, 800, 600}), (LayoutRect{0, 0, 920, 800}));
  // An unknown area changes only the size.
  EXPECT_EQ(PlaceFrame({5, 6, 920, 800}, 1000, 900, 920, 800, {}), (LayoutRect{5, 6, 1000, 900}));
}

TEST(LayoutApply, AFloatingPaneIsKeptInsideTheArea) {
  const LayoutRect area{0, 0, 1280, 1024};
  const struct {
    LayoutRect in, out;
  } cases[] = {
      {{100, 100, 300, 200}, {100, 100, 300, 200}},
      {{5000, -300, 300, 200}, {980, 0, 300, 200}},
      {{-50, 900, 300, 200}, {0, 824, 300, 200}},
      {{10, 10, 4000, 3000}, {0, 0, 1280, 1024}},
  };
  for (const auto& c : cases) EXPECT_EQ(KeepInside(c.in, area), c.out) << c.in.x << "," << c.in.y;
  EXPECT_EQ(KeepInside({5000, 5000, 10, 10}, {}), (LayoutRect{5000, 5000, 10, 10}));
}

}  // namespace
