// The real program, as a user runs it: vemoview started on a desktop of its
// own (a virtual X server with the openbox window manager), HOME and
// XDG_CONFIG_HOME in a temporary folder, the user's locale one that writes
// a decimal comma. Real UDP datagrams reach the graph, the LED panel, the
// sniffer and the CSV log; the window manager's close request writes the
// autosave and the layout file, which the next start reads; -s with an
// instance running ends without a window; a damaged autosave and an
// interface that cannot open are reported without blocking the start; a
// wrong command line ends with the usage text. Screenshots go to
// VEMO_SCREENSHOT_DIR.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/app/acceptance/main_window_spots.h"
#include "tests/app/acceptance/x_session.h"
#include "tests/app/bench_settings.h"
#include "tests/support/udp_peer.h"

namespace {

namespace fs = std::filesystem;

using namespace vemotest;  // the session, its windows and the main window's spots
const char* const kTitle = kMainTitle;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

class Acceptance : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.Ok()) << "no X server or window manager";
    char templ[] = "/tmp/vemo-accept-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir = templ;
    fs::create_directories(dir + "/home");
    fs::create_directories(dir + "/config/Vemo");
    port = vemotest::FreePort();
  }
  void TearDown() override {
    programs.clear();  // any still running is killed
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  std::string UserFile(const char* name) const { return dir + "/config/Vemo/" + name; }

  // Starts vemoview with `args` (and the per-user settings folder in
  // `configHome`, by default dir/config).
  Process* Run(const std::vector<std::string>& args, const std::string& configHome = "") {
    std::map<std::string, std::string> env = {{"HOME", dir + "/home"},
                                              {"XDG_CONFIG_HOME", configHome.empty() ? dir + "/config" : configHome},
                                              {"DISPLAY", x.Display()}, {"NO_AT_BRIDGE", "1"}};
    // A user whose locale writes numbers with a decimal comma.
    if (!system("locale -a 2>/dev/null | grep -qi '^de_DE.utf-\\?8$'")) env["LC_ALL"] = "de_DE.UTF-8";
    const std::string out = dir + "/run" + std::to_string(programs.size()) + ".log";
    programs.push_back(std::make_unique<Process>(VEMOVIEW_PATH, args, env, out));
    return programs.back().get();
  }

  // The main window of `p`, titled `title`.
  bool WaitForMainWindow(Process* p, const std::string& title, XWindow* w, int ms = 20000) {
    const int pid = p->Pid();
    return x.WaitForWindow([&](const XWindow& win) { return win.pid == pid && win.title == title; }, ms, w);
  }
  Rect Client(const XWindow& w) {
    Rect r;
    EXPECT_TRUE(x.ClientRect(w.id, &r.x, &r.y, &r.w, &r.h));
    return r;
  }
  void ClickIn(const Rect& r, Spot s) { x.Click(r.x + s.x, r.y + s.y); }
  void ClickFromBottomRight(const Rect& r, Spot s) { x.Click(r.x + r.w - s.x, r.y + r.h - s.y); }

  // Pixels of the client rectangle's part `part` (client coordinates) for
  // which `match` holds.
  template <typename Match>
  int Count(const Rect& client, const Rect& part, Match match) {
    std::vector<unsigned char> rgb;
    if (!x.Grab(client.x + part.x, client.y + part.y, part.w, part.h, &rgb)) return -1;
    int n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) n += match(rgb[i], rgb[i + 1], rgb[i + 2]) ? 1 : 0;
    return n;
  }
  // Closes `w` as a user does and expects `p` to end cleanly (status 0:
  // under the sanitizers also no leak).
  void CloseAndExpectCleanExit(Process* p, const XWindow& w) {
    x.Close(w.id);
    int status = -1;
    ASSERT_TRUE(p->Wait(15000, &status)) << "the close request did not end the program";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << p->Output();
  }
  void Shot(const char* name) { x.Screenshot(std::string(VEMO_SCREENSHOT_DIR "/acceptance_") + name + ".png"); }

  // Datagrams of the bench (tests/app/bench_settings.h), one a millisecond.
  void Send(int n, uint16_t value, uint8_t flag, bool ramp = false) {
    for (int i = 0; i < n; ++i) {
      const uint16_t v = ramp ? static_cast<uint16_t>(100 + (i * 7) % 800) : value;
      peer.SendTo(port, {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8), flag});
      SleepMs(1);
    }
  }

  XSession x;
  std::string dir;
  uint16_t port = 0;
  vemotest::PlainSocket peer;
  std::vector<std::unique_ptr<Process>> programs;
};

