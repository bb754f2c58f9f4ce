// The main window's files under X: "Save parameters" and "Load parameters"
// through the file dialog, a file that cannot be loaded, a damaged autosave
// at start-up (kept beside the new one), a -c file that does not load (the
// autosave it would replace is kept), the close that writes the autosave
// and "graph.ini" and the next start that reads them back, a user folder
// that cannot be written at the close, and a layout file that would hide
// panes or put them off the screen.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <wx/aui/auibook.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/commands/cmd_panel.h"
#include "app/status_bar.h"
#include "display/graph/graph_dialogs.h"
#include "display/graph/graph_panel.h"
#include "display/graph/graph_wrapper.h"
#include "display/leds/led_panel.h"
#include "display/graph/numeric_panel.h"
#include "iface/iface_mux.h"
#include "tests/app/main_window/main_window_fixture.h"
#include "vars/source_panel.h"

namespace {

namespace fs = std::filesystem;
using vemotest::AnswerFileDialog;
using vemotest::MainWindowTest;
using vemotest::Pump;
using vemotest::PumpUntil;

// The whole file, byte for byte. One that cannot be opened gives an empty string and no error, so
// a comparison with the expected text is what fails.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The ".bad" (or other `suffix`) copies beside `path`.
std::vector<std::string> Backups(const std::string& path, const std::string& suffix = ".bad") {
  std::vector<std::string> found;
  const fs::path p(path);
  // The folder is listed in no fixed order, so callers check that there is exactly one copy before
  // they use the first.
  for (const auto& e : fs::directory_iterator(p.parent_path())) {
    const std::string name = e.path().filename().string();
    // For "autosave.xvmo" a name must begin with "autosave.xvmo." and end with the suffix;
    // whatever stands between is accepted. The length test comes before compare(), whose start
    // position would wrap around for a name shorter than the suffix.
    if (name.rfind(p.filename().string() + ".", 0) == 0 && name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      found.push_back(e.path().string());
    }
  }
  return found;
}

// Removes the copies earlier tests left beside `path`.
void RemoveBackups(const std::string& path) {
  // Backups() returns a finished list, so removing files does not disturb a folder listing in
  // progress.
  for (const char* suffix : {".bad", ".bak"})
    for (const std::string& old : Backups(path, suffix)) fs::remove(old);
}

// One round trip: switches are changed and saved, a second file sets them all back, and the saved
// file must then restore each of them. Without the file in between, a load that did nothing would
// pass.
TEST_F(MainWindowTest, SaveAndLoadParametersThroughTheFileDialog) {
  // Open() without -c starts from the autosave, which gives the window one interface, three
  // variables and one command to save.
  WriteUserFile("autosave.xvmo", vemotest::BenchSettings(peer.ifacePort));
  Open();
  // Switches away from their defaults.
  ASSERT_TRUE(Choose(MainWindow::kModeRollingId));
  ASSERT_TRUE(Choose(MainWindow::kXyEnableId));
  ASSERT_TRUE(Choose(MainWindow::kNumericPanelId));  // off
  ASSERT_TRUE(Choose(MainWindow::kHideAdvancedId));
  window->description = "saved state";
  window->triggerSettings.en = true;
  window->triggerSettings.value = 321;
  EXPECT_TRUE(window->rollingMode);
  EXPECT_TRUE(window->xyEnabled);
  EXPECT_EQ(window->numericShown, 0);

  const wxString saved = TempPath("saved.xvmo");
  {
    // The script must exist before the menu command, since the file dialog blocks until it is
    // answered. The block ends its life before the next script is made.
    wxString title, types;
    auto script = AnswerFileDialog(saved, &title, &types);
    ASSERT_TRUE(Choose(MainWindow::kSaveParametersId));
    EXPECT_EQ(title, "Choose the file");
    EXPECT_EQ(types, "Vemo settings (*.xvmo)|*.xvmo|All Files(*.*)|*.*");
  }
  EXPECT_EQ(window->currentPath, saved);
  // The path as far as the status bar's field holds it, the file name whole.
  EXPECT_TRUE(window->statusBar->configText->GetLabel().EndsWith("/saved.xvmo"))
      << window->statusBar->configText->GetLabel();
  EXPECT_EQ(window->statusBar->configText->GetToolTipText(), saved);
  // Kept for the end of the test, where the file must still hold the same bytes after it was
  // loaded.
  const std::string text = ReadAll(saved.ToStdString());
  EXPECT_NE(text.find("<VemoConf filename=\"saved state\" version=\"V11\">"), std::string::npos) << text;
  // The file stores whether the advanced pages are shown, the window whether they are hidden, so
  // hiding them is saved as 0.
  EXPECT_NE(text.find("<general xy_enabled=\"1\" show_advanced=\"0\" num_enabled=\"0\" rolling=\"1\"/>"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<trigger en=\"1\" value=\"321\""), std::string::npos) << text;
  EXPECT_NE(text.find("<interface name=\"udp\" config=\"UDP socket:127.0.0.1,"), std::string::npos) << text;
  EXPECT_NE(text.find("<cmdstring name=\"ping\" cmdstring=\"AA 55 00 00"), std::string::npos) << text;

  // A cancelled save writes nothing and changes nothing.
  {
    // An empty answer stands for Cancel.
    auto script = AnswerFileDialog(wxEmptyString);
    ASSERT_TRUE(Choose(MainWindow::kSaveParametersId));
  }
  EXPECT_EQ(window->currentPath, saved);

  // Back to the defaults by a file, then the saved file again.
  WriteUserFile("plain.xvmo",
                "<VemoConf filename=\"plain\"><general xy_enabled=\"0\" show_advanced=\"1\" num_enabled=\"1\" "
                "rolling=\"0\"/><trigger/></VemoConf>");
  {
    // All four switches in this file are the opposite of the saved ones, so this load and the next
    // must each change every one of them.
    auto script = AnswerFileDialog(vemo::app::UserFile("plain.xvmo"));
    ASSERT_TRUE(Choose(MainWindow::kLoadParametersId));
  }
  EXPECT_EQ(window->GetTitle(), "Vemo! Windows 64bit edition | plain");
  EXPECT_EQ(window->ifaceCount, 0);  // a file without `ifaces` empties the list
  EXPECT_EQ(window->mux->GetIfaceCount(), 0);
  EXPECT_EQ(window->sourcePanel->GetVarCount(), 0);
  EXPECT_EQ(window->cmdPanel->itemCount, 1);  // no `commandpanel` element: the commands stay
  EXPECT_FALSE(window->xyEnabled);
  EXPECT_EQ(window->graphPage->xyGraph, nullptr);
  EXPECT_FALSE(window->rollingMode);
  EXPECT_TRUE(window->menus->IsChecked(MainWindow::kModeNormalId));
  EXPECT_EQ(window->numericShown, 1);
  // Five pages with the advanced ones shown; the saved file hides them, which leaves three.
  EXPECT_EQ(window->notebook->GetPageCount(), 5u);

  {
    auto script = AnswerFileDialog(saved);
    ASSERT_TRUE(Choose(MainWindow::kLoadParametersId));
  }
  EXPECT_EQ(window->description, "saved state");
  EXPECT_EQ(window->ifaceCount, 1);
  EXPECT_EQ(window->mux->GetIfaceCount(), 1);
  EXPECT_EQ(window->sourcePanel->GetVarCount(), 3);
  // The command was still in the list before this load, so a count of 1 shows that loading
  // replaces the commands; adding them would give 2.
  EXPECT_EQ(window->cmdPanel->itemCount, 1);
  EXPECT_EQ(window->cmdPanel->cmdGrid->GetCellValue(0, 0), "ping");
  EXPECT_TRUE(window->xyEnabled);
  // The graph object comes and goes with the switch: it was null after the plain file and has to
  // be made again here.
  EXPECT_NE(window->graphPage->xyGraph, nullptr);
  EXPECT_TRUE(window->menus->IsChecked(MainWindow::kXyEnableId));
  EXPECT_TRUE(window->rollingMode);
  EXPECT_TRUE(window->menus->IsChecked(MainWindow::kModeRollingId));
  EXPECT_EQ(window->numericShown, 0);
  // The menu's check marks are tested beside the fields because a load sets the switches without a
  // click on the menu.
  EXPECT_FALSE(window->menus->IsChecked(MainWindow::kNumericPanelId));
  EXPECT_EQ(window->advancedHidden, 1);
  EXPECT_EQ(window->notebook->GetPageCount(), 3u);
  EXPECT_TRUE(window->triggerSettings.en);
  EXPECT_EQ(window->triggerSettings.value, 321);
  EXPECT_EQ(ReadAll(saved.ToStdString()), text);  // loading never writes

  // The loaded interface runs.
  vemotest::ClickOn(window->startButton);
  // The counts above only show that the interface is listed; a start shows that its configuration
  // was taken over as well.
  ASSERT_TRUE(PumpUntil([this] { return window->running == 1; }));
}

// A document of `levels` nested elements under the root, as no writer of
// the program makes (1.4 MB for 200,000 levels).
std::string DeepDocument(int levels) {
  // The text is well formed and has a `general` element, so neither a parsing error nor missing
  // settings can be the reason to refuse it; only the depth is left.
  std::string text = "<VemoConf filename=\"deep\"><general/>";
  for (int i = 0; i < levels; ++i) text += "<a>";
  for (int i = 0; i < levels; ++i) text += "</a>";
  return text + "</VemoConf>";
}

// A well-formed file whose elements are misspelt: nothing in it is read.
const char* const kMisspelt =
    "<VemoConf filename=\"typo\"><generl xy_enabled=\"1\"/><srcpanel><sources/></srcpanel>"
    "<ifacez><interface name=\"u\" config=\"UDP socket:127.0.0.1,0,127.0.0.1,9,0\"/></ifacez></VemoConf>";

// The autosave sets the state that each refused file must leave alone: three variables, one
// interface, the title "motor bench" and the autosave as the current path. One window serves all
// the cases, so a change made by one would also show in the next.
TEST_F(MainWindowTest, AFileThatCannotBeLoadedChangesNothing) {
  WriteUserFile("autosave.xvmo", vemotest::BenchSettings(peer.ifacePort));
  Open();
  WriteUserFile("broken.xvmo", "<VemoConf><general xy_enabled=\"1\"");
  WriteUserFile("typo.xvmo", kMisspelt);
  // 300 levels are just enough to pass the limit of 256. The document of 200,000 is left to the
  // autosave test.
  WriteUserFile("deep.xvmo", DeepDocument(300));
  const struct {
    const char* file;
    const char* why;
  } cases[] = {
      {"broken.xvmo", "XML parsing error: 'unclosed token' at line 1"},
      {"typo.xvmo", "it holds no settings of this program"},
      {"deep.xvmo", "its elements nest deeper than 256 levels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const wxString path = vemo::app::UserFile(c.file);
    // Made anew for each case, so the box of one case is not counted in the next.
    vemotest::MessageBoxCatcher boxes;
    vemotest::LogRecorder log;
    {
      auto script = AnswerFileDialog(path);
      ASSERT_TRUE(Choose(MainWindow::kLoadParametersId));
    }
    // An assertion that ends the test, as the lines below index the first message.
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(boxes.messages[0].ToStdString(), ("Unable to open file " + path + ": " + c.why).ToStdString());
    EXPECT_EQ(boxes.captions[0], "Error");
    EXPECT_TRUE(log.messages.empty()) << "the cause is in the box, not in a second one";
    EXPECT_EQ(window->sourcePanel->GetVarCount(), 3);
    EXPECT_EQ(window->ifaceCount, 1);
    EXPECT_EQ(window->GetTitle(), "Vemo! Windows 64bit edition | motor bench");
    EXPECT_EQ(window->currentPath, vemo::app::UserFile("autosave.xvmo"));
  }
}

// Each damaged autosave goes through a start and a close. The start copies it to a ".bad" file and
// tells the user but leaves the original in place; the close then writes a new autosave over it,
// and the copy must outlive that.
TEST_F(MainWindowTest, ADamagedAutosaveIsKeptBesideTheNewOne) {
  const struct {
    const char* what;
    std::string text;
    const char* box;    // the source editor's own box before ours, if any
    const char* cause;  // what ours says of the file
  } cases[] = {
      {"not XML", "<?xml version=\"1.0\"?>\n<VemoConf filename=\"half", nullptr,
       "XML parsing error: 'unclosed token' at line 2"},
      // Two rows but one filter: the source editor's own message.
      {"rows without filters",
       "<VemoConf filename=\"rows\"><sourcepanel><sources><src name=\"a\"/><src name=\"b\"/></sources>"
       "<filters><filter/></filters></sourcepanel></VemoConf>",
       "Load XML failed. Corrupted file?\n", "its variables and filters do not match"},
      // Freeing the tree of this document recursively overflowed the stack:
      // the program died at every start.
      {"200,000 levels deep", DeepDocument(200000), nullptr, "its elements nest deeper than 256 levels"},
      {"misspelt elements", kMisspelt, nullptr, "it holds no settings of this program"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteUserFile("autosave.xvmo", c.text);
    const std::string autosave = vemo::app::UserFile("autosave.xvmo").ToStdString();
    // Before Open(), which makes the copy: one left by an earlier case would spoil the count of
    // one below.
    RemoveBackups(autosave);
    vemotest::LogRecorder log;
    // The boxes come up during the start, so the catcher has to be there before Open().
    vemotest::MessageBoxCatcher boxes;
    Open();
    const std::vector<std::string> kept = Backups(autosave);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadAll(kept[0]), c.text);
    // Mismatched rows and filters bring two boxes, the source editor's first and the window's
    // second. The other cases bring one, so the last box is the window's in every case.
    ASSERT_EQ(boxes.messages.size(), c.box != nullptr ? 2u : 1u);
    if (c.box != nullptr) {
      EXPECT_EQ(boxes.messages[0], c.box);
    }
    const wxString told = boxes.messages.back();
    EXPECT_NE(told.Find(c.cause), wxNOT_FOUND) << told;
    EXPECT_TRUE(told.EndsWith("\nA copy of the damaged settings file is kept as\n" + kept[0])) << told;
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(ReadAll(autosave), c.text);  // untouched until the close

    CloseWindow();
    // None of the damaged texts contains version="V11", so finding it proves that the close wrote
    // a new file.
    EXPECT_NE(ReadAll(autosave).find("version=\"V11\""), std::string::npos);
    EXPECT_EQ(ReadAll(kept[0]), c.text);
    EXPECT_TRUE(Backups(autosave, ".bak").empty()) << "one copy is enough";
  }
}

// Here the autosave is sound but was not read, because -c named another file. Its copy therefore
// ends in ".bak", where a damaged one gets ".bad", and it is made at the start, before the close
// can write the empty window over it.
TEST_F(MainWindowTest, AConfigFileThatDoesNotLoadIsToldAndTheAutosaveIsKept) {
  const std::string bench = vemotest::BenchSettings(peer.ifacePort);
  WriteUserFile("typo.xvmo", kMisspelt);
  const struct {
    const char* what;
    wxString path;
    const char* why;
  } cases[] = {
      {"a name with a typo", TempPath("bench-setpu.xvmo"), "No such file or directory"},
      {"misspelt elements", vemo::app::UserFile("typo.xvmo"), "it holds no settings of this program"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Written again for each case, since the close of the case before replaced it.
    WriteUserFile("autosave.xvmo", bench);
    const std::string autosave = vemo::app::UserFile("autosave.xvmo").ToStdString();
    RemoveBackups(autosave);
    vemotest::MessageBoxCatcher boxes;
    Open("-c " + c.path);
    // Looked up before the messages are compared, because the box names the copy by its full path.
    const std::vector<std::string> kept = Backups(autosave, ".bak");
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_EQ(boxes.messages.size(), 1u) << (boxes.messages.empty() ? "" : boxes.messages[0].ToStdString());
    EXPECT_EQ(boxes.messages[0].ToStdString(), ("Unable to open file " + c.path + ": " + c.why +
                                                 "\nThe autosave is kept as\n" + kept[0] +
                                                 "\nbefore the close replaces it.").ToStdString());
    // A -c file that fails does not fall back on the autosave: the window starts empty, with none
    // of the bench's three variables.
    EXPECT_EQ(window->sourcePanel->GetVarCount(), 0);
    EXPECT_EQ(window->ifaceCount, 0);

    CloseWindow();
    EXPECT_EQ(ReadAll(kept[0]), bench) << "the 3 variables and the interface are still there";
    // The empty window was saved, so the interface now survives only in the copy.
    EXPECT_EQ(ReadAll(autosave).find("<interface "), std::string::npos);
    // Still one: the close adds no second copy to that of the start. No ".bad" copy either, as the
    // autosave was not damaged.
    EXPECT_EQ(Backups(autosave, ".bak").size(), 1u);
    EXPECT_TRUE(Backups(autosave).empty());
  }
}

// Both ways to load a partly readable file. With -c the copy is announced in the same box at the
// start; from the menu the box only names the elements, and the copy is looked for after the
// close.
TEST_F(MainWindowTest, ElementsNothingReadsAreNamedAndTheAutosaveIsKeptAtTheClose) {
  const std::string bench = vemotest::BenchSettings(peer.ifacePort);
  WriteUserFile("autosave.xvmo", bench);
  // Right but for two misspelt elements, whose settings are left out.
  WriteUserFile("partly.xvmo",
                "<VemoConf filename=\"partly\"><general rolling=\"1\"/><srcpanel/><ifacez/></VemoConf>");
  const wxString partly = vemo::app::UserFile("partly.xvmo");
  const std::string autosave = vemo::app::UserFile("autosave.xvmo").ToStdString();
  RemoveBackups(autosave);
  {
    vemotest::MessageBoxCatcher boxes;
    Open("-c " + partly);
    ASSERT_EQ(boxes.messages.size(), 1u);
    // Only the beginning is compared, since the path of the copy follows it.
    EXPECT_TRUE(boxes.messages[0].StartsWith(
        "The settings file " + partly +
        " has elements this program does not read; they were left out: srcpanel, ifacez\nThe autosave is kept as\n"))
        << boxes.messages[0];
    // `general` was read although its neighbours were left out, so the file counts as loaded.
    EXPECT_TRUE(window->rollingMode);
    CloseWindow();
  }
  std::vector<std::string> kept = Backups(autosave, ".bak");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(ReadAll(kept[0]), bench);
  // Otherwise the second half would find two copies.
  fs::remove(kept[0]);

  // The same file from the menu: named in a warning; the autosave the
  // close then replaces is kept.
  WriteUserFile("autosave.xvmo", bench);
  Open();
  {
    vemotest::MessageBoxCatcher boxes;
    auto script = AnswerFileDialog(partly);
    ASSERT_TRUE(Choose(MainWindow::kLoadParametersId));
    ASSERT_EQ(boxes.messages.size(), 1u);
    // The whole text is compared this time: it has no line about a kept autosave.
    EXPECT_EQ(boxes.messages[0].ToStdString(),
              ("The settings file " + partly +
               " has elements this program does not read; they were left out: srcpanel, ifacez").ToStdString());
    EXPECT_EQ(boxes.captions[0], "Warning");
  }
  CloseWindow();
  kept = Backups(autosave, ".bak");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(ReadAll(kept[0]), bench);
}

// A file system mounted read-only for the test's life.
class ReadOnlyFolder {
 public:
  // Every step that fails returns at once. What was done until then can be read from `dir`,
  // `mounted` and `readOnly`, by which the destructor knows what to undo and the test whether it
  // can run.
  ReadOnlyFolder() {
    char templ[] = "/tmp/vemo-ro-XXXXXX";
    if (mkdtemp(templ) == nullptr) return;
    dir = templ;
    if (mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=64k,mode=0755") != 0) return;
    mounted = true;
    // The program's folder has to be made while the mount can still be written.
    fs::create_directories(dir + "/Vemo");
    // A remount sets the flags anew, so those of the first mount are repeated beside MS_RDONLY.
    readOnly = mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC,
                     nullptr) == 0;
  }
  ~ReadOnlyFolder() {
    // MNT_DETACH takes the mount out of the tree even if something still uses it, which lets
    // rmdir() remove the empty folder beneath.
    if (mounted) umount2(dir.c_str(), MNT_DETACH);
    if (!dir.empty()) rmdir(dir.c_str());
  }
  std::string dir;
  bool mounted = false;
  // True only if both mounts succeeded; a writable tmpfs would not bring the error the test waits
  // for.
  bool readOnly = false;
};

// The user folder is moved to the read-only mount through XDG_CONFIG_HOME. Root's rights do not
// help against a read-only file system, whereas they would get past plain folder permissions.
TEST_F(MainWindowTest, AUserFolderThatCannotBeWrittenIsNamedAtTheClose) {
  ReadOnlyFolder ro;
  // Skipped before the environment is touched, so there is nothing to restore.
  if (!ro.readOnly) GTEST_SKIP() << "cannot mount a read-only tmpfs here; mounting needs root";
  wxString before;
  wxGetEnv("XDG_CONFIG_HOME", &before);
  wxSetEnv("XDG_CONFIG_HOME", ro.dir);
  // After the variable is set, since the user folder follows from it; the path checked below
  // proves that it was taken up.
  Open();
  const wxString autosave = vemo::app::UserFile("autosave.xvmo");
  EXPECT_EQ(autosave, wxString(ro.dir + "/Vemo/autosave.xvmo"));
  {
    // The catcher starts only here, so the one box it holds belongs to the close.
    vemotest::MessageBoxCatcher boxes;
    CloseWindow();
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(boxes.messages[0].ToStdString(),
              ("Unable to open file " + autosave + ": create: Read-only file system").ToStdString());
  }
  wxSetEnv("XDG_CONFIG_HOME", before);
  // The variable alone is not enough: the folders are worked out again, or later tests would still
  // use the mount that goes away with `ro`.
  vemo::app::DetermineFolders();
}

TEST_F(MainWindowTest, TheCloseWritesBothFilesAndTheNextStartReadsThem) {
  WriteUserFile("bench.xvmo", vemotest::BenchSettings(peer.ifacePort));
  Open("-c " + vemo::app::UserFile("bench.xvmo"));
  // Choosing the menu entry blocks in the modal dialog, so its answers are laid down beforehand.
  // Any other dialog is left alone.
  vemotest::DialogScript limits([](wxDialog* d) {
    auto* l = dynamic_cast<LimitsDialog*>(d);
    if (l == nullptr) return;
    l->enableBox->SetValue(true);
    l->maxSpin->SetValue(500);
    l->minSpin->SetValue(-20);
    vemotest::ClickButton(l, 6000);
  });
  ASSERT_TRUE(Choose(MainWindow::kLimitsId));
  EXPECT_EQ(window->limitsEnabled, 1);
  // The limits have to reach the numeric table and the time graph, each of which holds its own.
  EXPECT_EQ(window->graphPage->numericPanel->limitMax, 500);
  EXPECT_EQ(window->graphPage->graphPanel->graph.limitMin, -20);
  ASSERT_TRUE(Choose(MainWindow::kXyEnableId));
  // Differs from the 920 by 800 of a first start, so the next start can only have this size from
  // the file.
  window->SetSize(1000, 900);
  Pump(300);
  // Read after the XY graph was switched on and the resize was handled, so it is the layout that
  // the close will write.
  const wxString graphLayout = window->graphPage->GetPerspective();
  vemotest::ClickOn(window->startButton);  // a close while running stops the run first
  ASSERT_TRUE(PumpUntil([this] { return window->running == 1; }));
  CloseWindow();

  const std::string bench = ReadAll(vemo::app::UserFile("bench.xvmo").ToStdString());
  EXPECT_EQ(bench, vemotest::BenchSettings(peer.ifacePort));  // the -c file is not written at close
  const std::string autosave = ReadUserFile("autosave.xvmo");
  EXPECT_NE(autosave.find("xy_enabled=\"1\""), std::string::npos) << autosave;
  const std::string ini = ReadUserFile("graph.ini");
  // rfind() from position 0 tests the beginning only. The lines are "e" for limits switched on,
  // the maximum, the minimum, width and height, then the graph page's layout; what follows is not
  // compared.
  EXPECT_EQ(ini.rfind("e\n500\n-20\n1000 900\n" + graphLayout.ToStdString() + "\n", 0), 0u) << ini;

  // The next start without -c: the autosave and the layout file.
  Open();
  EXPECT_EQ(window->GetTitle(), "Vemo! Windows 64bit edition | motor bench");
  EXPECT_EQ(window->sourcePanel->GetVarCount(), 3);
  EXPECT_EQ(window->ifaceCount, 1);
  EXPECT_TRUE(window->xyEnabled);
  EXPECT_EQ(window->limitsEnabled, 1);
  // The limits are checked again in the window, the table and the graph, because reading them from
  // the file is a different path from the dialog's.
  EXPECT_EQ(window->limitMax, 500);
  EXPECT_EQ(window->limitMin, -20);
  EXPECT_TRUE(window->graphPage->numericPanel->limitsEnabled);
  EXPECT_EQ(window->graphPage->graphPanel->graph.limitMax, 500);
  EXPECT_EQ(window->GetSize(), wxSize(1000, 900));
  EXPECT_EQ(window->graphPage->GetPerspective(), graphLayout);
}

// The layout is accepted but put right: hidden panes are shown, the floating table is moved, and
// the window is cut down to the screen. With "d" in the first line the size follows at once,
// without the two limits.
TEST_F(MainWindowTest, ALayoutFileCannotHidePanesOrPutThemOffScreen) {
  // The numeric table floating far off the screen, the time graph hidden,
  // the LEDs' pane hidden, and a window larger than any screen.
  // Pane states: 2000 a docked pane with caption and border; +1 floating,
  // +2 hidden.
  WriteUserFile(
      "graph.ini",
      "d\n30000 30000\n"
      "layout2|name=NumericValues;caption=Numeric values;state=2017;dir=3;layer=0;row=0;pos=0;prop=100000;"
      "bestw=300;besth=120;minw=100;minh=60;maxw=-1;maxh=-1;floatx=9000;floaty=-7000;floatw=400;floath=200|"
      "name=VarTimeGraph;caption=Var/Time graph;state=2002;dir=1;layer=0;row=0;pos=0;prop=100000;bestw=920;"
      "besth=500;minw=200;minh=260;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=-1;floath=-1|\n"
      "layout2|name=Leds;caption=Leds;state=2002;dir=1;layer=0;row=0;pos=0;prop=100000;bestw=200;besth=600;"
      "minw=200;minh=200;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=-1;floath=-1|\n");
  Open();
  const wxRect screen = wxDisplay(0u).GetClientArea();
  const wxRect frame = window->GetRect();
  // Contains() wants the whole frame inside, so the 30000 by 30000 of the file must have been
  // reduced as well as placed.
  EXPECT_TRUE(screen.Contains(frame)) << frame.x << "," << frame.y << " " << frame.width << "x" << frame.height;

  // Two managers hold the panes, one for the graph page and one for the LEDs, each with its own
  // layout line in the file.
  wxAuiManager& graph = window->graphPage->dockManager;
  wxAuiPaneInfo& numeric = graph.GetPane("NumericValues");
  wxAuiPaneInfo& timeGraph = graph.GetPane("VarTimeGraph");
  // GetPane() answers an unknown name with an invalid pane, so this comes before its state is
  // read.
  ASSERT_TRUE(numeric.IsOk());
  EXPECT_TRUE(numeric.IsShown());
  EXPECT_TRUE(timeGraph.IsShown());
  // It stays floating as the file says; only its position, 9000 and -7000 in the file, has to
  // change.
  EXPECT_TRUE(numeric.IsFloating());
  EXPECT_TRUE(screen.Contains(wxRect(numeric.floating_pos, numeric.floating_size)))
      << numeric.floating_pos.x << "," << numeric.floating_pos.y;
  // This asks the parents too, so the floating frame around the table must be visible, not just
  // the table.
  EXPECT_TRUE(window->graphPage->numericPanel->IsShownOnScreen());
  wxAuiPaneInfo& leds = window->ledPanel->auiManager.GetPane("Leds");
  ASSERT_TRUE(leds.IsOk());
  EXPECT_TRUE(leds.IsShown());
}

}  // namespace
