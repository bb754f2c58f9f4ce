// Building a command's bytes from the panel's definitions: the field types,
// masks and shifts, the checks that drop a send, the readers of the number
// cells, and the value sources' clamping and colours.
#include "app/commands/cmd_defs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/commands/cmd_test_defs.h"

namespace {

using namespace vemo::app;
using Bytes = std::vector<uint8_t>;

using cmdtest::Command;
using cmdtest::Defs;
using cmdtest::Param;

// Build takes the 0-based row of the parameter to send and the send time, and fills the output
// with the patched template of that row's command. The template is 01 02 03 04 in all cases, so an
// expected byte that still has its template value was left alone.
TEST(CmdDefs, OneFieldOfEveryKind) {
  struct Case {
    const char* type;
    const char* offset;
    const char* mask;
    const char* shift;
    const char* value;
    Bytes expected;
  };
  // The value is shifted left, cut to the mask and put into the masked bits; the field's other
  // bits stay the template's. In the U32LE row 0x0A0B0C0D << 8 is 0x0B0C0D00, of which the mask
  // 0x00ff00ff leaves 0x000C0000. The template read as little-endian is 0x04030201 and keeps
  // 0x04000200 outside the mask. Together that is 0x040C0200, stored as 00 02 0c 04.
  const Case cases[] = {
      {"U16BE", "1", "0xffff", "0", "0x1234", {0x01, 0x12, 0x34, 0x04}},
      {"S16BE", "1", "0xffff", "0", "0x1234", {0x01, 0x12, 0x34, 0x04}},
      {"U16LE", "1", "0xffff", "0", "0x1234", {0x01, 0x34, 0x12, 0x04}},
      {"S16LE", "1", "0xffff", "0", "-2", {0x01, 0xfe, 0xff, 0x04}},
      {"U16BE", "1", "0xff00", "0", "0x1234", {0x01, 0x12, 0x03, 0x04}},  // only the high byte
      {"U8", "3", "0xff", "0", "0x7f", {0x01, 0x02, 0x03, 0x7f}},         // the last byte
      {"S8", "0", "0xff", "0", "-1", {0xff, 0x02, 0x03, 0x04}},
      {"U8", "0", "0xf0", "4", "1", {0x11, 0x02, 0x03, 0x04}},   // bits 4-7 = 0001
      {"U8", "0", "0xf0", "36", "1", {0x11, 0x02, 0x03, 0x04}},  // shift 36 acts like 4
      {"U32BE", "0", "0xffffffff", "-1", "1", {0x80, 0x00, 0x00, 0x00}},  // shift -1 acts like 31
      {"U32BE", "0", "0xffffffff", "0", "0x0A0B0C0D", {0x0a, 0x0b, 0x0c, 0x0d}},
      {"S32LE", "0", "0xffffffff", "0", "0x0A0B0C0D", {0x0d, 0x0c, 0x0b, 0x0a}},
      {"U32LE", "0", "0x00ff00ff", "8", "0x0A0B0C0D", {0x00, 0x02, 0x0c, 0x04}},
      {"U8", "0", "0x1ff", "0", "0x1ee", {0xee, 0x02, 0x03, 0x04}},  // mask bits past the width
      {"u8", "0", "0xff", "0", "9", {0x01, 0x02, 0x03, 0x04}},       // no such type: nothing written
      {"U8", "0", "0x1ffffffff", "0", "0x5", {0x05, 0x02, 0x03, 0x04}},  // mask saturates to 32 bits
      {"U8", "0", "zz", "0", "0x5", {0x01, 0x02, 0x03, 0x04}},           // mask no hex: 0
  };
  for (const Case& c : cases) {
    // The third list holds the value texts, one for the parameter at the same position. The
    // command number "1" means the first command, since commands count from 1.
    Defs d({Command("01 02 03 04")}, {Param("1", c.offset, c.type, c.mask, c.shift)}, {c.value});
    Bytes out;
    // A field that writes nothing is no problem either: the unknown type and the unreadable mask
    // also expect kNone, with the bare template as output.
    const SendProblem p = d.defs.Build(0, 0, &out);
    EXPECT_EQ(p.kind, SendProblem::kNone) << c.type << " " << c.value;
    EXPECT_EQ(out, c.expected) << c.type << " offset " << c.offset << " mask " << c.mask << " shift " << c.shift;
  }
}

TEST(CmdDefs, FieldsOutsideTheBytesDropTheSend) {
  struct Case {
    const char* type;
    const char* offset;
    bool ok;
  };
  // A field fits when its offset is not negative and offset plus width stays within the 4 bytes:
  // U16LE at 3 would need bytes 3 and 4 and is refused, U32BE at 0 covers bytes 0 to 3 and fits.
  // 2147483648 is 2^31, which would turn negative if it were cut to a signed 32-bit number.
  const Case cases[] = {
      {"U8", "3", true},
      {"U16LE", "3", false},
      {"U32BE", "0", true},
      {"U32BE", "1", false},
      {"U8", "4", false},
      {"U8", "-1", false},
      {"U8", "99999999999999999999999", false},   // saturates, still refused
      {"U8", "-99999999999999999999999", false},
      {"U8", "2147483648", false},
      {"xyz", "3", true},  // an unknown type covers no extra byte and writes nothing
      {"xyz", "4", false},
  };
  for (const Case& c : cases) {
    Defs d({Command("01 02 03 04")}, {Param("1", c.offset, c.type, "0xffffffff", "0")}, {"7"});
    Bytes out;
    const SendProblem p = d.defs.Build(0, 0, &out);
    if (c.ok) {
      EXPECT_EQ(p.kind, SendProblem::kNone) << c.type << " at " << c.offset;
    } else {
      EXPECT_EQ(p.kind, SendProblem::kBadOffset) << c.type << " at " << c.offset;
      // The problem names the parameter by its row counted from 1, although Build was given row 0.
      EXPECT_EQ(p.param, 1);
      EXPECT_EQ(SendProblemText(p), "Offset out of buond for parameter 1!");
      EXPECT_EQ(SendProblemCaption(p), "error");
    }
  }
}

TEST(CmdDefs, CommandNumbersOutsideTheCommands) {
  // With two commands only 1 and 2 are valid. 4294967297 is 2^32 + 1: cut to 32 bits it would
  // become 1 and patch the wrong command, so it has to be refused like the others.
  for (const char* num : {"0", "3", "-1", "x", "1 2", "4294967297"}) {
    Defs d({Command("01"), Command("02")}, {Param("1", "0", "U8", "0xff", "0"), Param(num, "0", "U8", "0xff", "0")},
           {"1", "2"});
    Bytes out;
    // Row 1 is the one sent; row 0 points to a valid command, so the problem must come from the
    // second parameter.
    const SendProblem p = d.defs.Build(1, 0, &out);
    ASSERT_EQ(p.kind, SendProblem::kBadCommand) << num;
    EXPECT_EQ(p.param, 2);
    EXPECT_EQ(SendProblemText(p), wxString::Format("parameter 2 points to an invalid command (%d)\n", p.cmd));
    EXPECT_EQ(SendProblemCaption(p), "Error");
  }
}

// All parameters of the command are patched, whichever row sends it; NONE
// rows leave their bytes alone; where two fields overlap the later row wins.
TEST(CmdDefs, EveryParameterOfTheCommandPatchesInRowOrder) {
  Defs d({Command("aa bb"), Command("00 00 00 00")},
         {Param("2", "0", "U16BE", "0xffff", "0"), Param("1", "0", "U8", "0xff", "0"),
          Param("2", "1", "U16BE", "0xffff", "0"), Param("2", "3", "U8", "0xff", "0")},
         {"0x1122", "0x99", "0x3344", "none"});
  Bytes out;
  // Row 3 is sent although its own value is none. Row 0 makes the bytes 11 22 00 00, then row 2
  // writes 33 44 at offset 1 over the 22, which gives 11 33 44 00.
  ASSERT_EQ(d.defs.Build(3, 0, &out).kind, SendProblem::kNone);
  EXPECT_EQ(out, (Bytes{0x11, 0x33, 0x44, 0x00}));
  EXPECT_EQ(d.defs.DestOf(3), "udp");
  // The same buffer is used again: the two bytes of command 1 must replace the four from before,
  // not follow them.
  ASSERT_EQ(d.defs.Build(1, 0, &out).kind, SendProblem::kNone);
  EXPECT_EQ(out, (Bytes{0x99, 0xbb}));

  // Only NONE parameters: the template as it stands; a NONE parameter's
  // offset is not even checked.
  Defs none({Command("01 02 03")}, {Param("1", "9", "U8", "0xff", "0"), Param("1", "0", "U8", "0xff", "0")},
            {" None ", "NONE"});
  // The spellings " None " and "NONE" both count as no value, so spaces around the word and its
  // case do not matter.
  ASSERT_EQ(none.defs.Build(0, 0, &out).kind, SendProblem::kNone);
  EXPECT_EQ(out, (Bytes{0x01, 0x02, 0x03}));
}

TEST(CmdDefs, ValuesOfFormulasAndTablesAtTheSendTime) {
  const std::string path = ::testing::TempDir() + "cmd_defs_table.txt";
  // The stream is a temporary, so the table is flushed and closed at the end of this statement,
  // before the definitions that name the file are built.
  std::ofstream(path) << "0, 10\n1000, 20\n2000, -30\n";
  const std::string file = "file:" + path;
  Defs d({Command("00 00 00 00 00")},
         {Param("1", "0", "U16BE", "0xffff", "0"), Param("1", "2", "S8", "0xff", "0"),
          Param("1", "3", "U8", "0xff", "0", "100", "0"), Param("1", "4", "U8", "0xff", "0", "100", "0")},
         {"2*t", file.c_str(), "t/10", "file:/no/such/file"});
  Bytes out;
  bool colours = false;
  ASSERT_EQ(d.defs.Build(0, 1000, &out, &colours).kind, SendProblem::kNone);
  // 2000 = 0x07d0; table 20; 100 (1000/10 clamped to the range); invalid 0.
  EXPECT_EQ(out, (Bytes{0x07, 0xd0, 20, 100, 0}));
  EXPECT_TRUE(colours);  // out of range, and the invalid table
  // 2*1999 is 3998 = 0x0f9e. The table already gives -30, the value listed for 2000, which is 0xe2
  // as a signed byte. t/10 is now above the parameter's maximum and is held at 100.
  ASSERT_EQ(d.defs.Build(0, 1999, &out, &colours).kind, SendProblem::kNone);
  EXPECT_EQ(out, (Bytes{0x0f, 0x9e, 0xe2, 100, 0}));
  ASSERT_EQ(d.defs.Build(0, 0, &out, &colours).kind, SendProblem::kNone);
  EXPECT_EQ(out, (Bytes{0x00, 0x00, 10, 0, 0}));
}

TEST(CmdDefs, EmptyTemplateSendsNothingPatched) {
  Defs d({Command("")}, {Param("1", "0", "U8", "0xff", "0")}, {"none"});
  // The buffer starts with old bytes to show that Build empties it when the template has none.
  Bytes out{1, 2};
  ASSERT_EQ(d.defs.Build(0, 0, &out).kind, SendProblem::kNone);
  EXPECT_TRUE(out.empty());
  // With a real value instead of none the offset is checked, and even offset 0 lies outside a
  // template of zero bytes.
  Defs patched({Command("")}, {Param("1", "0", "U8", "0xff", "0")}, {"1"});
  EXPECT_EQ(patched.defs.Build(0, 0, &out).kind, SendProblem::kBadOffset);
}

TEST(CmdCells, NumberCells) {
  struct Case {
    const char* text;
    int cmdNum;
    int64_t offset;
    int32_t range;
    unsigned shift;
  };
  // One text goes through four readers with different rules for large numbers. The command number
  // falls back to 0, which is no command; offset and range saturate at the ends of their types;
  // the shift keeps the low five bits of the number as written, so -3 gives 29. 2^64 + 1 gives
  // shift 1, where the saturated INT64_MAX would have given 31.
  const Case cases[] = {
      {"12", 12, 12, 12, 12},
      {" -3 ", -3, -3, -3, 29},
      {"+7", 7, 7, 7, 7},
      {"36", 36, 36, 36, 4},
      {"", 0, 0, 0, 0},
      {"12x", 0, 0, 0, 0},
      {"1 2", 0, 0, 0, 0},
      {"0x10", 0, 0, 0, 0},
      {"3000000000", 0, 3000000000, INT32_MAX, 3000000000u & 31},
      {"-3000000000", 0, -3000000000, INT32_MIN, static_cast<unsigned>(-3000000000LL) & 31},
      {"99999999999999999999", 0, INT64_MAX, INT32_MAX, 31},  // 10^20 - 1, and 10^20 mod 32 = 0
      {"-99999999999999999999", 0, INT64_MIN, INT32_MIN, 1},
      {"18446744073709551617", 0, INT64_MAX, INT32_MAX, 1},  // 2^64 + 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadCmdNumCell(c.text), c.cmdNum) << c.text;
    EXPECT_EQ(ReadOffsetCell(c.text), c.offset) << c.text;
    EXPECT_EQ(ReadRangeCell(c.text), c.range) << c.text;
    EXPECT_EQ(ReadShiftCell(c.text), c.shift) << c.text;
  }
  EXPECT_EQ(ReadMaskCell("0xff"), 0xffu);
  EXPECT_EQ(ReadMaskCell("FF"), 0xffu);
  EXPECT_EQ(ReadMaskCell(" 0X1f "), 0x1fu);
  EXPECT_EQ(ReadMaskCell("0xffffffff"), 0xffffffffu);
  EXPECT_EQ(ReadMaskCell("0x100000000"), 0xffffffffu);
  // A sign or a wrong digit makes the whole mask 0, so such a field changes no bits, while a mask
  // that is merely too large becomes all ones.
  EXPECT_EQ(ReadMaskCell("-1"), 0u);
  EXPECT_EQ(ReadMaskCell("0xfg"), 0u);
}

TEST(CmdParamSource, ClampingAndColourRequests) {
  struct Case {
    const char* text;
    int32_t max, min;
    uint64_t t;
    int kind;
    int64_t value;
    bool request;
    bool outOfRange;
  };
  // A colour request is due when the source is invalid or its value had to be clamped. An invalid
  // source counts as 0 and is then clamped too: in the range 0 to 1 it stays 0 and is only
  // invalid, in the range 5 to 10 it becomes 5 and is out of range as well.
  const Case cases[] = {
      {"0", 1, 0, 0, PATCH_CONSTANT, 0, false, false},
      {"0", 10, 5, 0, PATCH_CONSTANT, 5, true, true},
      {"0x20", 100, 0, 0, PATCH_CONSTANT, 32, false, false},
      {"t/4", 100, 0, 1000, PATCH_FUNCTION, 100, true, true},  // 250 patches 100
      {"t-3", 100, 0, 0, PATCH_FUNCTION, 0, true, true},       // -3 patches 0
      {"7", 5, 10, 0, PATCH_CONSTANT, 5, true, true},          // min > max: always max
      {"20", 5, 10, 0, PATCH_CONSTANT, 5, true, true},
      {"sqrt(t-1)", 100, -100, 0, PATCH_FUNCTION, -100, true, true},  // the error value is clamped too
      {"file:", 1, 0, 0, PATCH_INVALID, 0, true, false},              // invalid: 0, red text
      {"file:", 10, 5, 0, PATCH_INVALID, 5, true, true},               // invalid, clamped like the rest
      {"2*(", 1, 0, 0, PATCH_INVALID, 0, true, false},
  };
  for (const Case& c : cases) {
    CmdParamSource s(c.max, c.min);
    EXPECT_EQ(s.Reparse(c.text), c.kind) << c.text;
    bool requested = false;
    // Reading the value is what raises the request. It is reported through the pointer and also
    // kept in the source until TakeColourRequest fetches it.
    EXPECT_EQ(s.GetValue(c.t, &requested), c.value) << c.text;
    EXPECT_EQ(requested, c.request) << c.text;
    int kind = -1;
    bool out = false;
    EXPECT_EQ(s.TakeColourRequest(&kind, &out), c.request) << c.text;
    if (c.request) {
      EXPECT_EQ(kind, c.kind) << c.text;
      EXPECT_EQ(out, c.outOfRange) << c.text;
    }
    EXPECT_FALSE(s.TakeColourRequest(&kind, &out));  // taken once
  }
}

TEST(CmdParamSource, ReparseDropsTheOldSourcesRequest) {
  CmdParamSource s(1, 0);
  s.Reparse("5");
  s.GetValue(0);
  // The 5 read above exceeds the maximum 1 and left a request pending. It belongs to the old text,
  // so parsing a new one must discard it, or the cell would be coloured for a value it no longer
  // has.
  s.Reparse("1");
  int kind = 0;
  bool out = false;
  EXPECT_FALSE(s.TakeColourRequest(&kind, &out));
  // The new range applies at the next read without another Reparse: the constant 1 is now below
  // the minimum and comes out as 5.
  s.SetRange(10, 5);
  EXPECT_EQ(s.GetValue(0), 5);
  EXPECT_TRUE(s.TakeColourRequest(&kind, &out));
  EXPECT_TRUE(out);
}

}  // namespace
