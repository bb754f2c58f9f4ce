/*
 * Checks how a Filter decides on a packet and how it is stored as XML. The Sieve tests call Hits
 * on raw bytes, while the Filter tests go through Match with a local byte vector wrapped in a
 * PacketRec. The XML tests first pin the exact texts SaveXml writes, then save and reload through
 * a wxXmlDocument, then feed LoadXml hand-written input. Each test builds its own filters or
 * sieves, so their order does not matter.
 */
#include "iface/data_filter.h"

#include <gtest/gtest.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include <vector>

namespace {

// The non-const reference keeps a temporary vector from being passed, so the bytes handed to
// Borrow still exist when Match runs.
PacketRec Packet(std::vector<uint8_t>& bytes, int direction = 0) {
  PacketRec p;
  p.Borrow(bytes.data(), static_cast<int32_t>(bytes.size()));
  p.direction = direction;
  return p;
}

// val is compared with the field after masking, and the byte at pos is the lowest one. Over 01 02
// 03 04, pos 0 and len 4 read 0x04030201, which mask 0xFF00FF00 turns into 0x04000200.
struct SieveCase {
  const char* what;
  int32_t pos, len;
  uint64_t mask, val;
  bool hits;
};

// Packet 01 02 03 04 throughout.
const SieveCase kSieveCases[] = {
    {"little-endian field", 1, 2, 0xFFFF, 0x0302, true},
    {"big-endian reading does not hit", 1, 2, 0xFFFF, 0x0203, false},
    {"needs a fifth byte", 3, 2, 0xFF, 0x04, false},
    {"negative position", -1, 1, 0xFF, 0x01, false},
    {"len 0 with val 0 at the end", 4, 0, 0xFF, 0, true},
    {"len 0 with val != 0", 0, 0, 0xFF, 1, false},
    {"len 0 past the end", 5, 0, 0, 0, false},
    {"mask selects bits", 0, 4, 0xFF00FF00, 0x04000200, true},
    {"position near INT32_MAX does not wrap", 2147483647, 2, 0, 0, false},
};

// The packet length is 4, so pos + len may reach 4 but not exceed it. With pos 3 and len 2 the end
// is 5 and the sieve misses, although the mask looks only at the byte 04 that is present.
TEST(Sieve, HitsTable) {
  std::vector<uint8_t> bytes = {1, 2, 3, 4};
  for (const SieveCase& c : kSieveCases) {
    Sieve s;
    s.pos = c.pos;
    s.len = c.len;
    s.mask = c.mask;
    s.val = c.val;
    EXPECT_EQ(s.Hits(bytes.data(), 4), c.hits) << c.what;
  }
}

// The value has 64 bits, so byte 8 lands on bits 0 to 7 again: 0x10 combined with 0x01 gives 0x11.
// The two bytes share no set bit, so OR and addition both satisfy this test.
TEST(Sieve, NinthByteFoldsIntoLowestByte) {
  std::vector<uint8_t> bytes = {0x10, 0, 0, 0, 0, 0, 0, 0, 0x01};
  Sieve s;
  s.len = 9;
  s.mask = 0xFF;
  s.val = 0x11;
  EXPECT_TRUE(s.Hits(bytes.data(), 9));
}

// A sieve with pass_onmatch false is satisfied by a miss. Position 3 with length 2 needs a fifth
// byte, so Hits is false and Match accepts the packet whatever mask and val hold.
TEST(Filter, FieldThatDoesNotFitSatisfiesKillSieve) {
  std::vector<uint8_t> bytes = {1, 2, 3, 4};
  Filter f;
  Sieve* s = f.AddSieve();
  s->pos = 3;
  s->len = 2;
  s->pass_onmatch = false;
  EXPECT_TRUE(f.Match(Packet(bytes)));
}

// Both sieves must be satisfied. Packet a has 0x10 and avoids 0x20; b is dropped because the kill
// sieve hits, c because the pass sieve misses.
TEST(Filter, PassAndKillSieves) {
  Filter f;
  Sieve* pass = f.AddSieve();
  pass->pos = 0;
  pass->len = 1;
  pass->mask = 0xFF;
  pass->val = 0x10;
  Sieve* kill = f.AddSieve();
  kill->pos = 1;
  kill->len = 1;
  kill->mask = 0xFF;
  kill->val = 0x20;
  kill->pass_onmatch = false;
  std::vector<uint8_t> a = {0x10, 0x21}, b = {0x10, 0x20}, c = {0x11, 0x21};
  EXPECT_TRUE(f.Match(Packet(a)));
  EXPECT_FALSE(f.Match(Packet(b)));
  EXPECT_FALSE(f.Match(Packet(c)));
  EXPECT_EQ(f.sieveCount, 2);
}

TEST(Filter, DirectionInterfaceAndTagTests) {
  std::vector<uint8_t> bytes = {0};
  Filter f;
  EXPECT_TRUE(f.Match(Packet(bytes)));  // no tests: everything
  f.mdir = true;
  f.mdir_val = 1;
  EXPECT_FALSE(f.Match(Packet(bytes, 0)));
  EXPECT_TRUE(f.Match(Packet(bytes, 1)));
  // Switched off because the packets below have direction 0, which mdir_val 1 would reject before
  // the interface test could show its effect.
  f.mdir = false;
  f.mintf = true;
  f.mintf_idx = 2;
  PacketRec p = Packet(bytes);
  p.ifaceIndex = 1;
  EXPECT_FALSE(f.Match(p));
  p.ifaceIndex = 2;
  EXPECT_TRUE(f.Match(p));
  // The interface test stays on, so the last packet needs both index 2 and tag 7.
  f.mtag = true;
  f.mtag_v = 7;
  EXPECT_FALSE(f.Match(p));
  p.tag = 7;
  EXPECT_TRUE(f.Match(p));
}

TEST(Filter, CopyFromGivesOwnSieves) {
  Filter src;
  src.AddSieve()->val = 1;
  src.AddSieve()->val = 2;
  src.tag_onpass = true;
  src.tag_onpass_v = 9;
  src.pass_match = false;
  Filter copy;
  // CopyFrom must replace this sieve, not append to it: the count afterwards is 2, not 3.
  copy.AddSieve();
  copy.CopyFrom(src);
  ASSERT_EQ(copy.sieveCount, 2);
  EXPECT_EQ(copy.sieves[1]->val, 2u);
  EXPECT_TRUE(copy.tag_onpass);
  EXPECT_EQ(copy.tag_onpass_v, 9);
  EXPECT_FALSE(copy.pass_match);
  // If the two filters shared their sieves, this removal would also show in src.
  copy.RemoveSieve(0);
  copy.RemoveSieve(5);  // outside: nothing
  EXPECT_EQ(copy.sieveCount, 1);
  ASSERT_EQ(src.sieveCount, 2);
  EXPECT_EQ(src.sieves[0]->val, 1u);
}

// Attributes come out in list order, each followed by a space, so a comparison checks order as
// well as text and the expected strings end in a space.
wxString AttributeTexts(const wxXmlNode* e) {
  wxString out;
  for (const wxXmlAttribute* a = e->GetAttributes(); a != nullptr; a = a->GetNext())
    out += a->GetName() + "=" + a->GetValue() + " ";
  return out;
}

TEST(FilterXml, WritesAttributesInOrderWithExactTexts) {
  Filter f;
  f.mtag = true;
  f.mtag_v = -7;
  // mintf stays off, yet its index must still be written, so a disabled test keeps its value in
  // the file.
  f.mintf_idx = 3;
  f.mdir = true;
  f.mdir_val = 1;
  f.tag_onpass = true;
  f.tag_onpass_v = 42;
  Sieve* s = f.AddSieve();
  // The two extremes of the hex format: all 64 bits give sixteen F digits, and zero gives 0x0
  // without padding.
  s->mask = ~0ull;
  s->val = 0;
  s->len = 2;
  s->pos = 5;
  s->name = "speed";
  s->pass_onmatch = false;

  wxXmlNode e(wxXML_ELEMENT_NODE, "filter");
  f.SaveXml(&e);
  EXPECT_EQ(AttributeTexts(&e),
            "mtag=1 mtag_v=-7 mintf=0 mintf_idx=3 mdir=1 mdir_val=l tag_onpass=1 tag_onpass_v=42 trg_onpass=0 "
            "pass_match=1 ");
  const wxXmlNode* child = e.GetChildren();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->GetName(), "sieve");
  EXPECT_EQ(AttributeTexts(child), "pass_onmatch=0 mask=0xFFFFFFFFFFFFFFFF val=0x0 len=2 pos=5 name=speed ");

