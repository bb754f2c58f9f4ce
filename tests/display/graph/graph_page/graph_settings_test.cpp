// The "graphpanel" element: what is written, and how damaged or foreign
// elements read back.
#include "display/graph/graph_settings.h"

#include <gtest/gtest.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include <climits>
#include <map>
#include <memory>
#include <string>

namespace {

// A document parsed from text, as the settings file's loader gets it.
std::unique_ptr<wxXmlDocument> Parse(const std::string& xml) {
  // The caller must hold the returned document while it uses the nodes, since the document owns
  // them.
  wxStringInputStream in(wxString::FromUTF8(xml.c_str()));
  auto doc = std::make_unique<wxXmlDocument>();
  // A fatal ASSERT needs a function returning void, so a failed parse is recorded here and the
  // document is still returned.
  EXPECT_TRUE(doc->Load(in));
  return doc;
}

// Every value lies inside the range LoadXml accepts, with ymin below ymax, so a round trip changes
// nothing and any difference in a damaged case comes from its attributes.
GraphSettings Sample() {
  GraphSettings s;
  s.timeBase = 2000000;
  s.ymin = -250;
  s.ymax = -20;
  s.xyPointSize = 4;
  s.xyBufferSize = 777;
  s.historySize = 300000;
  s.fps = 12;
  return s;
}

// A field added to GraphSettings goes unchecked until it is listed here, in Sample() and in the
// table test's map.
void ExpectEqual(const GraphSettings& a, const GraphSettings& b) {
  EXPECT_EQ(a.timeBase, b.timeBase);
  EXPECT_EQ(a.ymin, b.ymin);
  EXPECT_EQ(a.ymax, b.ymax);
  EXPECT_EQ(a.xyPointSize, b.xyPointSize);
  EXPECT_EQ(a.xyBufferSize, b.xyBufferSize);
  EXPECT_EQ(a.historySize, b.historySize);
  EXPECT_EQ(a.fps, b.fps);
}

TEST(GraphSettingsXml, WrittenInOrderAndReadBack) {
  wxXmlNode e(wxXML_ELEMENT_NODE, "graphpanel");
  // The attributes are joined in list order, so the string comparison below fails on a changed
  // order as well as on a changed name or value.
  Sample().SaveXml(&e);
  std::string written;
  for (wxXmlAttribute* a = e.GetAttributes(); a != nullptr; a = a->GetNext())
    written += a->GetName().ToStdString() + "=" + a->GetValue().ToStdString() + " ";
  // bufsz holds the XY points buffer, xybufsz the rolling history.
  EXPECT_EQ(written, "xscale=2000000 yminscale=-250 ymaxscale=-20 xyptsz=4 bufsz=777 xybufsz=300000 fps=12 ");
  // Starts from the defaults rather than Sample(), so values that differ from them can only come
  // from the attributes.
  GraphSettings back;
  back.LoadXml(&e);
  ExpectEqual(back, Sample());
}

TEST(GraphSettingsXml, DamagedAttributesAreRepairedOrIgnored) {
  struct Case {
    const char* name;
    const char* attributes;
    std::map<std::string, int64_t> expect;  // fields that differ from Sample()
  };
  // Some inputs are picked to expose a shortcut: 4294967286 cut to 32 bits would be -10, a
  // believable ymax, yet -20 must stay. Equal ends of 40 become 40 and 41, but at 2147483647 there
  // is no room above, so the minimum drops to 2147483646 instead.
  const Case cases[] = {
      {"missing attributes keep the current values", "fps=\"20\"", {{"fps", 20}}},
      {"fps 0 keeps the rate", "fps=\"0\"", {}},
      {"fps that is not a number keeps the rate", "fps=\"abc\"", {}},
      {"fps with trailing text keeps the rate", "fps=\"7x\"", {}},
      {"fps above 25 gives 25", "fps=\"60\"", {{"fps", 25}}},
      {"negative fps keeps the rate", "fps=\"-5\"", {}},
      {"text without digits keeps the value", "yminscale=\"low\" xyptsz=\"\"", {}},
      {"leading digits are read", "yminscale=\" -30abc\"", {{"ymin", -30}}},
      {"numbers beyond 32 bits keep the value", "ymaxscale=\"4294967286\" yminscale=\"-99999999999\"", {}},
      {"equal ends give max = min + 1", "yminscale=\"40\" ymaxscale=\"40\"", {{"ymin", 40}, {"ymax", 41}}},
      {"reversed ends are swapped", "yminscale=\"90\" ymaxscale=\"10\"", {{"ymin", 10}, {"ymax", 90}}},
      {"equal ends at the top", "yminscale=\"2147483647\" ymaxscale=\"2147483647\"",
       {{"ymin", 2147483646}, {"ymax", 2147483647}}},
      {"buffer sizes clamp to the dialog range", "bufsz=\"1\" xybufsz=\"99999999\"",
       {{"xyBufferSize", 5}, {"historySize", 16777215}}},
      {"huge and negative buffer sizes", "bufsz=\"2147483647\" xybufsz=\"-7\"",
       {{"xyBufferSize", 16777215}, {"historySize", 0}}},
      {"time base clamps to the slider", "xscale=\"1\"", {{"timeBase", 50000}}},
      {"time base above the slider", "xscale=\"4000000000\"", {{"timeBase", 10000000}}},
      {"negative time base keeps the value", "xscale=\"-1\"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = Parse(std::string("<VemoConf><graphpanel ") + c.attributes + "/></VemoConf>");
    // A fresh Sample() per case keeps one case's repairs out of the next and gives "keeps the
    // value" a known meaning.
    GraphSettings s = Sample();
    // No text separates the two tags, so the root's first child is the graphpanel element itself.
    s.LoadXml(doc->GetRoot()->GetChildren());
    std::map<std::string, int64_t> want = {{"timeBase", 2000000}, {"ymin", -250}, {"ymax", -20},
                                           {"xyPointSize", 4},    {"xyBufferSize", 777}, {"historySize", 300000},
                                           {"fps", 12}};
    // Keys must match the names read below: a misspelt one adds an unread entry, and the field is
    // still compared with its Sample() value.
    for (const auto& kv : c.expect) want[kv.first] = kv.second;
    EXPECT_EQ(s.timeBase, want["timeBase"]);
    EXPECT_EQ(s.ymin, want["ymin"]);
    EXPECT_EQ(s.ymax, want["ymax"]);
    EXPECT_EQ(s.xyPointSize, want["xyPointSize"]);
    EXPECT_EQ(s.xyBufferSize, want["xyBufferSize"]);
    EXPECT_EQ(s.historySize, want["historySize"]);
    EXPECT_EQ(s.fps, want["fps"]);
  }
}

TEST(GraphSettingsXml, OnlyAnElementIsRead) {
  // Whitespace and a comment before the element are nodes too.
  auto doc = Parse("<VemoConf>\n  <!-- graph -->\n  <graphpanel fps=\"3\"/>\n</VemoConf>");
  GraphSettings s = Sample();
  int elements = 0;
  for (wxXmlNode* n = doc->GetRoot()->GetChildren(); n != nullptr; n = n->GetNext()) {
    // Each node is passed unfiltered, so LoadXml itself has to skip the comment node.
    s.LoadXml(n);
    elements += n->GetType() == wxXML_ELEMENT_NODE;
  }
  EXPECT_EQ(elements, 1);
  EXPECT_EQ(s.fps, 3);
  // A null node leaves the settings as they were, so fps stays at the 3 just read.
  s.LoadXml(nullptr);
  EXPECT_EQ(s.fps, 3);
}

}  // namespace
