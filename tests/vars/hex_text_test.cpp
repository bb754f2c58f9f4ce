#include "vars/hex_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct NormalizeCase {
  const char* text;
  int mode;
  const char* expected;
};

const NormalizeCase kNormalize[] = {
    {"AB cD 1", 1, "ab cd 1"},
    {"abcd", 1, "ab cd "},
    {"abc", 1, "ab c"},
    {"0x1234", 1, "12 34 "},
    {"0X1234", 1, "12 34 "},     // the prefix is found after lower-casing
    {"0 x12", 1, "12 "},         // ... and after the blanks are gone
    {"0x0x12", 1, "00 12 "},     // only one prefix is dropped; the second x becomes 0
    {"12G4", 1, "12 04 "},
    {"1\t2", 1, "10 2"},         // white space other than a blank is a character like any other
    {"x", 1, "0"},
    {"   ", 1, ""},
    {"", 1, ""},
    {"\xc3\xa9" "1", 1, "01 "},  // a non-ASCII letter counts as 0
    {"12 3", 2, "12 3"},         // every mode but 0 behaves as mode 1
    {"ab", 0, "0x ab "},
    {"0xab", 0, "0x ab "},
    {"0XAB1", 0, "0x ab 1"},
    {"zz", 0, "0x 00 "},
    {"", 0, "0x "},
};

TEST(NormalizeHexString, CanonicalForms) {
  for (const NormalizeCase& c : kNormalize) {
    const wxString text = wxString::FromUTF8(c.text);
    EXPECT_EQ(NormalizeHexString(text, c.mode), c.expected) << "'" << c.text << "' mode " << c.mode;
    // The canonical form is its own canonical form.
    EXPECT_EQ(NormalizeHexString(c.expected, c.mode), c.expected) << c.text;
  }
}

struct BytesCase {
  const char* text;
  std::vector<uint8_t> bytes;
};

const BytesCase kBytes[] = {
    {"01 02 0A", {0x01, 0x02, 0x0A}},
    {"01020a", {0x01, 0x02, 0x0A}},
    {"0x01020A", {0x01, 0x02, 0x0A}},
    {"0 1 0 2", {0x01, 0x02}},        // blanks inside pairs
    {"12 3", {0x12, 0x03}},           // a final odd digit is a byte of its own
    {"f", {0x0F}},
    {"zz", {0x00}},
    {"ff FE 80 7f", {0xFF, 0xFE, 0x80, 0x7F}},
    {"", {}},
    {"  ", {}},
};

TEST(HexStringToBytes, BytesOfTexts) {
  for (const BytesCase& c : kBytes) {
    EXPECT_EQ(HexStringToBytes(wxString(c.text)), c.bytes) << "'" << c.text << "'";
    uint8_t* out = nullptr;
    int32_t len = -1;
    HexStringToBytes(&out, &len, c.text);
    ASSERT_NE(out, nullptr) << c.text;
    EXPECT_EQ(std::vector<uint8_t>(out, out + len), c.bytes) << "'" << c.text << "'";
    delete[] out;
  }
}

struct CellCase {
  const char* typed;
  const char* cell;  // null: refused, the cell keeps its text
};

const CellCase kCells[] = {
    {"255", "0xff"},
    {"0x10", "0x10"},
    {"0X1F", "0x1f"},
    {"010", "0x8"},        // a leading 0 is octal
    {"0", "0x0"},
    {"1 0", "0xa"},        // blanks are removed first
    {" 0x 1 0 ", "0x10"},
    {"4294967295", "0xffffffff"},
    {"0xffffffff", "0xffffffff"},
    {"ff", nullptr},       // hexadecimal needs its prefix
    {"4294967296", nullptr},
    {"0x100000000", nullptr},
    {"09", nullptr},       // 9 is no octal digit
    {"0x", nullptr},
    {"", nullptr},
    {"   ", nullptr},
    {"-1", nullptr},
    {"12abc", nullptr},
};

TEST(HexCellText, TypedNumbers) {
  for (const CellCase& c : kCells) {
    wxString cell = "unchanged";
    const bool ok = HexCellText(c.typed, &cell);
    EXPECT_EQ(ok, c.cell != nullptr) << "'" << c.typed << "'";
    EXPECT_EQ(cell, c.cell != nullptr ? c.cell : "unchanged") << "'" << c.typed << "'";
  }
}

}  // namespace
