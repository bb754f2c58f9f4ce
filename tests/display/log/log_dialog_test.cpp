// The "Data logging" dialog driven as a user would: typing a path, checking
// "Enable", pressing OK, browsing for a file.
#include "display/log/log_dialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <fstream>
#include <string>

#include "tests/display/log/log_rig.h"
#include "tests/support/gui_util.h"

namespace {

using vemotest::ClickButton;
using vemotest::RunModal;

// SetValue changes the box without sending an event, so the event of a click is built by hand and
// sent through the box, from where it travels up to the dialog. Its int carries the new state
// because wxCommandEvent::IsChecked reads it from there.
void ToggleEnable(LogDialog* dlg, bool on) {
  dlg->check->SetValue(on);
  wxCommandEvent ev(wxEVT_CHECKBOX, LogDialog::kEnableId);
  ev.SetEventObject(dlg->check);
  ev.SetInt(on ? 1 : 0);
  dlg->check->ProcessWindowEvent(ev);
}

// Answers the file dialog: records how it was made; for Cancel it returns
// at once, for OK it lets the dialog open and types `path` and Enter into
// it as a user would.
class FileDialogAnswer : public wxModalDialogHook {
 public:
  // The hook is active from construction to destruction, so a test limits it to a block.
  FileDialogAnswer(int answer, wxString path) : answer_(answer), path_(std::move(path)) { Register(); }
  ~FileDialogAnswer() override { Unregister(); }
  wxString message, wildcard;
  long style = 0;
  int shown = 0;

 protected:
  // wxWidgets calls this before a modal dialog is shown. wxID_NONE lets the dialog go on; another
  // value becomes the result of its ShowModal and the dialog does not appear, which is how Cancel
  // is answered.
  int Enter(wxDialog* dialog) override {
    auto* fd = dynamic_cast<wxFileDialog*>(dialog);
    if (fd == nullptr) return wxID_NONE;
    ++shown;
    message = fd->GetMessage();
    wildcard = fd->GetWildcard();
    style = fd->GetWindowStyle();
    if (answer_ != wxID_OK) return answer_;
    const wxString path = path_;
    // Queued because the dialog is not open yet: the keys are typed once an event loop handles the
    // call. The lambda holds its own copy of the path and so does not depend on the hook object.
    fd->CallAfter([path] {
      vemotest::Pump(400);  // the chooser takes the focus in its name field
      wxUIActionSimulator sim;
      // Ctrl+A selects the name already in the field, so the typed path replaces it instead of
      // being added to it.
      sim.Char('a', wxMOD_CONTROL);
      sim.Text(path.utf8_str());
      sim.Char(WXK_RETURN);
    });
    return wxID_NONE;
  }
  void Exit(wxDialog*) override {}

 private:
  int answer_;
  wxString path_;
};

class LogDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "main", wxDefaultPosition, wxSize(400, 300));
    frame_->Show();
  }
  void TearDown() override {
    // Destroy deletes a top-level window later, from the event loop, so the loop runs briefly to
    // let that happen before the next test.
    frame_->Destroy();
    vemotest::Pump(20);
  }
  wxFrame* frame_ = nullptr;
  logtest::TempDir dir_;
};

TEST_F(LogDialogTest, ControlsAtTheirPlacesAndWholeOnScreen) {
  LogDialog dlg(frame_, true, "/tmp/x.csv");
  EXPECT_EQ(dlg.GetTitle(), "Data logging");
  EXPECT_STREQ(dlg.GetClassInfo()->GetClassName(), L"LogDialog");
  EXPECT_EQ(dlg.text->GetValue(), "/tmp/x.csv");
  EXPECT_TRUE(dlg.check->GetValue());
  EXPECT_EQ(dlg.check->GetLabel(), "Enable");
  EXPECT_EQ(dlg.browseButton->GetLabel(), "...");
  EXPECT_EQ(dlg.okButton->GetId(), LogDialog::kOkId);
  EXPECT_EQ(dlg.text->GetPosition().x, 30);
  EXPECT_EQ(dlg.check->GetPosition().x, 125);
  EXPECT_EQ(dlg.okButton->GetPosition().x, 110);
  // Shown: every control is at least its best size, inside the dialog, and
  // the rows do not overlap.
  RunModal(&dlg, [&] {
    vemotest::Pump(100);
    const wxRect client(wxPoint(0, 0), dlg.GetClientSize());
    wxWindow* controls[] = {dlg.text, dlg.browseButton, dlg.check, dlg.okButton};
    for (wxWindow* w : controls) {
      EXPECT_GE(w->GetSize().x, w->GetBestSize().x) << w->GetName();
      EXPECT_GE(w->GetSize().y, w->GetBestSize().y) << w->GetName();
      EXPECT_TRUE(client.Contains(w->GetRect())) << w->GetName();
    }
    for (size_t i = 0; i < 4; ++i)
      for (size_t j = i + 1; j < 4; ++j)
        EXPECT_FALSE(controls[i]->GetRect().Intersects(controls[j]->GetRect())) << i << j;
    vemotest::MaybeScreenshot(&dlg, "log_dialog");
    vemotest::CloseBox(&dlg);
  });
}

