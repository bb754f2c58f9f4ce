// The real program's files when things go wrong while it writes them:
//  - vemoview killed (SIGKILL) at random moments while it closes, that is
//    while it writes the autosave and "graph.ini", a hundred times: every
//    file left is a whole file the program wrote (the one before or the new
//    one), loads with the program's own readers, and the next start finds
//    nothing damaged;
//  - a full disk at the close: the autosave and the layout file stay as
//    they were, the user is told, the program still ends.
// Both on a desktop of their own (x_session.h), HOME and XDG_CONFIG_HOME
// in a temporary folder.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <wx/xml/xml.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "app/settings/layout_ini.h"
#include "app/settings/settings_doc.h"
#include "tests/app/acceptance/main_window_spots.h"
#include "tests/app/acceptance/x_session.h"
#include "tests/app/bench_settings.h"
#include "tests/support/udp_peer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vemotest::Process;
using vemotest::ReadAll;
using vemotest::WriteAll;
using vemotest::XWindow;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The inode at `path` (0 when there is none): a safe write replaces it.
ino_t Inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The settings file with the description `name` (the root's "filename").
std::string Described(std::string text, const std::string& name) {
  return std::regex_replace(text, std::regex("filename=\"[^\"]*\""), "filename=\"" + name + "\"",
                            std::regex_constants::format_first_only);
}

// Whether `path` loads as the program loads it: a settings document with
// its root, every interface text of the bench, a layout file read to its
// last part.
void ExpectSettingsLoad(const std::string& path) {
  wxXmlDocument doc;
  ASSERT_EQ(vemo::app::ReadSettingsDocument(path, &doc), vemo::app::SettingsRead::Ok) << ReadAll(path);
  EXPECT_EQ(doc.GetRoot()->GetName(), "VemoConf");
}
void ExpectLayoutLoads(const std::string& path) {
  const vemo::app::LayoutIni ini = vemo::app::ParseLayoutIni(ReadAll(path));
  EXPECT_TRUE(ini.sizeRead) << ReadAll(path);
  EXPECT_EQ(ini.layoutCount, 3) << ReadAll(path);
}

// Files in the folder whose names start with `prefix` and are not `prefix`.
int CountLeftovers(const std::string& folder, const std::string& prefix) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    n += name.size() > prefix.size() && name.rfind(prefix, 0) == 0 ? 1 : 0;
  }
  return n;
}

class CrashSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.Ok()) << "no X server or window manager";
    char templ[] = "/tmp/vemo-crash-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir = templ;
  }
  void TearDown() override {
    programs.clear();
    if (mounted) ::umount2(config.c_str(), MNT_DETACH);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // HOME in the temporary folder, XDG_CONFIG_HOME at `configDir`.
  void UseConfig(const std::string& configDir) {
    config = configDir;
    fs::create_directories(dir + "/home");
    fs::create_directories(config + "/Vemo");
  }
  std::string UserFile(const char* name) const { return config + "/Vemo/" + name; }

  Process* Run(const std::vector<std::string>& args) {
    const std::string out = dir + "/run" + std::to_string(programs.size()) + ".log";
    programs.push_back(std::make_unique<Process>(
        VEMOVIEW_PATH, args,
        std::map<std::string, std::string>{
            {"HOME", dir + "/home"}, {"XDG_CONFIG_HOME", config}, {"DISPLAY", x.Display()}, {"NO_AT_BRIDGE", "1"}},
        out));
    return programs.back().get();
  }
  bool WaitForMainWindow(Process* p, XWindow* w) {
    const int pid = p->Pid();
    return x.WaitForWindow(
        [&](const XWindow& win) { return win.pid == pid && win.title.rfind(vemotest::kMainTitle, 0) == 0; }, 30000,
        w);
  }

  vemotest::XSession x;
  std::string dir, config;
  bool mounted = false;
  std::vector<std::unique_ptr<Process>> programs;
};

