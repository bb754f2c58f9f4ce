#include "tests/app/main_window/main_window_fixture.h"

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/utils.h>
#include <wx/menu.h>

#include <fstream>
#include <sstream>

#include "app/settings/safe_file.h"

namespace vemotest {

void MainWindowTest::Open(const wxString& commandLine) {
  wxCmdLineParser parser(commandLine);
  vemo::app::DescribeCommandLine(parser);
  ASSERT_EQ(parser.Parse(false), 0) << commandLine;
  vemo::app::SetFromCommandLine(parser);
  vemo::app::DetermineFolders();
  window = new MainWindow;
  alive = window;
  window->Show();
  window->Raise();
  Pump(300);
}

void MainWindowTest::CloseWindow() {
  if (!alive) return;
  window->Close();  // the close request the window manager turns a click on the close box into
  PumpUntil([this] { return !alive; }, 5000);
  EXPECT_FALSE(alive) << "the window refused to close";
  window = nullptr;
}

void MainWindowTest::WriteUserFile(const char* name, const std::string& text) {
  ASSERT_TRUE(vemo::app::WriteFileSafely(vemo::app::UserFile(name).ToStdString(), text));
}

std::string MainWindowTest::ReadUserFile(const char* name) {
  std::ifstream in(vemo::app::UserFile(name).ToStdString(), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

wxString MainWindowTest::TempPath(const char* name) {
  wxString home;
  wxGetEnv("HOME", &home);
  return home + "/" + name;
}

bool MainWindowTest::Choose(int id) {
  // As from the menu bar: a disabled item cannot be chosen, a check item
  // toggles.
  wxMenuItem* item = window->menus->FindItem(id);
  if (item == nullptr || !item->IsEnabled()) return false;
  return window->ProcessCommand(item);
}

std::unique_ptr<DialogScript> AnswerFileDialog(const wxString& path, wxString* message, wxString* wildcard) {
  auto answered = std::make_shared<bool>(false);
  return std::make_unique<DialogScript>([path, message, wildcard, answered](wxDialog* d) {
    auto* fd = dynamic_cast<wxFileDialog*>(d);
    // This toolkit's file dialog passes the modal hook twice: answer once.
    if (fd == nullptr || *answered) return;
    *answered = true;
    if (message != nullptr) *message = fd->GetMessage();
    if (wildcard != nullptr) *wildcard = fd->GetWildcard();
    if (path.empty()) {
      fd->EndModal(wxID_CANCEL);
      return;
    }
    fd->SetPath(path);
    // The chooser moves to the file's folder in the background: wait until
    // it shows the file, as a user would.
    PumpUntil([&] { return fd->GetPath() == path; });
    EXPECT_EQ(fd->GetPath(), path);
    fd->EndModal(wxID_OK);
  });
}

void MainWindowTest::SendDatagrams(int n, uint16_t value, uint8_t flag) {
  for (int i = 0; i < n; ++i) {
    ASSERT_TRUE(peer.Send(value, flag));
    if (i % 50 == 49) Pump(5);
  }
  Pump(300);
}

}  // namespace vemotest
