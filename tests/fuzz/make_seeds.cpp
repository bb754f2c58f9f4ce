// Writes the seed corpus of the fuzz targets (corpus/<target>/) with the
// program's own writers: settings-file elements saved by the code that saves
// them, config texts as the drivers write them, layout files as the window
// writes them, and the binary inputs of the read-path targets encoded from
// typical traffic. Run it from the top of the tree after a change to one of
// the formats:
//   build/asan/tests/fuzz/fuzz_make_seeds tests/fuzz/corpus
// Seeds a person wrote by hand (older layouts, damaged files) live in the
// same folders under names beginning with "hand-"; this program leaves them.
#include <wx/init.h>
#include <wx/xml/xml.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/cmd_panel_xml.h"
#include "app/settings/layout_ini.h"
#include "app/settings/settings_doc.h"
#include "app/settings/settings_xml.h"
#include "display/graph/graph_settings.h"
#include "display/graph/time_graph.h"
#include "display/graph/trigger.h"
#include "iface/data_filter.h"
#include "iface/drivers/iface_factory.h"
#include "iface/iface_mux.h"
#include "iface/udp/udp_iface.h"
#include "tests/fuzz/source_editor.h"
#include "tests/vars/recording_destination.h"
#include "vars/source_model.h"

namespace {

// Set by main before the first seed function runs. Both Write and SeedParts::Use build their paths
// on it, which is how SettingsFileSeeds finds the files written earlier in the same run.
std::string g_root;

// Replaces a file of the same name and leaves all others alone. The target's folder must exist, as
// an ofstream does not create one. A failure is reported on stderr and the run goes on with the
// next seed.
void Write(const std::string& target, const std::string& name, const std::string& bytes) {
  const std::string path = g_root + "/" + target + "/" + name;
  // Binary mode, as the seeds hold bare CR, LF and zero bytes that a text stream may translate on
  // some platforms.
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

// Takes the length from the vector, so zero bytes inside or at the end are kept.
std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A settings document whose root holds the elements `fill` adds.
std::string Document(const std::function<void(wxXmlNode* root)>& fill, const char* rootName = "VemoConf") {
  wxXmlDocument doc;
  auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, rootName);
  // The document owns the root from here on and deletes it with all the children `fill` adds, so
  // DocumentBytes has to run before `doc` goes out of scope.
  doc.SetRoot(root);
  fill(root);
  return vemo::app::DocumentBytes(doc);
}

// Appends `e` to `parent`'s children.
wxXmlNode* Append(wxXmlNode* parent, wxXmlNode* e) {
  // Walks to the last sibling so that elements keep the order of the calls. `parent` owns `e` once
  // it is linked in: callers pass a node made with new and do not delete it.
  wxXmlNode* last = parent->GetChildren();
  while (last != nullptr && last->GetNext() != nullptr) last = last->GetNext();
  if (last == nullptr) parent->AddChild(e);
  else parent->InsertChildAfter(e, last);
  return e;
}

// The new node is already in the tree when it is returned, so a SaveXml call can fill it in place.
wxXmlNode* Child(wxXmlNode* parent, const char* name) { return Append(parent, new wxXmlNode(wxXML_ELEMENT_NODE, name)); }

void FilterSeeds() {
  Write("filter_xml", "filters", Document([](wxXmlNode* root) {
          Filter a;
          a.tag_onpass = true;
          a.tag_onpass_v = 3;
          a.mintf = true;
          a.mintf_idx = 1;
          a.mdir = true;
          a.mdir_val = 1;
          Sieve* s = a.AddSieve();
          s->pos = 1;
          s->len = 2;
          s->mask = 0xFFFF;
          s->val = 0x0302;
          s->name = "id";
          s = a.AddSieve();
          s->pos = 0;
          // Nine bytes is one more than the 64-bit mask and value can cover.
          s->len = 9;
          s->mask = ~uint64_t{0};
          s->val = 0x1122334455667788ull;
          s->pass_onmatch = false;
          // Characters that XML has to escape, a tab and a non-ASCII letter, so that the seed
          // shows how a name is written out.
          s->name = wxString::FromUTF8("<all> & \"nine\" \t bytes \u00e9");
          a.SaveXml(Child(root, "filter"));
          Filter b;
          b.mtag = true;
          b.mtag_v = -7;
          // The inverted case: a filter with pass_match off passes the packets it does not match.
          b.pass_match = false;
          b.trg_onpass = true;
          b.SaveXml(Child(root, "filter"));
        }, "filters"));
  Write("filter_xml", "empty", Document([](wxXmlNode*) {}, "filters"));
}

using Editor = vemotest::SourceEditor;

void SourceSeeds() {
  Editor e;
  SourceModel& m = *e.model;
  struct Row {
    const char* dst, *name, *colour, *pos, *mask, *type, *math, *src, *group, *xy;
  };
  const Row rows[] = {
      {"Graph", "speed", "Red", "4", "0xffff", "U16LE", "x * 0.25", "udp a", "drive", "X 1"},
      {"Graph", "torque", "Blue", "6", "0xffffffff", "S32BE", "x / 1000", "udp a", "drive", "Y 1"},
      {"Led", "ready", "Green", "2", "0x8", "U8", "x", "Lo: udp b", "status", "NONE"},
      {"Log", "temp", "Orange", "0", "0xffffffff", "FP32LE", "sqrt(abs(x))+1", "udp b", "", "NONE"},
      {"Disabled", "spare", "Black", "1", "0xff", "S8", "x", "", "", "NONE"},
  };
  for (const Row& r : rows) {
    const int row = m.NewVar({});
    // Must stay in column order and hold kSourceColumns entries, since the loop below copies that
    // many cells by index.
    const char* cells[] = {r.dst, r.name, r.colour, r.pos, r.mask, r.type, r.math, r.src, r.group, r.xy};
    for (int c = 0; c < kSourceColumns; ++c) m.SetCell(row, c, cells[c]);
    const int s = m.AddSieve(row);
    m.SetSieveRow(row, s, SieveRow{"F_id", "0x100", "0x7ff", "2", "0", "pass"});
  }
  // Row 0 gets a second sieve, of the other kind (kill instead of pass), so the seed has a row
  // with two sieves beside rows with one.
  const int s = m.AddSieve(0);
  m.SetSieveRow(0, s, SieveRow{"not boot", "0x1", "0x1", "1", "3", "kill"});
  Write("source_panel", "sourcepanel", Document([&](wxXmlNode* root) {
          m.SaveXml(Child(root, "sourcepanel"), {60, 120, 80, 60, 90, 80, 160, 120, 90, 60});
        }));
  // Works on the same model, so what is left is the row "speed" with both its sieves.
  m.DeleteRows({1, 2, 3, 4});
  Write("source_panel", "one-row", Document([&](wxXmlNode* root) {
          m.SaveXml(Child(root, "sourcepanel"), {60, 120, 80, 60, 90, 80, 160, 120, 90, 60});
        }));
}

void CommandSeeds() {
  using vemo::app::CommandPanelSettings;
  CommandPanelSettings s;
  // The reference matters: a plain `auto` would set copies and leave the widths as they were.
  for (auto& w : s.cmdWidths) w = 90;
  for (auto& w : s.paramWidths) w = 70;
  s.periodic = true;
  s.period = 10;
  auto param = [](const char* name, const char* cmd, const char* off, const char* type, const char* mask,
                  const char* max, const char* min, const char* shift, const char* grp, const char* value,
                  bool enabled, bool pushed) {
    CommandPanelSettings::Param p;
    // The nine texts stand in the order of the parameter grid's columns; the loop reads
    // kParamColumns of them.
    const char* cells[] = {name, cmd, off, type, mask, max, min, shift, grp};
    for (int c = 0; c < vemo::app::kParamColumns; ++c) p.row.cells[c] = cells[c];
    p.defaultVal = value;
    p.enabled = enabled;
    p.togglePushed = pushed;
    return p;
  };
  // With commands counted from 1, "speed" takes bytes 2 and 3 of command 1 and "ramp" bytes 4 and
  // 5, the last of its six bytes. The two fields touch but do not overlap.
  s.params.push_back(param("speed", "1", "2", "U16BE", "0xffff", "3000", "0", "0", "drive", "1500", true, true));
  s.params.push_back(param("ramp", "1", "4", "S16LE", "0xfff0", "1000", "-1000", "4", "drive", "500*sin(t/1e6)",
                           false, false));
  s.params.push_back(param("load", "2", "0", "U32LE", "0xffffffff", "100000", "0", "0", "", "NONE", true, false));
  // Names command 3 while only two commands are saved, and takes its value from a file path
  // instead of a number or formula.
  s.params.push_back(param("bad", "3", "9", "U8", "0xff", "1", "0", "0", "", "file:/nonexistent/table.txt", false,
                           false));
  vemo::app::CmdRowText c1, c2;
  c1.cells[0] = "C 1";
  c1.cells[1] = "01 02 00 00 00 00 ";
  c1.cells[2] = "udp a";
  c2.cells[0] = "C 2";
  c2.cells[1] = "aa bb cc dd ee ";
  c2.cells[2] = "Lo: udp b";
  s.commands = {c1, c2};
  Write("command_panel", "periodic", Document([&](wxXmlNode* root) {
          vemo::app::SaveCommandPanel(Child(root, "commandpanel"), s);
        }));
  // Starts from the periodic settings: both commands and the widths stay, and of the parameters
  // only the first, "speed", is kept.
  s.periodic = false;
  s.params.resize(1);
  Write("command_panel", "one-shot", Document([&](wxXmlNode* root) {
          vemo::app::SaveCommandPanel(Child(root, "commandpanel"), s);
        }));
}

void GraphSeeds() {
  GraphSettings d;
  Write("graph_panel", "defaults", Document([&](wxXmlNode* root) { d.SaveXml(Child(root, "graphpanel")); }));
  GraphSettings s;
  s.timeBase = 2000000;
  s.ymin = -32768;
  s.ymax = 32767;
  s.xyPointSize = 3;
  s.xyBufferSize = 5000;
  s.historySize = 10000000;
  s.fps = 10;
  Write("graph_panel", "rolling-history", Document([&](wxXmlNode* root) { s.SaveXml(Child(root, "graphpanel")); }));
  // The span from ymin to ymax is now 4294967295, which does not fit an int32_t. Fields not set
  // again, such as historySize and fps, keep the values of the seed before.
  s.ymin = INT32_MIN;
  s.ymax = INT32_MAX;
  // Taken from the constant, so a new run of this program follows a change of the limit.
  s.timeBase = TimeGraph::kMinTimeBase;
  Write("graph_panel", "widest-axis", Document([&](wxXmlNode* root) { s.SaveXml(Child(root, "graphpanel")); }));

  Trigger t;
  Write("trigger", "defaults", Document([&](wxXmlNode* root) { t.SaveXml(Child(root, "trigger")); }));
  t.en = true;
  t.value = 100;
  t.position = 20000;
  t.variable = 1;
  t.slope_falling = true;
  Write("trigger", "both-slopes", Document([&](wxXmlNode* root) { t.SaveXml(Child(root, "trigger")); }));
  // `en` and `slope_falling` stay on from the seed before; only the variable, the value and the
  // position change.
  t.variable = 7;
  t.value = -16777215;
  t.position = Trigger::kMaxPosition;
  Write("trigger", "no-such-variable", Document([&](wxXmlNode* root) { t.SaveXml(Child(root, "trigger")); }));
}

void TextSeeds() {
  const char* hex[] = {"01 02 0A", "0x01020A", "AB cD 1", "12G4", "255", "0x10", "010", "1 0", "ff", "",
                       "4294967296", "zz"};
  // Each seed is one byte, 0 for even and 1 for odd indexes, followed by the text. The empty text
  // at index 9 thus becomes the single byte 1. The byte is built as a one-character string because
  // a zero would end a C string.
  for (size_t n = 0; n < sizeof hex / sizeof hex[0]; ++n)
    Write("hex_text", "text" + std::to_string(n), std::string(1, static_cast<char>(n & 1)) + hex[n]);

  Write("table_file", "ramp", "0, 10\n1000, 20\n2000, -30\n");
  Write("table_file", "header", "time, value\n0, 1\n");
  Write("table_file", "empty", "");
  Write("table_file", "space-before-comma", "100 , 5\n200, 6\n");
  // Ends right after the comma, so the last time has no value.
  Write("table_file", "last-time-only", "0, 1\n500,");
  // The largest uint64_t as the time and the smallest int32_t as the value.
  Write("table_file", "largest-time", "18446744073709551615, -2147483648\n");
  Write("table_file", "unordered", "500, 1\n100, 2\n900, 3\n");

  // The first byte is the driver's index and the rest is the config text a new interface of that
  // driver gives. Every index below kDriverCount has to yield an interface, as the pointer is used
  // at once.
  for (int i = 0; i < kDriverCount; ++i) {
    std::unique_ptr<Iface> iface(CreateIfaceByIndex(i));
    Write("driver_config", "new-" + std::to_string(i), std::string(1, char(i)) + iface->GetConfig().utf8_string());
  }
  const std::pair<int, const char*> configs[] = {
      {DRIVER_ESD_CAN, "Device 1, Baudrate 500, ID len 1, Bus user:bench, 0x100 -> 0x1ff, 0x700 -> 0x7ff"},
      {DRIVER_SERIAL,
       "Device /dev/ttyUSB0, Baud rate 115200, Parity Even, Stop bits 2, End char val 0x0d, End char enable 1, "
       "Timeout val 10, Timeout enable 1, End len offs 2, End len type BE16, End len enable 1"},
      {DRIVER_MAGTROL, "Device /dev/ttyS1, Baud rate 19200"},
      {DRIVER_ETHERNET, "Device eth0 ,ether proto 0x88a4 and (ether[14] = 1, or len > 60)"},
      {DRIVER_QEL_CAN, "Device 1, Base 0x300, Baudrate 3, ID len 11"},
      {DRIVER_ETHERNET_ET2000, "Device eth1 ,ether proto 0x88a4 ,73"},
      {DRIVER_UDP, "10.0.0.5,010,192.168.1.20,4000, 1 "},
  };
  for (const auto& c : configs) {
    // The text passes through the driver and GetConfig writes the seed, so the file holds the
    // driver's own form of the settings, which need not equal the text above letter for letter.
    // `c.first` picks the name put before the colon and is also the seed's first byte.
    std::unique_ptr<Iface> iface(CreateIfaceFromConfig(wxString(DriverNames[c.first]) + ":" + c.second, "x"));
    Write("driver_config", "set-" + std::to_string(c.first),
          std::string(1, char(c.first)) + iface->GetConfig().utf8_string());
  }
  // Unlike the other seeds of this target, the text keeps the driver name and colon in front and
  // is written as it stands.
  Write("driver_config", "factory", std::string(1, char(9)) + "UDP socket:127.0.0.1,1024,127.0.0.1,1025,0");
}

// A realistic pane layout as the docking manager saves it.
const char* const kGraphLayout =
    "layout2|name=VarTimeGraph;caption=Var/Time graph;state=2044;dir=1;layer=0;row=0;pos=0;prop=100000;"
    "bestw=200;besth=200;minw=200;minh=200;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=-1;floath=-1|"
    "name=NumericValues;caption=Numeric values;state=2044;dir=3;layer=0;row=0;pos=0;prop=100000;bestw=100;"
    "besth=10;minw=100;minh=10;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=-1;floath=-1|dock_size(1,0,0)=402|"
    "dock_size(3,0,0)=300|";

void LayoutSeeds() {
  Write("layout_ini", "limits", vemo::app::FormatLayoutIni(1000, -1000, true, 1280, 900, kGraphLayout,
                                                           "layout2|dock_size(5,0,0)=22|", "layout2|"));
  // Equal limits, the limit switch off and three empty layouts.
  Write("layout_ini", "no-limits", vemo::app::FormatLayoutIni(5, 5, false, 920, 800, "", "", ""));
  // Plain text that does not go through FormatLayoutIni: two lines and nothing after them.
  Write("layout_ini", "short", "e\n7\n");
}

// Binary inputs of the read-path targets.
void Put16(std::vector<uint8_t>* v, uint16_t x) {
  // Low byte first: 0x1234 becomes 34 12.
  v->push_back(static_cast<uint8_t>(x));
  v->push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>* v, uint32_t x) {
  // Low half first, so 0x11223344 becomes 44 33 22 11.
  Put16(v, static_cast<uint16_t>(x));
  Put16(v, static_cast<uint16_t>(x >> 16));
}

// One filter (tag 1) with one sieve on byte 0 == 0x10, and a U16LE variable
// at byte 2; then a second filter without sieves and an S32BE variable.
std::vector<uint8_t> Routing() {
  // The bytes stand in the order in which ReadPath's constructor takes them. A field added or
  // moved there has to be changed here too, or all later bytes of the seed shift to other
  // meanings.
  std::vector<uint8_t> v;
  v.push_back(2);
  v.push_back(1 << 3);  // pass on match, any direction, one sieve
  v.push_back(0);       // pos
  v.push_back(1);       // len
  // Mask and value are 64 bits wide, so each takes two words.
  Put32(&v, 0);
  Put32(&v, 0xff);      // mask
  Put32(&v, 0);
  Put32(&v, 0x10);      // value
  v.push_back(1);       // value inside the mask
  v.push_back(0);       // pass
  // An index into kVarTypeChoice.
  v.push_back(2);       // U16LE
  v.push_back(2);       // pos
  Put32(&v, 0xffff);
  v.push_back(1);       // formula x
  // A sieve count of 0 means that no sieve bytes follow: the next byte is already the variable's
  // type.
  v.push_back(0);       // second filter: no sieves
  v.push_back(5);       // S32BE
  v.push_back(4);
  Put32(&v, 0xffffffff);
  // The low bit is clear, which picks the formula "x * 2 + -5", so the two variables cover both
  // formulas.
  v.push_back(0);
  return v;
}

void ReadPathSeeds() {
  std::vector<uint8_t> udp = Routing();
  // The first datagram meets the sieve with 0x10 and holds both fields: e8 03 at byte 2 is 1000 as
  // U16LE, and 00 00 01 00 at byte 4 is 256 as S32BE. The second is empty. The third misses the
  // sieve and is too short for either field.
  for (const std::vector<uint8_t>& d : {std::vector<uint8_t>{0x10, 0, 0xe8, 0x03, 0, 0, 1, 0},
                                        std::vector<uint8_t>{}, std::vector<uint8_t>{0x11, 0x22}}) {
    udp.push_back(static_cast<uint8_t>(d.size()));
    udp.insert(udp.end(), d.begin(), d.end());
  }
  udp.push_back(255);  // the largest datagram, repeating its one byte
  udp.push_back(0x10);
  Write("udp_read", "datagrams", Bytes(udp));

  for (const int probe : {0, 1}) {
    // Gives 0 for the plain seed and 0x21 for the probe seed: bit 0 set and a 2 in the high half.
    std::vector<uint8_t> eth{static_cast<uint8_t>(probe | (probe ? 2 << 4 : 0))};
    const std::vector<uint8_t> r = Routing();
    eth.insert(eth.end(), r.begin(), r.end());
    for (int i = 0; i < 5; ++i) {
      // The fifth frame brings no bytes of its own, just the length byte 251 below. Its vector is
      // empty, so the writes by index must stay behind the i < 4 test.
      std::vector<uint8_t> frame(i == 4 ? 0 : 60, 0);
      if (i < 4) {
        frame[0] = 0x10;
        frame[12] = 0x88;
        frame[13] = 0xa4;
        // Numbers the frames, which are otherwise alike.
        frame[14] = static_cast<uint8_t>(i);
      }
      eth.push_back(i == 4 ? 251 : static_cast<uint8_t>(frame.size()));  // the last one long
      eth.push_back(10);                // capture time step
      eth.push_back(i == 2 ? 0 : 1);    // one frame without a probe trailer
      eth.insert(eth.end(), frame.begin(), frame.end());
      // Eight bytes follow every frame, also the one whose flag is 0, so all records have the same
      // layout. The third of them counts 10, 11, 12, then drops to 1 for the fourth frame and is
      // 14 for the last.
      for (int k = 0; k < 8; ++k) eth.push_back(k == 2 ? static_cast<uint8_t>(i == 3 ? 1 : 10 + i) : 0);
    }
    Write("ethernet_read", probe ? "probe" : "plain", Bytes(eth));
  }

  // End character CR with a silence rule; then a length field.
  std::vector<uint8_t> s1{0x3, 0x0d};
  // The seven rule bytes: switches 3 turn on the end character (bit 0) and the silence rule (bit
  // 1), then come the character, 20 ms of silence, length offset 0 and length type 0.
  Put16(&s1, 20);
  Put16(&s1, 0);
  s1.push_back(0);
  for (const char* chunk : {"S 1500T1.234R\r", "\nabc", "def\rtail"}) {
    const std::string c(chunk);
    s1.push_back(static_cast<uint8_t>(c.size()));
    // 5 ms before each chunk, less than the 20 ms rule, so the gap between "\nabc" and "def\r"
    // does not count as silence. "tail" has no CR and is left to the silence rule.
    s1.push_back(5);
    s1.insert(s1.end(), c.begin(), c.end());
  }
  Write("serial_framer", "end-char", Bytes(s1));
  std::vector<uint8_t> s2{0x4, 0};
  Put16(&s2, 0);
  Put16(&s2, 1);
  s2.push_back(2);  // BE16 at offset 1
  // The length counts the whole packet: 00 05 covers aa 00 05 01 02, and 00 04 covers bb 00 04 09.
  // The third packet announces 0x0200, 512 bytes, and stops after three.
  const uint8_t packets[] = {0xaa, 0x00, 0x05, 0x01, 0x02, 0xbb, 0x00, 0x04, 0x09, 0xcc, 0x02, 0x00};
  s2.push_back(sizeof packets);
  s2.push_back(0);
  s2.insert(s2.end(), packets, packets + sizeof packets);
  Write("serial_framer", "length-field", Bytes(s2));
  std::vector<uint8_t> s3{0x2, 0};
  Put16(&s3, 0);
  Put16(&s3, 0);
  s3.push_back(0);
  // 600 bytes in all, more than the 512 a packet may hold. The second and third chunks come 1 ms
  // after the one before, with a silence time of 0.
  for (int i = 0; i < 3; ++i) {
    s3.push_back(200);
    s3.push_back(i == 0 ? 0 : 1);
    for (int k = 0; k < 200; ++k) s3.push_back(static_cast<uint8_t>(k));
  }
  Write("serial_framer", "silence-and-overflow", Bytes(s3));
}

// Whole settings files as the main window writes them (BuildSettingsFile),
// with the pages' elements of the seeds written above.
class SeedParts : public vemo::app::SettingsParts {
 public:
  // The element of the seed `target`/`name` to write for its page.
  void Use(const std::string& target, const std::string& name) {
    wxXmlDocument doc;
    // Without a readable file nothing is kept, and the page's element later stays as
    // BuildSettingsFile made it.
    if (!doc.Load(wxString::FromUTF8(g_root + "/" + target + "/" + name))) return;
    const wxXmlNode* e = doc.GetRoot()->GetChildren();
    while (e != nullptr && e->GetType() != wxXML_ELEMENT_NODE) e = e->GetNext();
    // Filed under the element's name, not the target's: the seed in source_panel is kept as
    // "sourcepanel", the name CopyInto asks for. The node is copied with its children because
    // `doc` deletes its own tree on return.
    if (e != nullptr) kept[e->GetName().utf8_string()] = std::make_unique<wxXmlNode>(*e);
  }
  void SaveTrigger(wxXmlNode* e) override { CopyInto("trigger", e); }
  void SaveSourcePanel(wxXmlNode* e) override { CopyInto("sourcepanel", e); }
  void SaveCommandPanel(wxXmlNode* e) override { CopyInto("commandpanel", e); }
  void SaveGraphPanel(wxXmlNode* e) override { CopyInto("graphpanel", e); }
  // Objects of this class are handed to BuildSettingsFile, which writes, so the loading half has
  // nothing to do.
  void LoadTrigger(const wxXmlNode*) override {}
  void LoadGeneral(const wxXmlNode*) override {}
  void LoadCommandPanel(wxXmlNode*) override {}
  void ImportLegacyLeds(const wxXmlNode*) override {}
  void ImportLegacyGraphs(const wxXmlNode*) override {}
  void LoadSourcePanel(const wxXmlNode*) override {}
  void LoadIfaces(const std::vector<vemo::app::IfaceText>&) override {}
  void LoadGraphPanel(wxXmlNode*) override {}

