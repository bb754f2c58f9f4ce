// The settings file's own elements: the window switches and the interface
// list, and the document's bytes.
#include "app/settings/settings_xml.h"

#include <gtest/gtest.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vemo::app;

std::unique_ptr<wxXmlDocument> Parse(const std::string& text) {
  auto doc = std::make_unique<wxXmlDocument>();
  EXPECT_TRUE(ParseDocument(text, doc.get())) << text;
  return doc;
}

TEST(SettingsXml, GeneralRoundTripInTheFileOrder) {
  wxXmlDocument doc;
  auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "VemoConf");
  doc.SetRoot(root);
  auto* general = new wxXmlNode(root, wxXML_ELEMENT_NODE, "general");
  GeneralSwitches s;
  s.xyEnabled = true;
  s.showAdvanced = false;
  s.numEnabled = false;
  s.rolling = true;
  SaveGeneral(general, s);
  const std::string bytes = DocumentBytes(doc);
  EXPECT_NE(bytes.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), std::string::npos);
  EXPECT_NE(bytes.find("\n  <general xy_enabled=\"1\" show_advanced=\"0\" num_enabled=\"0\" rolling=\"1\"/>"),
            std::string::npos)
      << bytes;

  GeneralSwitches back;
  const GeneralFound found = LoadGeneral(Parse(bytes)->GetRoot()->GetChildren(), &back);
  EXPECT_TRUE(found.showAdvanced && found.xyEnabled && found.numEnabled && found.rolling);
  EXPECT_TRUE(back.xyEnabled);
  EXPECT_FALSE(back.showAdvanced);
  EXPECT_FALSE(back.numEnabled);
  EXPECT_TRUE(back.rolling);
}

TEST(SettingsXml, MissingSwitchKeepsItsValue) {
  // Each switch stands for itself: an absent one is not taken from the one
  // read before it.
  struct Case {
    const char* element;
    bool showAdvanced, xy, num, rolling;
  } cases[] = {
      {"<general num_enabled=\"1\"/>", true, true, true, true},
      {"<general num_enabled=\"0\"/>", true, true, false, true},
      {"<general show_advanced=\" -0\"/>", false, true, true, true},
      {"<general show_advanced=\"yes\"/>", true, true, true, true},  // no number: kept
      {"<general show_advanced=\"2x\" rolling=\"true\"/>", true, true, true, false},
  };
  for (const Case& c : cases) {
    GeneralSwitches s;
    s.showAdvanced = s.xyEnabled = s.numEnabled = s.rolling = true;
    LoadGeneral(Parse(c.element)->GetRoot(), &s);
    SCOPED_TRACE(c.element);
    EXPECT_EQ(s.showAdvanced, c.showAdvanced);
    EXPECT_EQ(s.xyEnabled, c.xy);
    EXPECT_EQ(s.numEnabled, c.num);
    EXPECT_EQ(s.rolling, c.rolling);
  }
}

TEST(SettingsXml, InterfacesAreTheElementChildrenWithAConfig) {
  const auto doc = Parse(
      "<ifaces>\n"
      "  <interface name=\"U1\" config=\"UDP socket:127.0.0.1,1024,127.0.0.1,1025,0\"/>\n"
      "  <!-- a comment is not an interface -->\n"
      "  <interface name=\"no config\"/>\n"
      "  <interface config=\"Magtrol serial driver:Device /dev/ttyUSB0, Baud rate 19200\"/>\n"
      "  <other name=\"S\" config=\"x:y\"/>\n"
      "</ifaces>");
  const std::vector<IfaceText> list = LoadIfaceTexts(doc->GetRoot());
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "U1");
  EXPECT_EQ(list[0].config, "UDP socket:127.0.0.1,1024,127.0.0.1,1025,0");
  EXPECT_EQ(list[1].name, "");  // never the previous element's name
  EXPECT_EQ(list[1].config, "Magtrol serial driver:Device /dev/ttyUSB0, Baud rate 19200");
  EXPECT_EQ(list[2].config, "x:y");  // the element name is not examined

  std::unique_ptr<wxXmlNode> node(MakeIfaceNode(list[0]));
  EXPECT_EQ(node->GetName(), "interface");
  ASSERT_NE(node->GetAttributes(), nullptr);
  EXPECT_EQ(node->GetAttributes()->GetName(), "name");
  EXPECT_EQ(node->GetAttributes()->GetNext()->GetName(), "config");
}

TEST(SettingsXml, BrokenBytesDoNotParse) {
  wxLogNull quiet;  // the toolkit logs the parse error
  wxXmlDocument doc;
  EXPECT_FALSE(ParseDocument("", &doc));
  EXPECT_FALSE(ParseDocument("<VemoConf filename=\"x\"", &doc));
  EXPECT_FALSE(ParseDocument(std::string("<VemoConf>\0</VemoConf>", 21), &doc));
}

