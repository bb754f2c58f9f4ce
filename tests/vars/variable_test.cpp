/*
 * These tests check how a Variable turns packet bytes into numbers and how a VarsArr keeps an
 * ordered list of variables it doesn't own. Extraction is driven by a table: type, position, mask
 * and formula go in, and the return code, the raw integer, the double x and the formula's integer
 * result are compared. Further tests cover what a failed extraction leaves behind, values set
 * straight from float bits, the setters and the type tables. The list tests use variables on the
 * stack, so a list that deleted its entries would break them.
 */
#include "vars/variable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Expected wherever a result has no 64-bit integer: infinity, NaN, 2^63 and above, or a formula
// that fails. The number is also a legitimate result, as the -2^63 row shows, so it can't by
// itself tell an error from a value.
constexpr int64_t MIN64 = INT64_MIN;

// One packet and what a fresh Variable must hold after extracting from it. A formula error is not
// an extraction failure: the "x+" row still returns 0 with raw and x filled in, and only value
// becomes MIN64.
struct ExtractCase {
  const char* type;
  std::vector<uint8_t> bytes;
  int pos;
  uint32_t mask;
  const char* formula;
  int result;  // 0, or -1 when the field lies outside the packet
  // The masked field as an integer, with floats cut toward zero: -1.5 gives -1.
  int64_t raw;
  // What the formula sees as x. For floats it keeps the fraction that raw loses.
  double x;
  // The formula's result cut toward zero: x*100+0.9 with x = 1 is 100.9, stored as 100.
  int64_t value;
};

