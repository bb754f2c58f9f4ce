// The settings file as a whole: the document the program writes (root,
// version, element order, the interface list), the reading of a document's
// elements in file order with the older elements and unknown ones, and how
// a real file on the disk reads (missing, unreadable, not XML).
#include "app/settings/settings_doc.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/settings/safe_file.h"

namespace {

using namespace vemo::app;
namespace fs = std::filesystem;

// Fills each page element with one attribute naming it, and records the
// elements handed to it when reading, in order.
class RecordingParts : public SettingsParts {
 public:
  void SaveTrigger(wxXmlNode* e) override { e->AddAttribute("by", "trigger"); }
  // A node constructed with a parent links itself into that parent, which then owns it, so nothing
  // here keeps or deletes the pointer.
  void SaveSourcePanel(wxXmlNode* e) override {
    new wxXmlNode(e, wxXML_ELEMENT_NODE, "sources");
  }
  void SaveCommandPanel(wxXmlNode* e) override { e->AddAttribute("by", "cmd"); }
  void SaveGraphPanel(wxXmlNode* e) override { e->AddAttribute("fps", "25"); }

  void LoadTrigger(const wxXmlNode* e) override { Add("trigger", e); }
  void LoadGeneral(const wxXmlNode* e) override { Add("general", e); }
  void LoadCommandPanel(wxXmlNode* e) override { Add("commandpanel", e); }
  void ImportLegacyLeds(const wxXmlNode* first) override { Add("ledpanel", first); }
  void ImportLegacyGraphs(const wxXmlNode* first) override { Add("vars", first); }
  void LoadSourcePanel(const wxXmlNode* e) override { Add("sourcepanel", e); }
  // Flattens the whole list into a single entry, such as "ifaces(a=UDP socket:x;)", so one string
  // comparison covers the number, order and contents of the interfaces. The explicit UTF-8
  // conversion keeps names outside ASCII independent of the locale.
  void LoadIfaces(const std::vector<IfaceText>& t) override {
    std::string s = "ifaces(";
    for (const IfaceText& i : t) s += i.name.ToStdString(wxConvUTF8) + "=" + i.config.ToStdString(wxConvUTF8) + ";";
    calls.push_back(s + ")");
  }
  void LoadGraphPanel(wxXmlNode* e) override { Add("graphpanel", e); }

  // "name" or "name:first child's name" for the older elements.
  void Add(const char* what, const wxXmlNode* e) {
    // The two older elements are handed over as their first child rather than as themselves, so
    // that child's name is recorded to prove which node arrived. An element without children
    // arrives as null and is recorded as "vars:none".
    std::string s = what;
    if (e != nullptr && (s == "ledpanel" || s == "vars")) s += ":" + e->GetName().ToStdString();
    else if (e == nullptr) s += ":none";
    calls.push_back(s);
  }
  std::vector<std::string> calls;
};

// Puts one space between the entries. Entries may contain spaces themselves, so the result is
// meant for comparing and not for splitting again.
std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += (s.empty() ? "" : " ") + x;
  return s;
}

// Compares the whole output byte for byte, so element order, attribute order, indentation and the
// final newline are all part of the format being held. The general and ifaces elements come from
// the arguments, and the four others are filled by the parts object.
TEST(SettingsDoc, TheDocumentTheProgramWrites) {
  RecordingParts parts;
  GeneralSwitches general;
  // Only this switch is changed. The other three values in the expected text, 0 for xy_enabled and
  // 1 for show_advanced and num_enabled, are therefore the defaults of GeneralSwitches.
  general.rolling = true;
  const std::vector<IfaceText> ifaces = {{"bench udp", "UDP socket:127.0.0.1,1024,127.0.0.1,1025,0"},
                                         {"", "Magtrol serial driver:Device /dev/ttyUSB0, Baud rate 19200"}};
  // The title holds all of <, >, & and the double quote, each of which must come out as an entity
  // inside the attribute.
  const std::string bytes = BuildSettingsFile("Motor bench <3> & \"co\"", general, ifaces, &parts);
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<VemoConf filename=\"Motor bench &lt;3&gt; &amp; &quot;co&quot;\" version=\"V11\">\n"
      "  <general xy_enabled=\"0\" show_advanced=\"1\" num_enabled=\"1\" rolling=\"1\"/>\n"
      "  <trigger by=\"trigger\"/>\n"
      "  <sourcepanel>\n"
      "    <sources/>\n"
      "  </sourcepanel>\n"
      "  <commandpanel by=\"cmd\"/>\n"
      "  <graphpanel fps=\"25\"/>\n"
      "  <ifaces>\n"
      "    <interface name=\"bench udp\" config=\"UDP socket:127.0.0.1,1024,127.0.0.1,1025,0\"/>\n"
      "    <interface name=\"\" config=\"Magtrol serial driver:Device /dev/ttyUSB0, Baud rate 19200\"/>\n"
      "  </ifaces>\n"
      "</VemoConf>\n";
  EXPECT_EQ(bytes, expected);

  // Without interfaces the element stays, empty.
  const std::string none = BuildSettingsFile("", GeneralSwitches(), {}, &parts);
  EXPECT_NE(none.find("  <ifaces/>\n"), std::string::npos) << none;
}