  f.mdir_val = 0;
  wxXmlNode e2(wxXML_ELEMENT_NODE, "filter");
  f.SaveXml(&e2);
  EXPECT_EQ(e2.GetAttribute("mdir_val"), "d");
}

TEST(FilterXml, RoundTripThroughADocument) {
  Filter f;
  f.mtag_v = -7;
  f.trg_onpass = true;
  f.pass_match = false;
  for (int i = 0; i < 3; ++i) {
    Sieve* s = f.AddSieve();
    // The top bit is set, so the mask survives only if it is read back as a full unsigned 64-bit
    // number.
    s->mask = 0xABCDEF0123456789ull + static_cast<uint64_t>(i);
    s->val = static_cast<uint64_t>(i);
    s->pos = i;
    s->len = i + 1;
    s->name = wxString::Format("s%d", i);
  }
  wxXmlDocument doc;
  wxXmlNode* root = new wxXmlNode(wxXML_ELEMENT_NODE, "filter");
  // The document owns root from here on, so the test must not delete it.
  doc.SetRoot(root);
  f.SaveXml(root);
  wxStringOutputStream out;
  ASSERT_TRUE(doc.Save(out));

  wxStringInputStream in(out.GetString());
  wxXmlDocument back;
  ASSERT_TRUE(back.Load(in));
  Filter g;
  g.LoadXml(back.GetRoot());
  EXPECT_EQ(g.mtag_v, -7);
  EXPECT_TRUE(g.trg_onpass);
  EXPECT_FALSE(g.pass_match);
  ASSERT_EQ(g.sieveCount, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(g.sieves[static_cast<size_t>(i)]->mask, 0xABCDEF0123456789ull + static_cast<uint64_t>(i));
    EXPECT_EQ(g.sieves[static_cast<size_t>(i)]->pos, i);
    EXPECT_EQ(g.sieves[static_cast<size_t>(i)]->name, wxString::Format("s%d", i));
  }
}