// The mask is applied to the assembled bits before they are read as signed or float. S8 0xFE under
// a low mask byte of 0x0F leaves 0x0E, so 14 and not a negative number; FP32BE C0 49 0F DB under
// 0x7FFFFFFF loses its sign bit and becomes +3.14. Rows with result -1 expect zeros because
// nothing was stored.
const ExtractCase kExtract[] = {
    // One byte: position edges, sign, masks.
    {"U8", {0x12, 0x34}, 0, 0xFFFFFFFF, "x", 0, 0x12, 0x12, 0x12},
    {"U8", {0x12, 0x34}, 1, 0xFFFFFFFF, "x", 0, 0x34, 0x34, 0x34},  // pos = len - 1
    {"U8", {0x12, 0x34}, 2, 0xFFFFFFFF, "x", -1, 0, 0, 0},          // pos = len
    {"U8", {0x12, 0x34}, -1, 0xFFFFFFFF, "x", -1, 0, 0, 0},
    {"U8", {0x80}, 0, 0xFF, "x", 0, 128, 128, 128},
    {"S8", {0x80}, 0, 0xFF, "x", 0, -128, -128, -128},
    {"U8", {0x80}, 0, 0x7F, "x", 0, 0, 0, 0},
    {"S8", {0x80}, 0, 0x7F, "x", 0, 0, 0, 0},
    {"S8", {0xFE}, 0, 0xFFFFFF0F, "x", 0, 14, 14, 14},  // only mask bits 0-7 matter
    {"U8", {0x05}, 0, 0, "x+1", 0, 0, 0, 1},            // a mask of 0 makes every value 0
    // Two bytes in both orders.
    {"U16BE", {0x12, 0x34}, 0, 0xFFFFFFFF, "x", 0, 0x1234, 0x1234, 0x1234},
    {"U16LE", {0x12, 0x34}, 0, 0xFFFFFFFF, "x", 0, 0x3412, 0x3412, 0x3412},
    {"S16BE", {0xFF, 0xFE}, 0, 0xFFFFFFFF, "x", 0, -2, -2, -2},
    {"S16LE", {0xFF, 0xFE}, 0, 0xFFFFFFFF, "x", 0, -257, -257, -257},
    {"S16BE", {0xFF, 0xFF}, 0, 0x7FFF, "x", 0, 32767, 32767, 32767},
    {"U16LE", {0x00, 0x80, 0xFF}, 1, 0xFFFFFFFF, "x", 0, 0xFF80, 0xFF80, 0xFF80},
    {"S16LE", {0x00, 0x80, 0xFF}, 1, 0xFFFFFFFF, "x", 0, -128, -128, -128},
    {"U16BE", {0x00, 0x80, 0xFF}, 2, 0xFFFFFFFF, "x", -1, 0, 0, 0},
    // Four bytes in both orders.
    {"U32LE", {0xFF, 0xFF, 0xFF, 0xFF}, 0, 0xFFFFFFFF, "x", 0, 4294967295LL, 4294967295.0, 4294967295LL},
    {"S32LE", {0xFF, 0xFF, 0xFF, 0xFF}, 0, 0xFFFFFFFF, "x", 0, -1, -1, -1},
    {"U32BE", {0x12, 0x34, 0x56, 0x78}, 0, 0xFFFFFFFF, "x", 0, 0x12345678, 0x12345678, 0x12345678},
    {"U32LE", {0x12, 0x34, 0x56, 0x78}, 0, 0xFFFFFFFF, "x", 0, 0x78563412, 0x78563412, 0x78563412},
    {"S32BE", {0x80, 0x00, 0x00, 0x01}, 0, 0xFFFFFFFF, "x", 0, -2147483647, -2147483647, -2147483647},
    {"S32LE", {0x80, 0x00, 0x00, 0x01}, 0, 0xFFFFFFFF, "x", 0, 0x01000080, 0x01000080, 0x01000080},
    {"S32BE", {0xFF, 0xFF, 0xFF, 0xFF}, 0, 0x7FFFFFFF, "x", 0, 2147483647, 2147483647, 2147483647},
    {"U32BE", {0x00, 0x12, 0x34, 0x56, 0x78}, 1, 0x0000FF00, "x", 0, 0x5600, 0x5600, 0x5600},
    {"U32BE", {0x12, 0x34, 0x56}, 0, 0xFFFFFFFF, "x", -1, 0, 0, 0},  // needs four bytes
    {"S32LE", {0, 0x12, 0x34, 0x56, 0x78}, 2, 0xFFFFFFFF, "x", -1, 0, 0, 0},
    // Floats in both orders.
    {"FP32BE", {0x3F, 0x80, 0x00, 0x00}, 0, 0xFFFFFFFF, "x", 0, 1, 1.0, 1},
    {"FP32LE", {0x00, 0x00, 0x80, 0x3F}, 0, 0xFFFFFFFF, "x", 0, 1, 1.0, 1},
    {"FP32BE", {0xC0, 0x49, 0x0F, 0xDB}, 0, 0xFFFFFFFF, "x", 0, -3, -3.1415927410125732, -3},
    {"FP32LE", {0xDB, 0x0F, 0x49, 0xC0}, 0, 0xFFFFFFFF, "x", 0, -3, -3.1415927410125732, -3},
    {"FP32BE", {0xC0, 0x49, 0x0F, 0xDB}, 0, 0x7FFFFFFF, "x", 0, 3, 3.1415927410125732, 3},
    {"FP32BE", {0, 0, 0, 0}, 0, 0xFFFFFFFF, "x", 0, 0, 0.0, 0},
    {"FP32LE", {0x01, 0, 0, 0}, 0, 0xFFFFFFFF, "x", 0, 0, 1.401298464324817e-45, 0},  // subnormal
    {"FP32BE", {0x7F, 0x80, 0, 0}, 0, 0xFFFFFFFF, "x", 0, MIN64, HUGE_VAL, MIN64},     // infinity
    {"FP32LE", {0, 0, 0x80, 0xFF}, 0, 0xFFFFFFFF, "x", 0, MIN64, -HUGE_VAL, MIN64},
    {"FP32BE", {0x4E, 0xC8, 0x00, 0x00}, 0, 0xFFFFFFFF, "x", 0, 1677721600, 1677721600.0, 1677721600},
    {"FP32BE", {0x5F, 0x00, 0x00, 0x00}, 0, 0xFFFFFFFF, "x", 0, MIN64, 9223372036854775808.0, MIN64},  // 2^63
    {"FP32BE", {0xDF, 0x00, 0x00, 0x00}, 0, 0xFFFFFFFF, "x", 0, MIN64, -9223372036854775808.0, MIN64},  // -2^63 fits
    {"FP32LE", {0, 0, 0x80}, 0, 0xFFFFFFFF, "x", -1, 0, 0, 0},
    // Formulas.
    {"U8", {5}, 0, 0xFF, "2x", 0, 5, 5, 10},
    {"S16BE", {0xFF, 0x38}, 0, 0xFFFF, "x*0.1", 0, -200, -200, -20},
    {"U16BE", {0x0F, 0xA0}, 0, 0xFFFF, "x*0.01-40", 0, 4000, 4000, 0},
    {"FP32BE", {0x3F, 0x80, 0x00, 0x00}, 0, 0xFFFFFFFF, "x*100+0.9", 0, 1, 1.0, 100},
    {"FP32BE", {0xBF, 0xC0, 0x00, 0x00}, 0, 0xFFFFFFFF, "x", 0, -1, -1.5, -1},  // toward zero
    {"U8", {5}, 0, 0xFF, "x+", 0, 5, 5, MIN64},       // a formula that does not parse
    {"U8", {0}, 0, 0xFF, "1/x", 0, 0, 0, MIN64},      // the error value
    {"U32BE", {0xFF, 0xFF, 0xFF, 0xFF}, 0, 0xFFFFFFFF, "x^3", 0, 4294967295LL, 4294967295.0, MIN64},
};

