// Acquisition in the main window under X, fed by real UDP datagrams: -t
// starts it at the end of the construction, the datagrams reach the graph
// page, the LED panel, the sniffer, the status bar's counters and (after
// the data-log dialog) the CSV log; the controls that need a stopped run
// are disabled while it runs; a start that fails rolls everything back;
// "Load parameters" while running stops the run and starts it again.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <fstream>
#include <sstream>

#include "app/commands/cmd_item.h"
#include "app/commands/cmd_panel.h"
#include "app/sniffer/packet_grid.h"
#include "app/sniffer/sniffer_panel.h"
#include "app/status_bar.h"
#include "display/graph/graph_wrapper.h"
#include "display/leds/led_panel.h"
#include "display/log/log_dialog.h"
#include "display/graph/numeric_panel.h"
#include "iface/iface_mux.h"
#include "tests/app/main_window/main_window_fixture.h"
#include "vars/source_panel.h"

namespace {

using vemotest::MainWindowTest;
using vemotest::Pump;
using vemotest::PumpUntil;

std::string ReadAll(const wxString& path) {
  std::ifstream in(path.ToStdString(), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The items a run disables, and the Start and Stop buttons.
void ExpectControls(MainWindow* w, bool running) {
  for (int id : {MainWindow::kDevicesId, MainWindow::kDataLogId, MainWindow::kXyEnableId,
                 MainWindow::kRollingBufferSizeId}) {
    EXPECT_EQ(w->menus->IsEnabled(id), !running) << id;
  }
  for (int id : {MainWindow::kLoadParametersId, MainWindow::kSaveParametersId, MainWindow::kLimitsId,
                 MainWindow::kTriggerId, MainWindow::kHideAdvancedId}) {
    EXPECT_TRUE(w->menus->IsEnabled(id)) << id;
  }
  EXPECT_EQ(w->startButton->IsEnabled(), !running);
  EXPECT_EQ(w->stopButton->IsEnabled(), running);
}

TEST_F(MainWindowTest, DatagramsReachEveryPageAndTheDataLog) {
  WriteUserFile("bench.xvmo", vemotest::BenchSettings(peer.ifacePort, "127.0.0.1", peer.socket.Port()));
  Open("-c " + vemo::app::UserFile("bench.xvmo") + " -t");
  ASSERT_EQ(window->running, 1);
  ExpectControls(window, true);
  EXPECT_EQ(window->GetTitle(), "Vemo! Windows 64bit edition | motor bench");
  EXPECT_EQ(window->currentPath, vemo::app::UserFile("bench.xvmo"));
  EXPECT_TRUE(window->sourcePanel->running);  // the editor is locked

  EXPECT_FALSE(window->ledPanel->leds[0]->shownState);
  SendDatagrams(30, 700, 1);
  wxGrid* values = window->graphPage->numericPanel->grid;
  EXPECT_TRUE(PumpUntil([&] { return values->GetCellValue(0, NumericPanel::kValue) == "700"; }));
  EXPECT_TRUE(window->ledPanel->leds[0]->shownState);
  EXPECT_TRUE(PumpUntil([&] { return window->snifferPanel->grid->grid->GetNumberRows() > 0; }, 3000));
  // The counters are refreshed once a second while running. RX ok counts
  // reads, and a UDP read takes every datagram waiting: 1 to 30 for the 30.
  EXPECT_TRUE(PumpUntil([&] {
    const uint64_t reads = window->mux->GetRxOk();
    return reads > 0 && window->statusBar->countersText->GetLabel().Contains(
                            wxString::Format("RX [ ok: %llu ", static_cast<unsigned long long>(reads)));
  }, 3000)) << window->statusBar->countersText->GetLabel();
  EXPECT_LE(window->mux->GetRxOk(), 30u);
  for (int page : {1, 2, 4}) {
    window->notebook->SetSelection(page);
    Pump(300);
    vemotest::SaveScreenshot(window, wxString::Format(VEMO_SCREENSHOT_DIR "/main_window_running_page%d.png", page));
  }

  SendDatagrams(30, 700, 0);
  EXPECT_TRUE(PumpUntil([&] { return !window->ledPanel->leds[0]->shownState; }));

  // The command panel runs with the rest: its parameter's button sends.
  ASSERT_EQ(window->cmdPanel->itemCount, 1);
  window->notebook->SetSelection(3);
  Pump(200);
  vemotest::ClickOn(window->cmdPanel->items[0]->sendButton);
  Pump(100);
  EXPECT_EQ(peer.socket.Receive(), (std::vector<uint8_t>{0xAA, 0x55, 0x00, 0x2A}));

  // Stop, switch the data log on in its dialog, start again with the button.
  vemotest::ClickOn(window->stopButton);
  ASSERT_TRUE(PumpUntil([&] { return window->running == 0; }));
  ExpectControls(window, false);
  EXPECT_FALSE(window->sourcePanel->running);
  EXPECT_FALSE(window->mux->IsRunning());
  const wxString csv = TempPath("run.csv");
  vemotest::DialogScript script([&](wxDialog* d) {
    auto* log = dynamic_cast<LogDialog*>(d);
    if (log == nullptr) return;
    EXPECT_TRUE(log->text->GetValue().empty());  // the dialog always opens without a file
    log->text->SetValue(csv);
    log->check->SetValue(true);
    vemotest::ClickButton(log, LogDialog::kOkId);
  });
  ASSERT_TRUE(Choose(MainWindow::kDataLogId));
  EXPECT_EQ(script.shown, 1);
  EXPECT_TRUE(window->dataLogEnabled);
  EXPECT_EQ(window->statusBar->dataLogText->GetLabel(), "Data log ENABLED");

  vemotest::ClickOn(window->startButton);
  ASSERT_TRUE(PumpUntil([&] { return window->running == 1; }));
  SendDatagrams(5, 21, 0);
  vemotest::ClickOn(window->stopButton);
  ASSERT_TRUE(PumpUntil([&] { return window->running == 0; }));
  const std::string rows = ReadAll(csv);
  EXPECT_EQ(rows.rfind("timestamp, torque, torque_raw\n", 0), 0u) << rows;
  EXPECT_NE(rows.find(", 52, 21\n"), std::string::npos) << rows;  // 21 * 2.5, cut to a whole number
}

// A disk that fills up in the run: the log is told once, and the status
// bar no longer reads "Data log ENABLED" (it used to until the next start).
TEST_F(MainWindowTest, ADataLogThatFailsInTheRunShowsInTheStatusBar) {
  char templ[] = "/tmp/vemo-log-disk-XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  const std::string disk = templ;
  // One page: the header fits, a few hundred rows do not.
  if (mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=4k,mode=0700") != 0) {
    rmdir(disk.c_str());
    GTEST_SKIP() << "cannot mount a small tmpfs here; mounting needs root";
  }
  WriteUserFile("autosave.xvmo", vemotest::BenchSettings(peer.ifacePort));
  Open();
  {
    vemotest::DialogScript script([&](wxDialog* d) {
      auto* log = dynamic_cast<LogDialog*>(d);
      if (log == nullptr) return;
      log->text->SetValue(disk + "/run.csv");
      log->check->SetValue(true);
      vemotest::ClickButton(log, LogDialog::kOkId);
    });
    ASSERT_TRUE(Choose(MainWindow::kDataLogId));
  }
  vemotest::MessageBoxCatcher boxes;
  vemotest::ClickOn(window->startButton);
  ASSERT_TRUE(PumpUntil([&] { return window->running == 1; }));
  EXPECT_EQ(window->statusBar->dataLogText->GetLabel(), "Data log ENABLED");
  SendDatagrams(600, 21, 0);
  vemotest::ClickOn(window->stopButton);
  ASSERT_TRUE(PumpUntil([&] { return window->running == 0 && !boxes.messages.empty(); }));
  EXPECT_EQ(window->statusBar->dataLogText->GetLabel(), "Data log FAILED");
  ASSERT_EQ(boxes.messages.size(), 1u);
  EXPECT_NE(boxes.messages[0].Find("No space left on device"), wxNOT_FOUND) << boxes.messages[0];
  CloseWindow();
  umount2(disk.c_str(), MNT_DETACH);
  rmdir(disk.c_str());
}

TEST_F(MainWindowTest, AFailedStartRollsEverythingBack) {
  // 192.0.2.1 is no address of this machine: the interface does not open.
  WriteUserFile("autosave.xvmo", vemotest::BenchSettings(peer.ifacePort, "192.0.2.1"));
  Open();
  vemotest::MessageBoxCatcher boxes;
  vemotest::ClickOn(window->startButton);
  ASSERT_TRUE(PumpUntil([&] { return !boxes.messages.empty(); }));
  EXPECT_EQ(boxes.messages[0], wxString::Format("interface udp failed..\n192.0.2.1:%u: bind: Cannot assign requested address",
                                                static_cast<unsigned>(peer.ifacePort)));
  EXPECT_EQ(boxes.captions[0], "Error");
  EXPECT_EQ(window->running, 0);
  ExpectControls(window, false);
  EXPECT_FALSE(window->sourcePanel->running);
  EXPECT_FALSE(window->mux->IsRunning());
  EXPECT_FALSE(window->ledPanel->IsActive());
  EXPECT_FALSE(window->snifferPanel->IsRunning());
  EXPECT_FALSE(window->statusTimer->running);
}

TEST_F(MainWindowTest, LoadParametersWhileRunningRestartsTheRun) {
  WriteUserFile("autosave.xvmo", vemotest::BenchSettings(peer.ifacePort));
  Open("-t");
  ASSERT_EQ(window->running, 1);
  bool runningDuringDialog = true;
  wxString title;
  {
    vemotest::DialogScript watch([&](wxDialog* d) {
      if (dynamic_cast<wxFileDialog*>(d) != nullptr) runningDuringDialog = window->running || window->mux->IsRunning();
    });
    auto cancel = vemotest::AnswerFileDialog(wxEmptyString, &title);
    ASSERT_TRUE(Choose(MainWindow::kLoadParametersId));
  }
  EXPECT_EQ(title, "Choose the file");
  EXPECT_FALSE(runningDuringDialog);
  EXPECT_EQ(window->running, 1);  // started again with the same configuration
  EXPECT_EQ(window->sourcePanel->GetVarCount(), 3);
  SendDatagrams(10, 9, 1);
  EXPECT_TRUE(window->ledPanel->leds[0]->shownState);
}

}  // namespace