TEST(SettingsDoc, ElementsAreReadInFileOrderByTheirExactNames) {
  // Each oddity here has its counterpart in the expected calls. The root's name and version are
  // not checked, and "Trigger" with a capital is passed over. Inside ifaces, an entry counts by
  // having a config, whatever its element name, so "iface" is kept and "no config" is dropped. The
  // sourcepanel inside "unknown" is not reached, because only direct children of the root are
  // read. The order differs from the one the program writes, which shows that the calls follow the
  // file.
  const char* xml = R"(<?xml version="1.0"?>
<Other version="V3" filename="not examined">
  <!-- a comment -->
  <graphpanel/>
  <trigger/>
  <Trigger/>
  <ifaces>
    <interface name="a" config="UDP socket:x"/>
    text between
    <iface name="b" config="Generic COM Port serial driver:y"/>
    <interface name="no config"/>
  </ifaces>
  <ledpanel><led caption="x"/></ledpanel>
  <vars/>
  <general/>
  <unknown><sourcepanel/></unknown>
  <sourcepanel/>
  <commandpanel/>
</Other>)";
  wxXmlDocument doc;
  ASSERT_TRUE(ParseDocument(xml, &doc));
  RecordingParts parts;
  LoadSettingsElements(doc.GetRoot(), &parts);
  // The interface list makes one call at the place of its element, not one for each interface.
  EXPECT_EQ(Joined(parts.calls),
            "graphpanel trigger ifaces(a=UDP socket:x;b=Generic COM Port serial driver:y;) ledpanel:led vars:none "
            "general sourcepanel commandpanel");
}

// Takes the full path through the disk: build, write, read, then hand out the elements. Names
// outside ASCII in both the title and an interface show that the bytes stay UTF-8 all the way.
TEST(SettingsDoc, WrittenFileReadsBackToTheSameElements) {
  // An array and not a pointer to a literal, because mkdtemp changes the characters in place.
  char dir[] = "/tmp/vemo-settings-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/bench.xvmo";
  RecordingParts parts;
  const std::vector<IfaceText> ifaces = {{wxString::FromUTF8("ü-name"), "UDP socket:10.0.0.1,5000,10.0.0.2,5001,1"}};
  ASSERT_TRUE(
      WriteFileSafely(path, BuildSettingsFile(wxString::FromUTF8("Prüfstand"), GeneralSwitches(), ifaces, &parts)));

  wxXmlDocument doc;
  ASSERT_EQ(ReadSettingsDocument(wxString::FromUTF8(path.c_str()), &doc), SettingsRead::Ok);
  EXPECT_EQ(doc.GetRoot()->GetAttribute("filename"), wxString::FromUTF8("Prüfstand"));
  RecordingParts back;
  LoadSettingsElements(doc.GetRoot(), &back);
  // The same order in which BuildSettingsFile writes the elements, with the interfaces last.
  EXPECT_EQ(Joined(back.calls),
            "general trigger sourcepanel commandpanel graphpanel ifaces(" +
                wxString::FromUTF8("ü-name").ToStdString(wxConvUTF8) + "=UDP socket:10.0.0.1,5000,10.0.0.2,5001,1;)");
  fs::remove_all(dir);
}