TEST(Variable, ExtractTable) {
  for (const ExtractCase& c : kExtract) {
    SCOPED_TRACE(std::string(c.type) + " pos " + std::to_string(c.pos) + " formula " + c.formula);
    // A new Variable per row, so a failing row shows the initial zeros and not the previous row's
    // numbers.
    Variable v;
    ASSERT_EQ(v.SetType(c.type), 0);
    // The return value is not checked, because the "x+" row is meant to be refused here and still
    // be extracted.
    v.SetExpression(c.formula);
    v.pos = c.pos;
    v.mask = c.mask;
    const int r = v.Extract(c.bytes.data(), static_cast<int>(c.bytes.size()));
    ASSERT_EQ(r, c.result);
    EXPECT_EQ(v.raw, c.raw);
    // Exact comparison works because each float converts to double without loss. Infinities
    // compare equal too, but NaN would not, so it is tested separately with isnan.
    EXPECT_EQ(v.x, c.x);
    EXPECT_EQ(v.value, c.value);
  }
}

TEST(Variable, FailedExtractionKeepsTheLastValues) {
  Variable v;
  v.SetType("S16LE");
  v.SetExpression("x*2");
  // As S16LE the first two bytes are 0xFFFE, which is -2, and the formula doubles it to -4.
  const uint8_t p[] = {0xFE, 0xFF, 0x01};
  ASSERT_EQ(v.Extract(p, 3), 0);
  EXPECT_EQ(v.raw, -2);
  EXPECT_EQ(v.value, -4);
  // A two-byte field at 2 would need bytes 2 and 3, but the packet ends at byte 2.
  v.pos = 2;
  EXPECT_EQ(v.Extract(p, 3), -1);
  v.pos = -5;
  EXPECT_EQ(v.Extract(p, 3), -1);
  // The largest int: a bounds check that added the field size to pos in int arithmetic would
  // overflow here.
  v.pos = 0x7FFFFFFF;
  EXPECT_EQ(v.Extract(p, 3), -1);
  v.pos = 0;
  EXPECT_EQ(v.Extract(nullptr, 0), -1);
  // The smallest int, written as a subtraction because 2147483648 does not fit an int. With pos
  // back at 0, only the negative length can cause the failure.
  EXPECT_EQ(v.Extract(p, -2147483647 - 1), -1);
  EXPECT_EQ(v.raw, -2);
  EXPECT_EQ(v.x, -2);
  EXPECT_EQ(v.value, -4);
}