bool Red(unsigned char r, unsigned char g, unsigned char b) { return r > 200 && g < 60 && b < 60; }
bool BrightGreen(unsigned char r, unsigned char g, unsigned char b) { return g > 200 && r < 90 && b < 90; }
bool Dark(unsigned char r, unsigned char g, unsigned char b) { return r < 90 && g < 90 && b < 90; }

TEST_F(Acceptance, ARunFromUdpToEveryPageAndTheLogThenCloseAndReload) {
  WriteAll(dir + "/bench.xvmo", vemotest::BenchSettings(port));
  Process* p = Run({"-c", dir + "/bench.xvmo", "-t"});
  XWindow w;
  ASSERT_TRUE(WaitForMainWindow(p, std::string(kTitle) + " | motor bench", &w)) << p->Output();
  SleepMs(1000);
  const Rect c = Client(w);
  const Rect plot{60, 90, 840, 420}, page{0, 60, c.w, 600}, grid{10, 80, 880, 560};

  // Before any datagram: no curve, no LED lit, an empty sniffer grid.
  ClickIn(c, kTabGraph);
  SleepMs(500);
  EXPECT_EQ(Count(c, plot, Red), 0);
  ClickIn(c, kTabLed);
  SleepMs(500);
  const int ledBefore = Count(c, page, BrightGreen);
  ClickIn(c, kTabSniffer);
  SleepMs(500);
  const int gridBefore = Count(c, grid, Dark);

  Send(400, 0, 1, true);
  SleepMs(1500);  // the sniffer refreshes once a second
  const int gridAfter = Count(c, grid, Dark);
  EXPECT_GT(gridAfter, gridBefore + 2000) << gridBefore << " -> " << gridAfter;
  Shot("sniffer");
  ClickIn(c, kTabLed);
  SleepMs(500);
  const int ledOn = Count(c, page, BrightGreen);
  EXPECT_GT(ledOn, ledBefore + 20) << ledBefore << " -> " << ledOn;
  Shot("led_on");
  ClickIn(c, kTabGraph);
  SleepMs(500);
  EXPECT_GT(Count(c, plot, Red), 100);
  Shot("graph");
  ClickIn(c, kTabLed);
  Send(100, 50, 0);
  SleepMs(500);
  EXPECT_LT(Count(c, page, BrightGreen), ledOn - 20);  // the LED went out
  Shot("led_off");

  // The data log: stopped, switched on in its dialog, then a run.
  ClickFromBottomRight(c, kStopFromBottomRight);
  SleepMs(500);
  ClickIn(c, kSettingsMenu);
  SleepMs(500);
  ClickIn(c, kDataLogItem);
  XWindow logDialog;
  ASSERT_TRUE(x.WaitForWindow([](const XWindow& win) { return win.title == "Data logging"; }, 5000, &logDialog));
  const Rect d = Client(logDialog);
  const std::string csv = dir + "/bench log.csv";
  x.Type(csv);
  ClickIn(d, kLogEnable);
  ClickIn(d, kLogOk);
  ASSERT_TRUE(x.WaitForWindowGone(logDialog.id, 3000));
  SleepMs(300);
  ClickFromBottomRight(c, kStartFromBottomRight);
  SleepMs(500);
  Send(20, 21, 0);
  SleepMs(300);
  ClickFromBottomRight(c, kStopFromBottomRight);
  SleepMs(500);
  const std::string rows = ReadAll(csv);
  EXPECT_EQ(rows.rfind("timestamp, torque, torque_raw\n", 0), 0u) << rows;
  EXPECT_NE(rows.find(", 52, 21\n"), std::string::npos) << rows;  // 21 * 2.5 with a decimal point

  // Closed as a user closes it: both files written.
  CloseAndExpectCleanExit(p, w);
  const std::string autosave = ReadAll(UserFile("autosave.xvmo"));
  EXPECT_EQ(autosave.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VemoConf filename=\"motor bench\" "
                           "version=\"V11\">\n  <general xy_enabled=\"0\" show_advanced=\"1\" num_enabled=\"1\" "
                           "rolling=\"0\"/>\n  <trigger ",
                           0),
            0u)
      << autosave;
  EXPECT_NE(autosave.find("<src dst=\"Log\" name=\"torque\" color=\"Blue\" pkt.pos=\"0\" pkt.mask=\"0xffff\" "
                          "pky.type=\"U16LE\" math=\"x*2.5\" src=\"udp\""),
            std::string::npos)
      << autosave;
  EXPECT_NE(autosave.find("<interface name=\"udp\" config=\"UDP socket:127.0.0.1," + std::to_string(port) +
                          ",127.0.0.1,9,0\"/>"),
            std::string::npos)
      << autosave;
  const std::string ini = ReadAll(UserFile("graph.ini"));
  EXPECT_EQ(ini.rfind("d\n920 800\nlayout2|", 0), 0u) << ini;
  EXPECT_EQ(std::count(ini.begin(), ini.end(), '\n'), 4) << ini;  // limits, size, three layouts

  // The next start without -c reads them back.
  Process* again = Run({"-t"});
  XWindow w2;
  ASSERT_TRUE(WaitForMainWindow(again, std::string(kTitle) + " | motor bench", &w2)) << again->Output();
  SleepMs(1000);
  const Rect c2 = Client(w2);
  ClickIn(c2, kTabLed);
  Send(50, 10, 1);
  SleepMs(500);
  EXPECT_GT(Count(c2, page, BrightGreen), ledBefore + 20);  // the reloaded interface and variables run
  CloseAndExpectCleanExit(again, w2);
  EXPECT_EQ(ReadAll(UserFile("graph.ini")), ini);
}

