// The "commandpanel" element: written in the exact attribute order, read
// back unchanged from a real file, and the loading of damaged or hand-edited
// elements from small fixture files.
#include "app/commands/cmd_panel_xml.h"

#include <gtest/gtest.h>
#include <wx/xml/xml.h>

#include <fstream>
#include <sstream>
#include <string>


namespace {

using namespace vemo::app;

// Reads in binary mode so that the text is compared exactly as stored. A file that cannot be
// opened gives an empty string, which then fails the searches of the caller.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The commandpanel element of a settings file.
const wxXmlNode* PanelOf(const wxXmlDocument& doc) {
  // Looks only at the root's direct children and returns the first match, or null when there is
  // none. The node still belongs to the document, which must outlive it.
  for (const wxXmlNode* n = doc.GetRoot()->GetChildren(); n; n = n->GetNext())
    if (n->GetName() == "commandpanel") return n;
  return nullptr;
}

CommandPanelSettings Sample(bool periodic) {
  CommandPanelSettings s;
  // The widths differ from column to column (50, 51, 52 and 60 to 68), so two columns swapped on
  // saving or loading would show.
  for (int c = 0; c < kCmdColumns; ++c) s.cmdWidths[c] = 50 + c;
  for (int c = 0; c < kParamColumns; ++c) s.paramWidths[c] = 60 + c;
  s.periodic = periodic;
  s.period = 25;
  CommandPanelSettings::Param a;
  // The texts stand in the order of the parameter columns, because the loop below copies them by
  // index.
  const char* cells[] = {"speed", "1", "2", "U16BE", "0xffff", "1000", "-1000", "4", "drive"};
  for (int c = 0; c < kParamColumns; ++c) a.row.cells[c] = cells[c];
  // The ampersand and the quotes have to be escaped in an attribute, so this value tests the
  // escaping on the way out and back.
  a.defaultVal = "file:/tmp/ramp & \"steps\".csv";
  a.enabled = true;
  // Set in both modes, so that the test can tell a state left out on saving from one that was not
  // set.
  a.togglePushed = true;
  CommandPanelSettings::Param b;
  b.row.cells[kParamName] = "<none>";
  b.row.cells[kParamCmdNum] = "2";
  b.defaultVal = "NONE";
  s.params = {a, b};
  CmdRowText c1, c2;
  c1.cells[kCmdName] = "go";
  c1.cells[kCmdString] = "01 02 03 04 ";
  c1.cells[kCmdDest] = "udp out";
  c2.cells[kCmdName] = "stop";
  s.commands = {c1, c2};
  return s;
}

TEST(CommandPanelXml, RoundTripThroughARealFile) {
  for (const bool periodic : {false, true}) {
    wxXmlDocument doc;
    // The document takes ownership of the root, and the root of the element added below, so
    // neither is deleted here.
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "VemoConf");
    doc.SetRoot(root);
    auto* e = new wxXmlNode(wxXML_ELEMENT_NODE, "commandpanel");
    root->AddChild(e);
    const CommandPanelSettings s = Sample(periodic);
    SaveCommandPanel(e, s);
    const std::string path = ::testing::TempDir() + "commandpanel_roundtrip.xvmo";
    ASSERT_TRUE(doc.Save(path));

    const std::string text = ReadFile(path);
    // The searched text is one unbroken tag, so an attribute that is missing, added or in another
    // place makes the search fail.
    const std::string tag = std::string("<commandpanel cmdtab_w0=\"50\" cmdtab_w1=\"51\" cmdtab_w2=\"52\" "
                                        "parmtab_w0=\"60\" parmtab_w1=\"61\" parmtab_w2=\"62\" parmtab_w3=\"63\" "
                                        "parmtab_w4=\"64\" parmtab_w5=\"65\" parmtab_w6=\"66\" parmtab_w7=\"67\" "
                                        "parmtab_w8=\"68\" periodic_en=\"") +
                            (periodic ? "true" : "false") + "\" periodic_val=\"25\">";
    EXPECT_NE(text.find(tag), std::string::npos) << text;
    // The ending differs by mode: with periodic sending off, the tag must close right after
    // "enabled", although the sample has the toggle pushed.
    const std::string param = std::string(
                                  "<parameter name=\"speed\" cmdnum=\"1\" offset=\"2\" pkttype=\"U16BE\" "
                                  "valmask=\"0xffff\" rangemax=\"1000\" rangemin=\"-1000\" shift=\"4\" grp=\"drive\" "
                                  "defaultval=\"file:/tmp/ramp &amp; &quot;steps&quot;.csv\" enabled=\"true\"") +
                              (periodic ? " toggle_pushed=\"true\"/>" : "/>");
    EXPECT_NE(text.find(param), std::string::npos) << text;
    EXPECT_NE(text.find("<cmdstring name=\"go\" cmdstring=\"01 02 03 04 \" interf=\"udp out\"/>"), std::string::npos);
    // Parameters first, then commands.
    EXPECT_LT(text.find("name=\"&lt;none&gt;\""), text.find("<cmdstring"));

    // A second document is loaded from the file, so what is compared below has passed through the
    // disk and not just through the nodes in memory.
    wxXmlDocument back;
    ASSERT_TRUE(back.Load(path));
    const CommandPanelSettings r = LoadCommandPanel(PanelOf(back));
    for (int c = 0; c < kCmdColumns; ++c) EXPECT_EQ(r.cmdWidths[c], s.cmdWidths[c]);
    for (int c = 0; c < kParamColumns; ++c) EXPECT_EQ(r.paramWidths[c], s.paramWidths[c]);
    EXPECT_EQ(r.periodic, periodic);
    EXPECT_EQ(r.period, 25);
    ASSERT_EQ(r.params.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      for (int c = 0; c < kParamColumns; ++c) EXPECT_EQ(r.params[i].row.cells[c], s.params[i].row.cells[c]);
      EXPECT_EQ(r.params[i].defaultVal, s.params[i].defaultVal);
      EXPECT_EQ(r.params[i].enabled, s.params[i].enabled);
    }
    EXPECT_EQ(r.params[0].togglePushed, periodic);  // written only in periodic mode
    ASSERT_EQ(r.commands.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
      for (int c = 0; c < kCmdColumns; ++c) EXPECT_EQ(r.commands[i].cells[c], s.commands[i].cells[c]);
  }
}

// Missing attributes give the empty text (shift "0"), never the value of an
// earlier element; comments and text are no commands; unusable widths and
// periods are left out.
TEST(CommandPanelXml, GapsAndCommentsInAFixture) {
  wxXmlDocument doc;
  ASSERT_TRUE(doc.Load(VEMO_FIXTURES "/commandpanel_gaps.xml"));
  const CommandPanelSettings s = LoadCommandPanel(PanelOf(doc));
  // A width that was left out tests as false, which keeps it apart from a width that was read,
  // such as the 120 of the next column.
  EXPECT_FALSE(s.cmdWidths[0]);
  EXPECT_EQ(s.cmdWidths[1], 120);
  EXPECT_FALSE(s.cmdWidths[2]);    // negative
  EXPECT_FALSE(s.paramWidths[0]);  // too wide
  EXPECT_FALSE(s.paramWidths[8]);  // not a number
  EXPECT_EQ(s.periodic, true);
  EXPECT_EQ(s.period, 1000);  // clamped to the spin's range

  ASSERT_EQ(s.params.size(), 2u);
  EXPECT_EQ(s.params[0].row.cells[kParamGroup], "drive");
  EXPECT_EQ(s.params[0].defaultVal, "2*t");
  EXPECT_TRUE(s.params[0].enabled);
  EXPECT_TRUE(s.params[0].togglePushed);
  // This parameter comes after a fully filled one, so a value carried over from there, such as the
  // group "drive", would show in the checks below.
  const CommandPanelSettings::Param& bare = s.params[1];
  EXPECT_EQ(bare.row.cells[kParamCmdNum], "2");
  for (const int c : {kParamName, kParamOffset, kParamPktType, kParamMask, kParamRangeMax, kParamRangeMin, kParamGroup})
    EXPECT_EQ(bare.row.cells[c], "") << "column " << c;
  EXPECT_EQ(bare.row.cells[kParamShift], "0");
  EXPECT_EQ(bare.defaultVal, "");
  EXPECT_FALSE(bare.enabled);
  EXPECT_FALSE(bare.togglePushed);

  ASSERT_EQ(s.commands.size(), 2u);
  EXPECT_EQ(s.commands[0].cells[kCmdString], "01 02 03 04 ");
  // A command element without usable attributes still counts as a row; its cells are just empty.
  for (int c = 0; c < kCmdColumns; ++c) EXPECT_EQ(s.commands[1].cells[c], "") << "column " << c;
}

// Parameters past the limit are skipped; the commands after them are read.
TEST(CommandPanelXml, ParametersPastTheLimit) {
  wxXmlDocument doc;
  ASSERT_TRUE(doc.Load(VEMO_FIXTURES "/commandpanel_limit.xml"));
  // The second argument lowers the limit to 2, so a small fixture is enough to pass it.
  const CommandPanelSettings s = LoadCommandPanel(PanelOf(doc), 2);
  ASSERT_EQ(s.params.size(), 2u);
  EXPECT_EQ(s.params[1].row.cells[kParamName], "b");
  ASSERT_EQ(s.commands.size(), 3u);
  EXPECT_EQ(s.commands[2].cells[kCmdName], "third");
  EXPECT_EQ(s.period, 1);  // 0 raised to the spin's minimum
  EXPECT_FALSE(s.periodic);

  // The panel's own limit.
  wxXmlNode e(wxXML_ELEMENT_NODE, "commandpanel");
  // Two parameters more than the limit, numbered from 1. The last one kept must be "P 256", which
  // shows that the first ones are kept and the surplus at the end is dropped.
  for (int i = 0; i < kMaxParams + 2; ++i) {
    auto* p = new wxXmlNode(wxXML_ELEMENT_NODE, "parameter");
    p->AddAttribute("name", wxString::Format("P %d", i + 1));
    e.AddChild(p);
  }
  // The command stands behind the surplus parameters, so it is found only if reading goes on after
  // the limit is reached.
  e.AddChild(new wxXmlNode(wxXML_ELEMENT_NODE, "cmdstring"));
  const CommandPanelSettings big = LoadCommandPanel(&e);
  EXPECT_EQ(big.params.size(), static_cast<size_t>(kMaxParams));
  EXPECT_EQ(big.params.back().row.cells[kParamName], "P 256");
  EXPECT_EQ(big.commands.size(), 1u);
}

}  // namespace