TEST(Variable, SetFromFloatBits) {
  Variable v;
  v.SetExpression("x*10");
  // The type is still the default U8, so the bits are taken as a float whatever the type says. The
  // formula runs as well: 3.14159 * 10 is cut to 31.
  v.SetFromFloatBits(0x40490FDBu);  // pi as a float
  EXPECT_EQ(v.x, static_cast<double>(3.14159274f));
  EXPECT_EQ(v.raw, 3);
  EXPECT_EQ(v.value, 31);
  v.SetFromFloatBits(0x7FC00000u);  // NaN
  EXPECT_TRUE(std::isnan(v.x));
  EXPECT_EQ(v.raw, MIN64);
  EXPECT_EQ(v.value, MIN64);
}

TEST(Variable, DefaultsAndSetters) {
  Variable v;
  EXPECT_STREQ(v.type->name, "U8");
  EXPECT_TRUE(v.group.empty());
  EXPECT_TRUE(v.name.empty());
  ASSERT_NE(v.expr, nullptr);
  EXPECT_EQ(v.exprVars[0], v.exprVar.get());
  EXPECT_EQ(v.exprVar->name, "x");
  // The formula's variable points at the x member itself, so a value stored there is what the next
  // evaluation reads.
  EXPECT_EQ(v.exprVar->value, &v.x);

  EXPECT_EQ(v.SetType("S32BE"), 0);
  EXPECT_EQ(v.SetType("u8"), -1);  // names are case-sensitive
  EXPECT_EQ(v.SetType("U64"), -1);
  // The two refused names left the earlier type in place.
  EXPECT_STREQ(v.type->name, "S32BE");

  EXPECT_EQ(v.SetExpression("x*2"), 0);
  EXPECT_EQ(v.SetExpression("x**2"), -1);  // installed all the same
  EXPECT_EQ(v.SetExpression(wxString::FromUTF8("x\xC2\xB2")), -1);  // non-ASCII becomes '_'
  // A no-break space is not treated as a blank: the text becomes "2_x", which fails, although "2x"
  // parses as a product.
  EXPECT_EQ(v.SetExpression(wxString::FromUTF8("2\xC2\xA0x")), -1);
  // The two UTF-8 bytes of one character give a single '_', so replacement goes by character, not
  // by byte.
  EXPECT_EQ(FormulaText(wxString::FromUTF8("a\xC3\xA9z")), "a_z");
}

// The lookup table and the grid's choice list hold the same twelve names in different orders, so
// an index into one must not be used on the other. The traits are checked against the name; the FP
// types count as signed.
TEST(Variable, TypeTables) {
  const char* const tableOrder[] = {"U8", "S8", "U16LE", "S16LE", "U16BE", "S16BE",
                                    "U32LE", "S32LE", "U32BE", "S32BE", "FP32BE", "FP32LE"};
  const char* const gridOrder[] = {"U8", "S8", "U16BE", "S16BE", "U32BE", "S32BE",
                                   "U16LE", "S16LE", "U32LE", "S32LE", "FP32LE", "FP32BE"};
  for (int i = 0; i < 12; ++i) {
    EXPECT_STREQ(kVarTypes[i].name, tableOrder[i]);
    EXPECT_STREQ(kVarTypeChoice[i], gridOrder[i]);
    const VarType* t = FindVarType(gridOrder[i]);
    ASSERT_NE(t, nullptr);
    const std::string n = t->name;
    EXPECT_EQ(t->isFloat, n.rfind("FP", 0) == 0);
    EXPECT_EQ(t->isSigned, n[0] != 'U');
    EXPECT_EQ(t->littleEndian, n.size() > 2 && n.substr(n.size() - 2) == "LE");
    EXPECT_EQ(t->size, n.find("32") != std::string::npos ? 4 : n.find("16") != std::string::npos ? 2 : 1);
  }
}