std::string Nested(int levels, const std::string& open = "<a>", const std::string& close = "</a>") {
  std::string s;
  for (int i = 0; i < levels; ++i) s += open;
  for (int i = 0; i < levels; ++i) s += close;
  return s;
}

TEST(SettingsXml, ElementDepthIsCountedWithoutATree) {
  const struct {
    std::string text;
    int depth;
  } cases[] = {
      {"", 0},
      {"<VemoConf/>", 1},
      {"<?xml version=\"1.0\"?>\n<VemoConf><general a=\"1\"/><ifaces><interface/></ifaces></VemoConf>", 3},
      // Markup inside comments, CDATA, processing instructions, declarations
      // and attribute values does not nest.
      {"<r><!-- <a><b><c> --><![CDATA[<a><b>]]><?pi <a><b>?></r>", 1},
      {"<!DOCTYPE r [ <!ELEMENT r ANY> ]><r x=\"<a>\" y='/>' z=\"a/\"><b/></r>", 2},
      {"<r><a></a><a><b></b></a></r>", 3},
      {Nested(256), 256},
      {"<r>" + Nested(300, "<a x='>'>") + "</r>", 257},  // stops counting past the limit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    EXPECT_EQ(ElementDepth(c.text, 256), c.depth);
  }
}

// A well-formed file of 200,000 nested elements killed the program at every
// start: the toolkit frees a document's tree recursively, which overflowed
// the stack. No file of the program's nests more than a few levels.
TEST(SettingsXml, DocumentsNestedTooDeeplyAreRefusedBeforeTheyAreBuilt) {
  wxXmlDocument doc;
  wxString why;
  EXPECT_TRUE(ParseDocument("<VemoConf>" + Nested(kMaxSettingsDepth - 1) + "</VemoConf>", &doc, &why));
  EXPECT_TRUE(why.empty());
  for (const int levels : {kMaxSettingsDepth, 200000}) {
    SCOPED_TRACE(levels);
    wxXmlDocument deep;
    EXPECT_FALSE(ParseDocument("<VemoConf>" + Nested(levels) + "</VemoConf>", &deep, &why));
    EXPECT_EQ(why, "its elements nest deeper than 256 levels");
    EXPECT_EQ(deep.GetRoot(), nullptr);
  }
  // The XML reader's own complaint, taken from the toolkit's log into `why`.
  EXPECT_FALSE(ParseDocument("<VemoConf><general></VemoConf>", &doc, &why));
  EXPECT_EQ(why, "XML parsing error: 'mismatched tag' at line 1");
}

// A name with a control character or a NUL in it (pasted into a grid cell or
// a dialog) used to be written as it stood: the file no longer parsed, or
// ended at the NUL, and the next start lost every setting.
TEST(SettingsXml, TextsXmlCannotHoldStillLoadBack) {
  wxXmlDocument doc;
  auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "VemoConf");
  doc.SetRoot(root);
  wxString name = "speed";
  name += wxUniChar(0x1b);
  name += "2";
  name += wxUniChar(0);
  name += "tail\t\n";
  wxString config = "UDP socket:127.0.0.1,1024,127.0.0.1,1024,0";
  config += wxUniChar(0xFFFE);
  auto* text = new wxXmlNode(root, wxXML_ELEMENT_NODE, "description");
  root->AddChild(MakeIfaceNode({name, config}));
  text->AddChild(new wxXmlNode(wxXML_TEXT_NODE, "", wxString("bell") + wxUniChar(7)));

  const std::string bytes = DocumentBytes(doc);
  const auto back = Parse(bytes);
  const std::vector<IfaceText> ifaces = LoadIfaceTexts(back->GetRoot());
  ASSERT_EQ(ifaces.size(), 1u);
  wxString want = "speed";
  want += wxUniChar(0xFFFD);
  want += "2";
  want += wxUniChar(0xFFFD);
  want += "tail\t\n";
  EXPECT_EQ(ifaces[0].name, want);
  EXPECT_EQ(ifaces[0].config, wxString("UDP socket:127.0.0.1,1024,127.0.0.1,1024,0") + wxUniChar(0xFFFD));
  EXPECT_EQ(back->GetRoot()->GetChildren()->GetNodeContent(), wxString("bell") + wxUniChar(0xFFFD));
  // The document handed in is left as it was.
  EXPECT_EQ(root->GetChildren()->GetNext()->GetAttribute("name"), name);
}

}  // namespace