TEST_F(CrashSafety, KilledWhileWritingItsFilesLeavesWholeFilesThatLoad) {
  UseConfig(dir + "/config");
  const uint16_t port = vemotest::FreePort();
  const std::string autosave = UserFile("autosave.xvmo"), ini = UserFile("graph.ini");
  const std::string folder = config + "/Vemo";

  // A clean run first: the files as the program writes them, and how long
  // its close takes until the layout file (the last one) is in place.
  WriteAll(dir + "/bench.xvmo", Described(vemotest::BenchSettings(port), "bench 0"));
  double closeMs = 0;
  {
    Process* p = Run({"-c", dir + "/bench.xvmo"});
    XWindow w;
    ASSERT_TRUE(WaitForMainWindow(p, &w)) << p->Output();
    SleepMs(500);
    x.Close(w.id);
    const auto t0 = Clock::now();
    while (Inode(ini) == 0 && Clock::now() - t0 < std::chrono::seconds(20)) std::this_thread::yield();
    closeMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    int status = -1;
    ASSERT_TRUE(p->Wait(20000, &status));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << p->Output();
  }
  const std::string bench = ReadAll(autosave);
  const std::string layout = ReadAll(ini);
  ASSERT_NE(bench.find("filename=\"bench 0\""), std::string::npos) << bench;
  ExpectSettingsLoad(autosave);
  ExpectLayoutLoads(ini);

  // Each round starts from its own settings file (description "bench i"),
  // asks the program to close and kills it after a random time of up to a
  // little more than a whole close. The autosave must then be round i's
  // file or the last one a round finished writing; the layout file the one
  // every round writes.
  std::mt19937 random(20261217);
  std::uniform_real_distribution<double> delayMs(0, closeMs * 1.2);
  std::string last = bench;
  int unchanged = 0, replaced = 0, midWrite = 0;
  for (int round = 1; round <= 100; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string name = "bench " + std::to_string(round);
    WriteAll(dir + "/bench.xvmo", Described(vemotest::BenchSettings(port), name));
    const int leftoversBefore = CountLeftovers(folder, "autosave.xvmo.") + CountLeftovers(folder, "graph.ini.");
    Process* p = Run({"-c", dir + "/bench.xvmo"});
    XWindow w;
    ASSERT_TRUE(WaitForMainWindow(p, &w)) << p->Output();
    SleepMs(200);
    const auto wait = std::chrono::microseconds(static_cast<long>(delayMs(random) * 1000));
    x.Close(w.id);
    std::this_thread::sleep_for(wait);
    p->Kill();

    const std::string now = ReadAll(autosave);
    const std::string mine = Described(bench, name);
    if (now == mine) {
      ++replaced;
      last = mine;
    } else {
      ++unchanged;
      ASSERT_EQ(now, last) << "the autosave is neither the last whole file nor the new one";
    }
    ExpectSettingsLoad(autosave);
    ASSERT_EQ(ReadAll(ini), layout);
    ExpectLayoutLoads(ini);
    // A temporary file left behind: the kill came between its creation and
    // the rename, that is while the program was writing.
    const int leftovers = CountLeftovers(folder, "autosave.xvmo.") + CountLeftovers(folder, "graph.ini.");
    midWrite += leftovers > leftoversBefore ? 1 : 0;
  }
  std::printf("close takes %.0f ms; of 100 kills %d left the autosave as it was, %d after it was replaced, "
              "%d while a file was being written\n",
              closeMs, unchanged, replaced, midWrite);

  // The next start finds nothing damaged (a damaged autosave would be kept
  // aside as a ".bad" copy) and reads the last whole file.
  Process* p = Run({});
  XWindow w;
  ASSERT_TRUE(WaitForMainWindow(p, &w)) << p->Output();
  const std::string description = last.substr(last.find("filename=\"") + 10);
  EXPECT_EQ(w.title, std::string(vemotest::kMainTitle) + " | " + description.substr(0, description.find('"')));
  for (const auto& e : fs::directory_iterator(folder)) EXPECT_NE(e.path().extension(), ".bad") << e.path();
  x.Close(w.id);
  int status = -1;
  ASSERT_TRUE(p->Wait(20000, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << p->Output();
}

TEST_F(CrashSafety, AFullDiskAtTheCloseKeepsThePreviousFiles) {
  // The user's folder on a small file system of its own, in a mount
  // namespace of this test process (the programs it starts share it).
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "no mount namespace here (needs root): " << std::strerror(errno);
  }
  const std::string mountPoint = dir + "/config";
  fs::create_directories(mountPoint);
  ASSERT_EQ(::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
  mounted = true;
  UseConfig(mountPoint);
  const uint16_t port = vemotest::FreePort();
  const std::string autosave = UserFile("autosave.xvmo"), ini = UserFile("graph.ini");

  // A first run leaves both files.
  WriteAll(dir + "/bench.xvmo", vemotest::BenchSettings(port));
  Process* first = Run({"-c", dir + "/bench.xvmo"});
  XWindow w;
  ASSERT_TRUE(WaitForMainWindow(first, &w)) << first->Output();
  SleepMs(500);
  x.Close(w.id);
  int status = -1;
  ASSERT_TRUE(first->Wait(20000, &status));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << first->Output();
  const std::string settings = ReadAll(autosave), layout = ReadAll(ini);
  ASSERT_NE(settings.find("motor bench"), std::string::npos);
  ASSERT_FALSE(layout.empty());

  // The next run reads them; then the disk fills up.
  Process* second = Run({});
  ASSERT_TRUE(WaitForMainWindow(second, &w)) << second->Output();
  SleepMs(500);
  {
    std::ofstream filler(config + "/filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }
  x.Close(w.id);
  // The failed autosave is reported in a box over the window; the program
  // ends once the user closed it.
  XWindow box;
  ASSERT_TRUE(x.WaitForWindow(
      [&](const XWindow& win) { return win.pid == second->Pid() && win.title == "Error"; }, 20000, &box))
      << second->Output();
  SleepMs(300);
  x.Screenshot(VEMO_SCREENSHOT_DIR "/crash_safety_full_disk.png");
  x.Close(box.id);
  ASSERT_TRUE(second->Wait(20000, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << second->Output();

  EXPECT_EQ(ReadAll(autosave), settings);
  EXPECT_EQ(ReadAll(ini), layout);
  ExpectSettingsLoad(autosave);
  ExpectLayoutLoads(ini);
  EXPECT_EQ(CountLeftovers(config + "/Vemo", "autosave.xvmo."), 0);
  EXPECT_EQ(CountLeftovers(config + "/Vemo", "graph.ini."), 0);
}

}  // namespace
