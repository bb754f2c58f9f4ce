#pragma once
// The main window as the program makes it: the start-up values set from a
// command line, the per-user folder in the test's own HOME (tests/support
// gives every test process a fresh one), the program folder beside the test
// binary (the icon and the about picture are copied there). A bench settings
// file (tests/app/bench_settings.h) routes UDP datagrams from a peer socket
// to a variable of each destination.
#include <gtest/gtest.h>
#include <wx/cmdline.h>
#include <wx/log.h>
#include <wx/weakref.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "tests/app/bench_settings.h"
#include "tests/support/gui_util.h"
#include "tests/support/udp_peer.h"

namespace vemotest {

// Keeps the toolkit's log messages instead of showing them.
class LogRecorder : public wxLog {
 public:
  LogRecorder() { previous_ = wxLog::SetActiveTarget(this); }
  ~LogRecorder() override { wxLog::SetActiveTarget(previous_); }
  bool Has(const wxString& part) const {
    for (const wxString& m : messages) {
      if (m.Contains(part)) return true;
    }
    return false;
  }
  std::vector<wxString> messages;

 protected:
  void DoLogTextAtLevel(wxLogLevel, const wxString& msg) override { messages.push_back(msg); }

 private:
  wxLog* previous_;
};

// A UDP peer on 127.0.0.1 and a free port for the program's interface.
class UdpPeer {
 public:
  // One datagram: a little-endian 16-bit value and a flag byte.
  bool Send(uint16_t value, uint8_t flag) {
    socket.SendTo(ifacePort, {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8), flag});
    return socket.bound;
  }
  PlainSocket socket;
  uint16_t ifacePort = FreePort();
};

// Answers the next file dialog as a user does: `path` chosen and confirmed,
// or (empty) cancelled. `message` and `wildcard` (optional) take the
// dialog's title and its file types.
std::unique_ptr<DialogScript> AnswerFileDialog(const wxString& path, wxString* message = nullptr,
                                               wxString* wildcard = nullptr);

class MainWindowTest : public ::testing::Test {
 protected:
  // The per-user folder exists before the window, as after the program's
  // start-up.
  void SetUp() override { vemo::app::DetermineFolders(); }
  void TearDown() override { CloseWindow(); }

  // Sets the start-up values from `commandLine`, finds the folders and
  // shows a new main window.
  void Open(const wxString& commandLine = wxEmptyString);
  // Closes the window as the window manager's close box does and waits
  // until it is gone.
  void CloseWindow();

  // Writes `text` to the per-user folder's `name`, or reads it back.
  void WriteUserFile(const char* name, const std::string& text);
  std::string ReadUserFile(const char* name);
  // A file in the test's own folder.
  wxString TempPath(const char* name);

  // Chooses a menu item as a user does (check items toggle first); false
  // when the item is disabled.
  bool Choose(int id);
  // Sends `n` datagrams and lets the window take them.
  void SendDatagrams(int n, uint16_t value, uint8_t flag);

  MainWindow* window = nullptr;
  wxWeakRef<MainWindow> alive;
  UdpPeer peer;
};

}  // namespace vemotest