// Prepares one file for each way a read can end, then checks both the result code and the exact
// reason text.
TEST(SettingsDoc, HowAFileOnTheDiskReads) {
  char dir[] = "/tmp/vemo-settings-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string base = dir;
  ASSERT_TRUE(WriteFileSafely(base + "/good.xvmo", "<VemoConf><general/></VemoConf>"));
  ASSERT_TRUE(WriteFileSafely(base + "/bare.xvmo", "<VemoConf/>"));
  ASSERT_TRUE(WriteFileSafely(base + "/typo.xvmo", "<VemoConf><generl/><srcpanel/><ifacez/></VemoConf>"));
  {
    // Holds a valid general element, so the refusal can only come from the nesting and not from a
    // lack of settings. The tags are balanced for the same reason: the text is well-formed XML.
    std::string deep = "<VemoConf><general/>";
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    for (int i = 0; i < 100000; ++i) deep += "</a>";
    ASSERT_TRUE(WriteFileSafely(base + "/deep.xvmo", deep + "</VemoConf>"));
  }
  ASSERT_TRUE(WriteFileSafely(base + "/cut.xvmo", "<?xml version=\"1.0\"?>\n<VemoConf>\n  <general"));
  ASSERT_TRUE(WriteFileSafely(base + "/empty.xvmo", ""));
  fs::create_directory(base + "/folder.xvmo");
  ASSERT_EQ(mkfifo((base + "/fifo.xvmo").c_str(), 0600), 0);  // would block a plain open-and-read
  {
    std::FILE* f = std::fopen((base + "/huge.xvmo").c_str(), "w");
    ASSERT_NE(f, nullptr);
    // Extends the file to one byte over the limit without writing any data, so the test stays
    // quick despite the size.
    ASSERT_EQ(ftruncate(fileno(f), static_cast<off_t>(kMaxSettingsBytes) + 1), 0);
    std::fclose(f);
  }
  const struct {
    const char* name;
    SettingsRead read;
    const char* why;
  } cases[] = {
      {"good.xvmo", SettingsRead::Ok, ""},
      {"missing.xvmo", SettingsRead::Missing, "No such file or directory"},
      {"cut.xvmo", SettingsRead::NotXml, "XML parsing error: 'unclosed token' at line 3"},
      {"empty.xvmo", SettingsRead::NotXml, "XML parsing error: 'no element found' at line 1"},
      {"deep.xvmo", SettingsRead::NotXml, "its elements nest deeper than 256 levels"},
      {"bare.xvmo", SettingsRead::NoSettings, "it holds no settings of this program"},
      {"typo.xvmo", SettingsRead::NoSettings, "it holds no settings of this program"},
      {"folder.xvmo", SettingsRead::Unreadable, "it is not a regular file"},
      {"fifo.xvmo", SettingsRead::Unreadable, "it is not a regular file"},
      {"huge.xvmo", SettingsRead::Unreadable, "it is larger than 64 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new document and reason for each case, so nothing is left over from the one before. For
    // the good file the reason has to stay empty.
    wxXmlDocument doc;
    wxString why;
    EXPECT_EQ(ReadSettingsDocument(base + "/" + c.name, &doc, &why), c.read);
    EXPECT_EQ(why.ToStdString(), c.why);
  }
  // The null document shows that an empty path is answered before anything is parsed.
  EXPECT_EQ(ReadSettingsDocument("", nullptr), SettingsRead::Missing);  // no per-user folder
  fs::remove_all(dir);
}

TEST(SettingsDoc, ElementsNothingReadsAreNamed) {
  wxXmlDocument doc;
  // "generl" appears twice but is reported once, and the names come in the order of the file. The
  // comment and the text are not elements, so they are not reported.
  ASSERT_TRUE(ParseDocument("<VemoConf><generl/><general/><srcpanel/><!-- c --><generl/><ifaces/>text</VemoConf>",
                            &doc));
  const std::vector<wxString> unread = UnreadElements(doc.GetRoot());
  ASSERT_EQ(unread.size(), 2u);
  EXPECT_EQ(unread[0], "generl");
  EXPECT_EQ(unread[1], "srcpanel");
  // One known element is enough, even with misspelled ones beside it.
  EXPECT_TRUE(HoldsSettings(doc.GetRoot()));
  // Parses into the same document again, replacing its tree. The word "general" now stands only in
  // a comment, which does not count as a setting.
  ASSERT_TRUE(ParseDocument("<VemoConf><generl/>text<!-- general --></VemoConf>", &doc));
  EXPECT_FALSE(HoldsSettings(doc.GetRoot()));
}

}  // namespace
