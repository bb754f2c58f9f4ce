// Start-up settings and folders. Every test runs with HOME and
// XDG_CONFIG_HOME in temporary folders (the test main and the fixture below);
// the real home folder is never touched.
#include "app/startup.h"

#include "app/command_line.h"

#include <gtest/gtest.h>
#include <wx/cmdline.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace vemo::app;
namespace fs = std::filesystem;

// Parses `line` with the program's table; the parser's result (0 when the
// line is accepted).
int ParseResult(const wxString& line) {
  wxCmdLineParser parser(line);
  DescribeCommandLine(parser);
  wxLogNull quiet;  // the usage text of a refused line
  const int rc = parser.Parse(false);
  if (rc == 0) SetFromCommandLine(parser);
  return rc;
}

void Parse(const wxString& line) { ASSERT_EQ(ParseResult(line), 0) << line; }

TEST(Startup, CommandLineValues) {
  EXPECT_FALSE(Startup().embed);
  EXPECT_TRUE(Startup().config.empty());
  Parse("-e -t -c \"/tmp/my settings.xvmo\" -d ;,");
  EXPECT_TRUE(Startup().embed);
  EXPECT_FALSE(Startup().single);
  EXPECT_TRUE(Startup().start);
  EXPECT_EQ(Startup().config, "/tmp/my settings.xvmo");
  EXPECT_EQ(Startup().delim, ";,");
  // A second reading starts from empty texts.
  Parse("--single");
  EXPECT_FALSE(Startup().embed);
  EXPECT_TRUE(Startup().single);
  EXPECT_FALSE(Startup().start);
  EXPECT_TRUE(Startup().config.empty());
  EXPECT_TRUE(Startup().delim.empty());
}

TEST(Startup, CommandLineSyntax) {
  const struct {
    const char* line;
    bool accepted;
    bool start;
    const char* config;
  } cases[] = {
      {"-t", true, true, ""},
      {"--start", true, true, ""},
      {"-c a.xvmo", true, false, "a.xvmo"},
      {"--config a.xvmo", true, false, "a.xvmo"},
      {"--config=a.xvmo -t", true, true, "a.xvmo"},
      {"-d x", true, false, ""},         // accepted, no effect
      {"", true, false, ""},
      {"/t", false, false, ""},          // not a switch of this program
      {"settings.xvmo", false, false, ""},  // no positional argument
      {"-x", false, false, ""},
      {"-c", false, false, ""},          // an option without its value
      {"--help", false, false, ""},      // no entries of the toolkit's own
      {"-h", false, false, ""},
      {"--verbose", false, false, ""},
  };
  for (const auto& c : cases) {
    const int rc = ParseResult(c.line);
    EXPECT_EQ(rc == 0, c.accepted) << c.line;
    if (rc != 0) continue;
    EXPECT_EQ(Startup().start, c.start) << c.line;
    EXPECT_EQ(Startup().config, c.config) << c.line;
  }
}

TEST(Startup, JoinPath) {
  const struct {
    const char* folder;
    const char* name;
    const char* joined;
  } cases[] = {
      {"/home/u/.config/Vemo/", "autosave.xvmo", "/home/u/.config/Vemo/autosave.xvmo"},
      {"/opt/vemo", "orv.bmp", "/opt/vemo/orv.bmp"},
      {"/opt/vemo/", "/graph.ini", "/opt/vemo/graph.ini"},
      {"", "graph.ini", ""},  // no folder: no path, never "graph.ini" or "/graph.ini"
  };
  for (const auto& c : cases) EXPECT_EQ(JoinPath(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
}

TEST(Startup, UserFolderRules) {
  const struct {
    const char* xdg;
    const char* home;
    const char* folder;
  } cases[] = {
      {"/x/cfg", "/home/u", "/x/cfg/Vemo/"},
      {"/x/cfg/", "/home/u", "/x/cfg/Vemo/"},
      {"", "/home/u", "/home/u/.config/Vemo/"},
      {"relative/cfg", "/home/u", "/home/u/.config/Vemo/"},
      {"/", "/home/u", "/home/u/.config/Vemo/"},  // never the root itself
      {"", "", ""},                              // nowhere: unavailable
      {"relative", "also/relative", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UserFolderFor(c.xdg, c.home), c.folder) << c.xdg << " | " << c.home;
  EXPECT_EQ(FolderOfProgram("/usr/lib/vemo/vemoview"), "/usr/lib/vemo/");
  EXPECT_EQ(FolderOfProgram("vemoview"), "");
}

class Folders : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/vemo-startup-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root_ = templ;
    wxString v;
    hadHome_ = wxGetEnv("HOME", &home_);
    hadXdg_ = wxGetEnv("XDG_CONFIG_HOME", &xdg_);
  }
  void TearDown() override {
    if (hadHome_) wxSetEnv("HOME", home_);
    else wxUnsetEnv("HOME");
    if (hadXdg_) wxSetEnv("XDG_CONFIG_HOME", xdg_);
    else wxUnsetEnv("XDG_CONFIG_HOME");
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::string root_;
  wxString home_, xdg_;
  bool hadHome_ = false, hadXdg_ = false;
};

TEST_F(Folders, XdgConfigHomeCreatedWithItsParentsAndWritable) {
  const std::string xdg = root_ + "/deep/er/config";
  wxSetEnv("HOME", root_ + "/home");
  wxSetEnv("XDG_CONFIG_HOME", xdg);
  EXPECT_TRUE(DetermineFolders());
  EXPECT_EQ(UserFolder(), xdg + "/Vemo/");
  EXPECT_TRUE(fs::is_directory(xdg + "/Vemo"));
  wxFFile f(UserFile("autosave.xvmo"), "w");
  ASSERT_TRUE(f.IsOpened());
  EXPECT_TRUE(f.Write("<VemoConf/>"));
  f.Close();
  EXPECT_TRUE(fs::exists(xdg + "/Vemo/autosave.xvmo"));
  // Running again with the folder present changes nothing.
  EXPECT_TRUE(DetermineFolders());
  EXPECT_EQ(UserFolder(), xdg + "/Vemo/");
}

TEST_F(Folders, WithoutXdgConfigHomeTheHomeConfigFolderIsUsed) {
  const std::string home = root_ + "/home";
  fs::create_directories(home);
  wxSetEnv("HOME", home);
  wxUnsetEnv("XDG_CONFIG_HOME");
  EXPECT_TRUE(DetermineFolders());
  EXPECT_EQ(UserFolder(), home + "/.config/Vemo/");
  EXPECT_TRUE(fs::is_directory(home + "/.config/Vemo"));
  EXPECT_EQ(UserFile("graph.ini"), home + "/.config/Vemo/graph.ini");
}

TEST_F(Folders, AFolderThatCannotBeMadeIsNotReported) {
  // A plain file where the configuration folder should be.
  const std::string blocker = root_ + "/file";
  { std::FILE* f = std::fopen(blocker.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
  wxSetEnv("XDG_CONFIG_HOME", blocker);
  EXPECT_TRUE(DetermineFolders());
  EXPECT_EQ(UserFolder(), blocker + "/Vemo/");
  wxLogNull quiet;
  wxFFile f(UserFile("autosave.xvmo"), "r");
  EXPECT_FALSE(f.IsOpened());  // treated like a missing file
}

TEST_F(Folders, ProgramFolderIsTheExecutablesOwn) {
  DetermineFolders();
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(ProgramFolder(), exe.parent_path().string() + "/");
  EXPECT_EQ(ProgramFile("vemo_icon.xpm"), (exe.parent_path() / "vemo_icon.xpm").string());
}

}  // namespace