TEST(VarsArr, NeverOwnsItsVariables) {
  Variable a, b, c;
  VarsArr arr;
  arr.Add(&a);
  arr.Insert(&c, 1);
  // Inserting at 1 pushes c to index 2. The next call adds a second time, so duplicates are
  // allowed.
  arr.Insert(&b, 1);
  arr.Insert(&a, 7);  // outside: appended
  ASSERT_EQ(arr.GetCount(), 4);
  EXPECT_EQ(arr[0], &a);
  EXPECT_EQ(arr[1], &b);
  EXPECT_EQ(arr.Item(2), &c);
  arr.Swap(0, 2);
  EXPECT_EQ(arr[0], &c);
  EXPECT_EQ(arr[2], &a);
  arr.Swap(0, 9);
  // An index outside the list gives no variable rather than reading past it.
  EXPECT_EQ(arr.Item(4), nullptr);
  EXPECT_EQ(arr.Item(-1), nullptr);
  EXPECT_EQ(arr[100], nullptr);
  // Removes the second a. The two calls after it are out of range, since three entries remain, and
  // change nothing.
  arr.RemoveAt(3);
  arr.RemoveAt(-1);
  arr.RemoveAt(3);
  EXPECT_EQ(arr.GetCount(), 3);
  EXPECT_EQ(arr.Index(&b), 1);
  arr.Clear();
  EXPECT_TRUE(arr.IsEmpty());
  EXPECT_EQ(a.Extract(nullptr, 0), -1);  // still alive
}

// The row operations the source editor sends a destination (VarDestination:
// AddVar, RemoveVar, SwapVars, RemoveAllVars), as a destination's VarsArr
// carries them out: each step leaves the list in exactly this order.
TEST(VarsArr, FollowsADestinationsRowOperations) {
  Variable a, b, c, d;
  a.name = "a";
  b.name = "b";
  c.name = "c";
  d.name = "d";
  VarsArr rows;
  auto order = [&rows] {
    std::string s;
    for (int i = 0; i < rows.GetCount(); ++i) s += rows[i]->name.ToStdString();
    return s;
  };
  // Steps build on each other: after is the whole order once this step and those before it have
  // run, so they can't be reordered.
  struct Step {
    const char* what;
    std::function<void()> run;
    const char* after;
  };
  // Insert places the variable before the row now at that index: d at 2 turns "cab" into "cadb".
  // An index of -1 or past the end appends, while Swap and RemoveAt ignore indexes outside the
  // list.
  const Step steps[] = {
      {"append (index -1)", [&] { rows.Insert(&a, -1); }, "a"},
      {"append past the end", [&] { rows.Insert(&b, 5); }, "ab"},
      {"insert at the top", [&] { rows.Insert(&c, 0); }, "cab"},
      {"insert in the middle", [&] { rows.Insert(&d, 2); }, "cadb"},
      {"swap neighbours", [&] { rows.Swap(1, 2); }, "cdab"},
      {"swap first and last", [&] { rows.Swap(0, 3); }, "bdac"},
      {"swap outside: nothing", [&] { rows.Swap(0, 4); }, "bdac"},
      {"remove a middle row", [&] { rows.RemoveAt(1); }, "bac"},
      {"remove outside: nothing", [&] { rows.RemoveAt(3); }, "bac"},
      {"remove the last row", [&] { rows.RemoveAt(2); }, "ba"},
      {"remove all", [&] { rows.Clear(); }, ""},
  };
  for (const Step& step : steps) {
    step.run();
    EXPECT_EQ(order(), step.after) << step.what;
  }
  // The list never owned them.
  EXPECT_EQ(d.name, "d");
  EXPECT_EQ(d.Extract(nullptr, 0), -1);
}

}  // namespace