TEST(FilterXml, ReadingRules) {
  const char* xml =
      "<filter mtag='1' mtag_v='-1' mdir='1' mdir_val='L' pass_match='true' tag_onpass_v='12abc'>"
      "<!-- a comment is not a sieve -->"
      "<anything pass_onmatch='1' mask='ff' val='0x0F' len='4294967295' pos='3'/>"
      "</filter>";
  wxStringInputStream in(xml);
  wxXmlDocument doc;
  ASSERT_TRUE(doc.Load(in));
  Filter f;
  f.LoadXml(doc.GetRoot());
  EXPECT_TRUE(f.mtag);
  EXPECT_EQ(f.mtag_v, -1);
  EXPECT_EQ(f.mdir_val, 0);         // only a lower-case "l" means loop-back
  // A new filter has pass_match true, so false proves that the text was read and not skipped.
  EXPECT_FALSE(f.pass_match);       // only "1" is true
  EXPECT_EQ(f.tag_onpass_v, 12);    // the leading number
  ASSERT_EQ(f.sieveCount, 1);       // any child element is a sieve, comments are not
  // Hex digits are accepted with or without the 0x prefix.
  EXPECT_EQ(f.sieves[0]->mask, 0xFFu);
  EXPECT_EQ(f.sieves[0]->val, 0x0Fu);
  EXPECT_EQ(f.sieves[0]->len, -1);  // taken as 32 bits
  EXPECT_EQ(f.sieves[0]->pos, 3);
}

TEST(FilterXml, MissingOrNonNumericAttributesKeepTheField) {
  wxStringInputStream in("<filter mtag_v='x'><sieve/></filter>");
  wxXmlDocument doc;
  ASSERT_TRUE(doc.Load(in));
  Filter f;
  // Set before loading so that a reset to some default would show. Unlike "12abc" above, "x" has
  // no leading number to take.
  f.mtag_v = 5;
  f.LoadXml(doc.GetRoot());
  EXPECT_EQ(f.mtag_v, 5);
  ASSERT_EQ(f.sieveCount, 1);
  EXPECT_TRUE(f.sieves[0]->pass_onmatch);  // the new sieve's default
}

TEST(FilterXml, ElementWithoutChildrenHasNoSieves) {
  wxStringInputStream in("<filter mtag='0'/>");
  wxXmlDocument doc;
  ASSERT_TRUE(doc.Load(in));
  Filter f;
  f.LoadXml(doc.GetRoot());
  EXPECT_EQ(f.sieveCount, 0);
}

}  // namespace
