// The layout file: what each file text gives, and what the writer writes
// reads back.
#include "app/settings/layout_ini.h"

#include <gtest/gtest.h>

namespace {

using vemo::app::FormatLayoutIni;
using vemo::app::LayoutIni;
using vemo::app::ParseLayoutIni;

TEST(LayoutIni, WhatEachFileGives) {
  struct Case {
    const char* text;
    bool limitsRead, enabled;
    int32_t max, min;
    bool sizeRead;
    int w, h, layouts;
  } cases[] = {
      {"", false, false, 1, 0, false, 0, 0, 0},                        // no file
      {"e\n10\n-5\n1000 900\nA\nB\nC", true, true, 10, -5, true, 1000, 900, 3},
      {"e\n5\n5\n1000 900", true, false, 5, 5, true, 1000, 900, 0},    // max not above min
      {"d\n950 820", true, false, 1, 0, true, 950, 820, 0},            // limits off, size only
      {"e\n7\n", false, false, 7, 0, false, 0, 0, 0},                  // second limit missing
      {"e\n99999999999\n0\n1000 900", false, false, 1, 0, false, 0, 0, 0},  // beyond 32 bits
      {"d\n1000", true, false, 1, 0, false, 0, 0, 0},                  // height missing
      {"d\n100 100\nA", true, false, 1, 0, true, 100, 100, 1},         // below the minimum: the window clamps
      {"d\n1000000 900\nA", true, false, 1, 0, false, 0, 0, 0},        // absurd: not taken
      {"d\n0 900", true, false, 1, 0, false, 0, 0, 0},
      {"x 1000 900\nA\nB", true, false, 1, 0, true, 1000, 900, 2},     // unknown letter: limits off
      {"e  3 \t 1 1000 900  \nA", true, true, 3, 1, true, 1000, 900, 1},
  };
  for (const Case& c : cases) {
    const LayoutIni ini = ParseLayoutIni(c.text);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ini.limitsRead, c.limitsRead);
    EXPECT_EQ(ini.limitsEnabled, c.enabled);
    EXPECT_EQ(ini.limitMax, c.max);
    EXPECT_EQ(ini.limitMin, c.min);
    EXPECT_EQ(ini.sizeRead, c.sizeRead);
    if (c.sizeRead) {
      EXPECT_EQ(ini.width, c.w);
      EXPECT_EQ(ini.height, c.h);
    }
    EXPECT_EQ(ini.layoutCount, c.layouts);
  }
}

TEST(LayoutIni, EachLayoutLineBelongsToItsPage) {
  const LayoutIni ini = ParseLayoutIni("d\n920 800\nlayout2|g\n\nlayout2|c");
  ASSERT_EQ(ini.layoutCount, 3);
  EXPECT_EQ(ini.layouts[0], "layout2|g");
  EXPECT_EQ(ini.layouts[1], "");  // the LED panel loads nothing
  EXPECT_EQ(ini.layouts[2], "layout2|c");
}

TEST(LayoutIni, WrittenFileReadsBack) {
  const std::string g = "layout2|name=VarTimeGraph;caption=;state=1|dock_size(5,0,0)=22|";
  const std::string text = FormatLayoutIni(-20, -300, true, 1024, 768, g, "layout2|led", "layout2|cmd");
  EXPECT_EQ(text, "e\n-20\n-300\n1024 768\n" + g + "\nlayout2|led\nlayout2|cmd");
  const LayoutIni ini = ParseLayoutIni(text);
  EXPECT_TRUE(ini.limitsEnabled);
  EXPECT_EQ(ini.limitMax, -20);
  EXPECT_EQ(ini.limitMin, -300);
  EXPECT_EQ(ini.width, 1024);
  EXPECT_EQ(ini.height, 768);
  ASSERT_EQ(ini.layoutCount, 3);
  EXPECT_EQ(ini.layouts[0], g);
  EXPECT_EQ(ini.layouts[2], "layout2|cmd");

  // Limits off: "d" and no values.
  EXPECT_EQ(FormatLayoutIni(5, 5, false, 920, 800, "a", "b", "c"), "d\n920 800\na\nb\nc");
}

}  // namespace