// A start that restores a saved window size, smaller or larger than the
// default: every page shows its panes on its first view, as it does after
// the user has switched to another page and back.
TEST_F(Acceptance, EveryPageIsLaidOutOnItsFirstViewAfterARestoredWindowSize) {
  WriteAll(UserFile("autosave.xvmo"), vemotest::BenchSettings(port));
  // What each page shows at least, laid out, in parts of ten thousand of its
  // area: the graph, command and sniffer pages their white plot and grids;
  // the LED panel its pane's caption, the group's frame and the LED's label.
  struct Page {
    const char* name;
    Spot tab, away;
    int parts;
  };
  const Page pages[] = {{"graph", kTabGraph, kTabSource, 500},
                        {"led", kTabLed, kTabSource, 3},
                        {"command", kTabCommand, kTabSource, 500},
                        {"sniffer", kTabSniffer, kTabSource, 500}};
  // Laid out, a page shows white plots and grids, captions in colour, dark
  // text; unplaced, only the grey of an empty panel.
  auto content = [](unsigned char r, unsigned char g, unsigned char b) {
    const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
    return hi > 245 || hi < 90 || hi - lo > 40;
  };
  for (const Rect size : {Rect{0, 0, 800, 700}, Rect{0, 0, 1000, 850}, Rect{0, 0, 1200, 950}}) {
    WriteAll(UserFile("graph.ini"), "d\n" + std::to_string(size.w) + " " + std::to_string(size.h));
    Process* p = Run({});
    XWindow w;
    ASSERT_TRUE(WaitForMainWindow(p, std::string(kTitle) + " | motor bench", &w)) << p->Output();
    SleepMs(1500);
    const Rect c = Client(w);
    // The frame's outer size is the one stored, at least the least size.
    EXPECT_NEAR(c.w, std::max(size.w, 920), 12) << size.w << "x" << size.h;
    EXPECT_NEAR(c.h, std::max(size.h, 800), 60) << size.w << "x" << size.h;
    const Rect area{0, 60, c.w, c.h - 130};
    auto grab = [&] {
      std::vector<unsigned char> rgb;
      EXPECT_TRUE(x.Grab(c.x + area.x, c.y + area.y, area.w, area.h, &rgb));
      return rgb;
    };
    auto differing = [](const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
      if (a.size() != b.size()) return a.size() / 3 + b.size() / 3 + 1;
      size_t n = 0;
      for (size_t k = 0; k + 2 < a.size(); k += 3) n += (a[k] != b[k] || a[k + 1] != b[k + 1] || a[k + 2] != b[k + 2]) ? 1 : 0;
      return n;
    };
    // A page drawn on a busy machine may take a while: each view is waited
    // for (up to 10 s), an unplaced page never comes.
    auto waitFor = [](const std::function<bool()>& done) {
      for (int i = 0; i < 40 && !done(); ++i) SleepMs(250);
      return done();
    };
    std::vector<std::vector<unsigned char>> first;
    for (const Page& page : pages) {
      ClickIn(c, page.tab);
      const int least = area.w * area.h / 10000 * page.parts;
      int shown = 0;
      EXPECT_TRUE(waitFor([&] { return (shown = Count(c, area, content)) > least; }))
          << page.name << " at " << size.w << "x" << size.h << " is empty on its first view: " << shown;
      SleepMs(300);
      first.push_back(grab());
      const std::string shot = std::string("restored_") + std::to_string(size.w) + "_" + page.name;
      Shot(shot.c_str());
    }
    for (size_t i = 0; i < std::size(pages); ++i) {
      ClickIn(c, pages[i].away);
      SleepMs(500);
      ClickIn(c, pages[i].tab);
      size_t differ = 0;
      EXPECT_TRUE(waitFor([&] { return (differ = differing(grab(), first[i])) < first[i].size() / 3 / 100; }))
          << pages[i].name << " at " << size.w << "x" << size.h
          << ": the first view differs from the view after switching in " << differ << " pixels";
    }
    CloseAndExpectCleanExit(p, w);
  }
}

