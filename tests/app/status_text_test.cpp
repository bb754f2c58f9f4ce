// The status bar's texts, without a window.
#include "app/status_text.h"

#include <gtest/gtest.h>

namespace {

using vemo::app::FormatCount;
using vemo::app::FormatCounters;
using vemo::app::FormatDataLog;
using vemo::app::FormatInterfaceCount;

TEST(StatusText, CountsInAFewCharacters) {
  const struct {
    uint64_t n;
    const char* text;
  } cases[] = {
      {0, "0  "},
      {999, "999  "},
      {1000, "1 K"},
      {1234, "1 K"},
      {999999, "999 K"},
      {1000000, "1 M"},
      {999999999, "999 M"},
      {1000000000, "1 G"},
      {4000000000u, "4 G"},
      {4294967296u, "4 G"},  // past 32 bits: no wrap to 0
      {5000000000u, "5 G"},
      {18446744073709551615u, "18446744073 G"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatCount(c.n), c.text) << c.n;
}

TEST(StatusText, CountersInTheirPlaces) {
  EXPECT_EQ(FormatCounters(1500, 0, 12, 3000000), "RX [ ok: 1 K, bad: 0  ], TX [ ok: 12  , bad: 3 M ]");
  EXPECT_EQ(FormatInterfaceCount(0), "Configured 0 interfaces");
  EXPECT_EQ(FormatInterfaceCount(100), "Configured 100 interfaces");
}

TEST(StatusText, DataLogWithWhatItLost) {
  EXPECT_EQ(FormatDataLog(true, 0), "Data log ENABLED");
  EXPECT_EQ(FormatDataLog(false, 0), "Data log disabled");
  EXPECT_EQ(FormatDataLog(true, 6482), "Data log ENABLED, lost: 6 K");
  EXPECT_EQ(FormatDataLog(true, 7), "Data log ENABLED, lost: 7  ");
  EXPECT_EQ(FormatDataLog(false, 2000000), "Data log disabled, lost: 2 M");  // the last run's, after switching off
  // Writing failed in the run (a full disk): no longer "ENABLED".
  EXPECT_EQ(FormatDataLog(true, 0, true), "Data log FAILED");
  EXPECT_EQ(FormatDataLog(true, 3000, true), "Data log FAILED, lost: 3 K");
  EXPECT_EQ(FormatDataLog(false, 0, true), "Data log disabled");
}

}  // namespace

namespace {

// A long settings path in a field that holds `width` characters: shortened
// in the middle of its folders, the file name whole.
TEST(StatusText, LongPathShortenedInTheMiddleKeepingTheFileName) {
  auto within = [](size_t width) { return [width](const wxString& t) { return t.length() <= width; }; };
  const wxString path = "/home/engineer/projects/motor bench/settings/bench run 7.xvmo";
  EXPECT_EQ(vemo::app::ShortenPath(path, within(100)), path);
  const wxString shown = vemo::app::ShortenPath(path, within(40));
  EXPECT_EQ(shown.length(), 40u) << shown;
  EXPECT_TRUE(shown.StartsWith("/home/eng")) << shown;
  EXPECT_TRUE(shown.EndsWith("/bench run 7.xvmo")) << shown;
  EXPECT_NE(shown.Find("..."), wxNOT_FOUND) << shown;
  // Nothing but the name fits: the name stays whole.
  EXPECT_EQ(vemo::app::ShortenPath(path, within(5)), ".../bench run 7.xvmo");
  EXPECT_EQ(vemo::app::ShortenPath("", within(0)), "");
}

}  // namespace