TEST_F(LogDialogTest, OkWithEnableKeepsAnExistingLogAndCreatesAMissingOne) {
  const std::string existing = dir_.path + "/old.csv";
  // The temporary stream is closed at the end of this statement, so the content is on disk before
  // the dialog runs.
  std::ofstream(existing) << "timestamp, A, A_raw\n0, 1, 1\n";
  LogDialog dlg(frame_, false, "");
  RunModal(&dlg, [&] {
    dlg.text->SetValue(wxString::FromUTF8(existing));
    ToggleEnable(&dlg, true);
    ClickButton(&dlg, LogDialog::kOkId);
  });
  EXPECT_EQ(dlg.enabled, 1);
  EXPECT_EQ(dlg.GetFileName(), wxString::FromUTF8(existing));
  EXPECT_EQ(logtest::ReadFile(existing), "timestamp, A, A_raw\n0, 1, 1\n");

  // The space and the non-ASCII letter show that the path survives the way through wxString to the
  // file system unchanged.
  const std::string fresh = dir_.path + "/neu ü.csv";
  LogDialog again(frame_, false, wxString::FromUTF8(fresh));
  RunModal(&again, [&] {
    ToggleEnable(&again, true);
    ClickButton(&again, LogDialog::kOkId);
  });
  EXPECT_EQ(again.enabled, 1);
  EXPECT_TRUE(logtest::FileExists(fresh)) << "the name is used as it is";
}

TEST_F(LogDialogTest, UnwritableFileKeepsTheDialogOpen) {
  vemotest::MessageBoxCatcher boxes;
  // This folder is not created, so opening the file fails with "No such file or directory"
  // whatever rights the test runs with.
  const wxString bad = wxString::FromUTF8(dir_.path + "/no-such-folder/log.csv");
  LogDialog dlg(frame_, true, "/tmp/before.csv");
  bool stillOpen = false;
  RunModal(&dlg, [&] {
    dlg.text->SetValue(bad);
    ClickButton(&dlg, LogDialog::kOkId);
    // Read during the modal run: once RunModal has returned, the value would say nothing about the
    // failed OK.
    stillOpen = dlg.IsModal();
    // Unchecked, the path is taken without a test.
    ToggleEnable(&dlg, false);
    ClickButton(&dlg, LogDialog::kOkId);
  });
  EXPECT_TRUE(stillOpen);
  ASSERT_EQ(boxes.messages.size(), 1u);
  EXPECT_EQ(boxes.messages[0], "Unable to open file " + bad + ": No such file or directory");
  EXPECT_EQ(boxes.captions[0], "Error");
  EXPECT_EQ(dlg.enabled, 0);
  EXPECT_EQ(dlg.GetFileName(), bad);
}

TEST_F(LogDialogTest, ClosedWithoutOkChangesNothing) {
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "close box");
    LogDialog dlg(frame_, true, "/tmp/kept.csv");
    const int rc = RunModal(&dlg, [&] {
      dlg.text->SetValue("/tmp/typed.csv");
      ToggleEnable(&dlg, false);
      if (escape) {
        // A simulated key goes to the window that has the focus, so the field takes it first and
        // the loop runs to let that take effect.
        dlg.text->SetFocus();
        vemotest::Pump(50);
        wxUIActionSimulator().Char(WXK_ESCAPE);
        vemotest::Pump(100);
      } else {
        vemotest::CloseBox(&dlg);
      }
    });
    EXPECT_NE(rc, -1) << "the dialog did not close";
    EXPECT_EQ(dlg.enabled, 1);
    EXPECT_EQ(dlg.GetFileName(), "/tmp/kept.csv");
  }
}

TEST_F(LogDialogTest, BrowseShowsTheChosenFileOrThePathBefore) {
  LogDialog dlg(frame_, false, "/tmp/first.csv");
  const wxString chosen = wxString::FromUTF8(dir_.path + "/chosen.csv");
  RunModal(&dlg, [&] {
    {
      // The block ends this hook before the second one registers, so a single hook answers each
      // press of the Browse button.
      FileDialogAnswer cancel(wxID_CANCEL, "");
      dlg.text->SetValue("/tmp/typed.csv");
      ClickButton(&dlg, LogDialog::kBrowseId);
      EXPECT_EQ(cancel.shown, 1);
      EXPECT_EQ(cancel.message, "Choose the file");
      EXPECT_EQ(cancel.wildcard, "Data log (*.csv)|*.csv");
      EXPECT_TRUE(cancel.style & wxFD_SAVE);
      EXPECT_TRUE(cancel.style & wxFD_OVERWRITE_PROMPT);
      // Cancelled: the field shows the path it had before the typing.
      EXPECT_EQ(dlg.text->GetValue(), "/tmp/first.csv");
    }
    {
      FileDialogAnswer ok(wxID_OK, chosen);
      ClickButton(&dlg, LogDialog::kBrowseId);
      EXPECT_EQ(dlg.text->GetValue(), chosen);
    }
    // Enable was left off, so OK takes the chosen path with enabled still 0.
    ClickButton(&dlg, LogDialog::kOkId);
  });
  EXPECT_EQ(dlg.GetFileName(), chosen);
  EXPECT_EQ(dlg.enabled, 0);
}

}  // namespace
