// The about box's nine lines and the build stamp.
#include "app/about_text.h"

#include <gtest/gtest.h>
#include <wx/regex.h>
#include <wx/tokenzr.h>

#include <vector>

namespace {

using vemo::app::AboutText;
using vemo::app::BuildStamp;

// The split takes '\0' as its escape character in place of the default backslash, so a backslash
// in the text cannot join two lines. Empty lines count among the nine.
TEST(AboutText, NineLines) {
  const wxArrayString lines = wxSplit(AboutText(), '\n', '\0');
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "VEMO ");
  EXPECT_TRUE(lines[1].StartsWith("("));
  EXPECT_TRUE(lines[2].EndsWith(")"));
  EXPECT_EQ(lines[3], "PC application");
  EXPECT_EQ(lines[4], "");
  EXPECT_FALSE(lines[5].empty());
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(lines[7], "V. 02 - Windows 64bit");
  // One or two digits are allowed for the day, with a single space before it.
  EXPECT_TRUE(wxRegEx("^[A-Z][a-z][a-z] [0-9]{1,2} [0-9]{4} - [0-9]{2}:[0-9]{2}:[0-9]{2}$").Matches(lines[8]))
      << lines[8];
}

TEST(AboutText, BuildStamp) {
  // __DATE__ pads a one-digit day with a space; the stamp drops the extra one.
  EXPECT_EQ(BuildStamp("Mar  5 2024", "09:04:00"), "Mar 5 2024 - 09:04:00");
  EXPECT_EQ(BuildStamp("Dec 17 2025", "23:59:59"), "Dec 17 2025 - 23:59:59");
}

}  // namespace