 private:
  // The element `e` comes from the caller, so the kept one cannot take its place: its attributes
  // and children are copied over one by one. `kept` still owns its nodes afterwards.
  void CopyInto(const std::string& name, wxXmlNode* e) {
    auto it = kept.find(name);
    if (it == kept.end()) return;
    for (wxXmlAttribute* a = it->second->GetAttributes(); a != nullptr; a = a->GetNext())
      e->AddAttribute(a->GetName(), a->GetValue());
    for (wxXmlNode* c = it->second->GetChildren(); c != nullptr; c = c->GetNext()) Append(e, new wxXmlNode(*c));
  }
  std::map<std::string, std::unique_ptr<wxXmlNode>> kept;
};

void SettingsFileSeeds() {
  using vemo::app::IfaceText;
  // "udp a" and "udp b" are the names the rows of SourceSeeds and the commands of CommandSeeds
  // refer to; renaming one here leaves those without their interface.
  const std::vector<IfaceText> ifaces = {
      {"udp a", "UDP socket:127.0.0.1,5000,127.0.0.1,5001,0"},
      {"udp b", "UDP socket:0.0.0.0,5002,10.0.0.7,5003,1"},
      {"bus", "ESD CAN:Device 1, Baudrate 500, ID len 1, Bus user:bench, 0x100 -> 0x1ff"},
  };
  SeedParts full;
  full.Use("source_panel", "sourcepanel");
  full.Use("command_panel", "periodic");
  full.Use("graph_panel", "rolling-history");
  full.Use("trigger", "both-slopes");
  vemo::app::GeneralSwitches on;
  on.xyEnabled = true;
  on.rolling = true;
  Write("settings_file", "bench", vemo::app::BuildSettingsFile("motor bench", on, ifaces, &full));
  // No Use call, so each page's element gets no content from here.
  SeedParts empty;
  Write("settings_file", "empty", vemo::app::BuildSettingsFile("", vemo::app::GeneralSwitches{}, {}, &empty));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  // Keeps wxWidgets initialised until main returns, so it has to stand before the seed functions,
  // which use wx strings and XML.
  wxInitializer wx;
  g_root = argv[1];
  FilterSeeds();
  SourceSeeds();
  CommandSeeds();
  GraphSeeds();
  TextSeeds();
  LayoutSeeds();
  ReadPathSeeds();
  // Has to follow the source, command, graph and trigger seeds, as it loads their files back from
  // the corpus folder.
  SettingsFileSeeds();
  return 0;
}