TEST_F(Acceptance, SingleInstance) {
  Process* first = Run({"-s"});
  XWindow w;
  ASSERT_TRUE(WaitForMainWindow(first, kTitle, &w)) << first->Output();

  // -s while it runs: ends at once, quietly, without a window.
  Process* second = Run({"-s", "-t"});
  int status = -1;
  ASSERT_TRUE(second->Wait(10000, &status)) << "the second instance kept running";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(second->Output().find("Usage"), std::string::npos) << second->Output();
  int mains = 0;
  for (const XWindow& win : x.Windows()) mains += win.title.rfind(kTitle, 0) == 0 ? 1 : 0;
  EXPECT_EQ(mains, 1);

  // Without -s a second instance runs beside the first.
  Process* third = Run({});
  XWindow w3;
  ASSERT_TRUE(WaitForMainWindow(third, kTitle, &w3)) << third->Output();
  CloseAndExpectCleanExit(third, w3);
  CloseAndExpectCleanExit(first, w);
}

// After a crash, the number of the dead instance may belong to a process of
// another user: -s took that for a running instance and ended at once,
// every time. And a user whose XDG_CONFIG_HOME is the home folder itself
// never got a per-user folder, since the lock took its name ($HOME/Vemo).
TEST_F(Acceptance, SingleAfterACrashAndAHomeThatIsTheConfigFolder) {
  const std::string home = dir + "/home";
  // What a crashed instance left: the old lock naming a process number now
  // held by a process of another user, and the lock file of this version.
  const pid_t stranger = fork();
  ASSERT_GE(stranger, 0);
  if (stranger == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
    for (;;) pause();
  }
  for (const std::string& lock : {home + "/Vemo", UserFile("instance.lock")}) {
    WriteAll(lock, std::to_string(stranger) + "\n");
    fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write);
  }
  {
    Process* p = Run({"-s"});
    XWindow w;
    const bool shown = WaitForMainWindow(p, kTitle, &w);
    kill(stranger, SIGKILL);
    waitpid(stranger, nullptr, 0);
    ASSERT_TRUE(shown) << "-s found another instance in what a crash left\n" << p->Output();
    CloseAndExpectCleanExit(p, w);
  }

  // XDG_CONFIG_HOME = HOME: the per-user folder is $HOME/Vemo/.
  fs::remove(home + "/Vemo");
  Process* first = Run({"-s"}, home);
  XWindow w;
  ASSERT_TRUE(WaitForMainWindow(first, kTitle, &w)) << first->Output();
  Process* second = Run({"-s"}, home);
  int status = -1;
  EXPECT_TRUE(second->Wait(20000, &status)) << "the second instance kept running";
  CloseAndExpectCleanExit(first, w);
  EXPECT_NE(ReadAll(home + "/Vemo/autosave.xvmo").find("version=\"V11\""), std::string::npos)
      << "no autosave in " << home << "/Vemo/";
  EXPECT_TRUE(fs::exists(home + "/Vemo/graph.ini"));
}

