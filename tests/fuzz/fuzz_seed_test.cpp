// Runs every seed of every fuzz target's corpus through the target in the
// ordinary test build: the seeds stay inputs the targets accept, and the
// checks the targets make hold in every test run, not only while fuzzing.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_target.h"

namespace {

struct Target {
  const char* name;  // also its corpus folder
  void (*run)(const uint8_t*, size_t);
};

const Target kTargets[] = {
    {"filter_xml", FuzzFilterXml},       {"source_panel", FuzzSourcePanel}, {"command_panel", FuzzCommandPanel},
    {"graph_panel", FuzzGraphPanel},     {"trigger", FuzzTrigger},          {"hex_text", FuzzHexText},
    {"table_file", FuzzTableFile},       {"driver_config", FuzzDriverConfig}, {"serial_framer", FuzzSerialFramer},
    {"udp_read", FuzzUdpRead},           {"ethernet_read", FuzzEthernetRead}, {"layout_ini", FuzzLayoutIni},
    {"settings_file", FuzzSettingsFile},
};

std::vector<std::string> Seeds(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class FuzzSeeds : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzSeeds, EverySeedPasses) {
  vemofuzz::InitOnce();
  const std::string dir = std::string(VEMO_FUZZ_CORPUS) + "/" + GetParam().name;
  const std::vector<std::string> seeds = Seeds(dir);
  ASSERT_FALSE(seeds.empty()) << "no seeds in " << dir;
  for (const std::string& name : seeds) {
    SCOPED_TRACE(name);
    std::ifstream f(dir + "/" + name, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    GetParam().run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
}

// The fuzzers' inputs stop at 4,096 bytes, far short of a settings file
// nested deeply enough to overflow the stack when the toolkit frees its tree
// (a 1.4 MB file of 200,000 levels killed the program at every start). The
// settings target meets such files here, through the same reader; they are
// refused before a tree is built.
TEST(SettingsFileTarget, DocumentsNestedBeyondTheBoundAreRefused) {
  vemofuzz::InitOnce();
  for (const char* element : {"a", "sourcepanel", "ifaces"}) {
    SCOPED_TRACE(element);
    std::string text = "<VemoConf filename=\"deep\"><general rolling=\"1\"/>";
    for (int i = 0; i < 200000; ++i) text += std::string("<") + element + ">";
    for (int i = 0; i < 200000; ++i) text += std::string("</") + element + ">";
    text += "</VemoConf>";
    FuzzSettingsFile(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzSeeds, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
