/*
 * Pins down how text becomes numbers and numbers become text. Prefix parsers take what they can
 * from the front and ignore the rest, while whole-text parsers refuse any leftover. The tests
 * share no variables, but the locale test changes the process-wide numeric locale and has to put
 * it back before it ends.
 */
#include "platform/numtext.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <clocale>

#include "platform/udp_socket.h"

namespace {

using namespace vemo::platform;

// As with strtoul, a minus sign wraps the value, so -1 gives UINT64_MAX, and a number too large
// for 64 bits saturates there and still succeeds.
TEST(NumText, UnsignedPrefixLikeStrtoul) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t value;
  } cases[] = {
      {"42", true, 42},      {"  7x", true, 7},         {"-1", true, UINT64_MAX},
      {"+5", true, 5},       {"", false, 0},            {"x1", false, 0},
      {"-", false, 0},       {"99999999999999999999", true, UINT64_MAX},
  };
  for (const Case& c : cases) {
    uint64_t v = 0;
    EXPECT_EQ(ParseUnsignedPrefix(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

// The limit is inclusive: 255 passes, 256 does not. A sign is refused here, not wrapped.
TEST(NumText, WholeNumbers) {
  uint64_t v = 0;
  EXPECT_TRUE(ParseUnsignedWhole("255", 255, &v));
  EXPECT_FALSE(ParseUnsignedWhole("256", 255, &v));
  EXPECT_FALSE(ParseUnsignedWhole("12a", 1000, &v));
  EXPECT_FALSE(ParseUnsignedWhole("-1", 1000, &v));
  EXPECT_FALSE(ParseUnsignedWhole("", 1000, &v));
}

TEST(NumText, HexWithAndWithoutPrefix) {
  uint64_t v = 0;
  EXPECT_TRUE(ParseHexPrefix("0xFFFFFFFFFFFFFFFF", &v));
  EXPECT_EQ(v, UINT64_MAX);
  EXPECT_TRUE(ParseHexPrefix("ab", &v));
  EXPECT_EQ(v, 0xABu);
  EXPECT_TRUE(ParseHexPrefix("0x", &v));  // "0" followed by junk
  EXPECT_EQ(v, 0u);
  EXPECT_FALSE(ParseHexPrefix("zz", &v));
  EXPECT_EQ(FormatHex64(0), "0x0");
  EXPECT_EQ(FormatHex64(0xABCDEFull), "0xABCDEF");
}

// The prefix picks the base as in C: 015 is 1*8 + 5 = 13, and 08 fails because 8 is no octal
// digit. Leading blanks pass, trailing ones do not.
TEST(NumText, CIntegerConstants) {
  struct Case {
    const char* text;
    uint64_t max;
    bool ok;
    uint64_t value;
  } cases[] = {
      {"13", 255, true, 13},   {"0x0d", 255, true, 13}, {"015", 255, true, 13}, {"  0", 255, true, 0},
      {"0x", 255, false, 0},   {"08", 255, false, 0},   {"256", 255, false, 0}, {"12 ", 255, false, 0},
      {"", 255, false, 0},     {"-1", 255, false, 0},   {"0xFFFFFFFFFFFFFFFF", UINT64_MAX, true, UINT64_MAX},
  };
  for (const Case& c : cases) {
    uint64_t v = 0;
    EXPECT_EQ(ParseCInteger(c.text, c.max, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  uint64_t v = 0;
  bool negative = false;
  // With a place for the sign, a minus is accepted and the magnitude is returned apart from it.
  ASSERT_TRUE(ParseCInteger("-0x10", UINT64_MAX, &v, &negative));
  EXPECT_TRUE(negative);
  EXPECT_EQ(v, 16u);
  int32_t i = 7;
  EXPECT_TRUE(ParseInt32Prefix("0x1ff ->", 16, &i));
  EXPECT_EQ(i, 0x1ff);
  // One more than INT32_MAX is refused, and i keeps the value of the previous parse.
  EXPECT_FALSE(ParseInt32Prefix("2147483648", 10, &i));
  EXPECT_EQ(i, 0x1ff);
}

TEST(NumText, DoublesIgnoreTheLocale) {
  // A locale whose decimal point is ',' must not change what files say.
  const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  double d = 0;
  // A parser that followed a comma locale would stop at the point and return 1.
  EXPECT_TRUE(ParseDoublePrefix("1.5", &d));
  EXPECT_DOUBLE_EQ(d, 1.5);
  EXPECT_EQ(FormatDoubleC("%.3f", 2.25), "2.250");
  EXPECT_EQ(FormatDouble(0.1), "0.10000000000000001");
  // Restored before the skip below, which returns from the test.
  std::setlocale(LC_NUMERIC, "C");
  if (!german) GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine: checked under C only";
}

TEST(ParseIPv4, DottedDecimalOnly) {
  uint32_t a = 0;
  EXPECT_TRUE(ParseIPv4("127.0.0.1", &a));
  EXPECT_TRUE(ParseIPv4("010.0.0.1", &a));
  // The result is in network byte order, hence htonl.
  EXPECT_EQ(a, htonl(0x0A000001u));  // decimal ten, not octal eight
  const char* bad[] = {"256.0.0.1", "1.2.3", "1.2.3.4.5", " 1.2.3.4", "1..2.3", "a.b.c.d", ""};
  for (const char* b : bad) EXPECT_FALSE(ParseIPv4(b, &a)) << b;
}

}  // namespace