TEST_F(Acceptance, ADamagedAutosaveIsReportedAndKept) {
  const std::string damaged = "<?xml version=\"1.0\"?>\n<VemoConf filename=\"cut off";
  WriteAll(UserFile("autosave.xvmo"), damaged);
  Process* p = Run({});
  XWindow w;
  ASSERT_TRUE(WaitForMainWindow(p, kTitle, &w)) << p->Output();
  // One box tells the parse error and the kept copy, after the main window
  // is up.
  XWindow box;
  ASSERT_TRUE(x.WaitForWindow([&](const XWindow& win) { return win.pid == p->Pid() && win.id != w.id; }, 10000, &box));
  EXPECT_EQ(box.title, "Warning");
  SleepMs(500);
  Shot("damaged_autosave");
  std::vector<std::string> kept;
  for (const auto& e : fs::directory_iterator(dir + "/config/Vemo")) {
    if (e.path().extension() == ".bad") kept.push_back(e.path().string());
  }
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(ReadAll(kept[0]), damaged);
  x.Close(box.id);
  ASSERT_TRUE(x.WaitForWindowGone(box.id, 5000));
  CloseAndExpectCleanExit(p, w);
  EXPECT_NE(ReadAll(UserFile("autosave.xvmo")).find("version=\"V11\""), std::string::npos);
  EXPECT_EQ(ReadAll(kept[0]), damaged);
}

TEST_F(Acceptance, AnInterfaceThatCannotOpenAtStartUpIsReportedOverTheWindow) {
  // 192.0.2.1 is no address of this machine.
  WriteAll(UserFile("autosave.xvmo"), vemotest::BenchSettings(port, "192.0.2.1"));
  Process* p = Run({"-t"});
  XWindow w, box;
  ASSERT_TRUE(WaitForMainWindow(p, std::string(kTitle) + " | motor bench", &w)) << p->Output();
  ASSERT_TRUE(x.WaitForWindow([&](const XWindow& win) { return win.pid == p->Pid() && win.title == "Error"; }, 10000,
                              &box));
  SleepMs(300);
  Shot("interface_failed");
  x.Close(box.id);
  ASSERT_TRUE(x.WaitForWindowGone(box.id, 5000));
  CloseAndExpectCleanExit(p, w);
}

TEST_F(Acceptance, AWrongCommandLineEndsWithTheUsageText) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/t"}, {"settings.xvmo"}, {"-c"}, {"--help"}}) {
    Process* p = Run(args);
    int status = -1;
    ASSERT_TRUE(p->Wait(10000, &status)) << args[0];
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << args[0];
    const std::string out = p->Output();
    EXPECT_NE(out.find("Usage:"), std::string::npos) << args[0] << ": " << out;
    EXPECT_NE(out.find("-c, --config=<str>"), std::string::npos) << out;
    EXPECT_NE(out.find("start immediatly"), std::string::npos) << out;
  }
  EXPECT_TRUE(x.Windows().empty());
  EXPECT_FALSE(fs::exists(UserFile("autosave.xvmo")));
}

}  // namespace
