// The program's locale: numbers read and written with a decimal point
// whatever the user's locale, text in UTF-8.
#include "app/app_locale.h"

#include <gtest/gtest.h>
#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Printed(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

TEST(AppLocale, DecimalPointWhateverTheUsersLocale) {
  // A user whose locale writes "1,50" (scripts/install-deps.sh makes it).
  const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  if (german) {
    EXPECT_EQ(Printed(1.5), "1,50");
  }

  const std::string taken = vemo::app::SetProgramLocale();
  EXPECT_NE(taken, "C") << "no English or C UTF-8 locale on this system";
  EXPECT_EQ(Printed(1.5), "1.50");
  EXPECT_DOUBLE_EQ(std::strtod("2.25", nullptr), 2.25);
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_STREQ(nl_langinfo(CODESET), "UTF-8");
  EXPECT_EQ(std::string(std::setlocale(LC_CTYPE, nullptr)), taken);
  std::setlocale(LC_ALL, "C");
}

}  // namespace
