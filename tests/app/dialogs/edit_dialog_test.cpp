// The description editor under X, driven as a user would.
#include "app/edit_dialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "tests/support/gui_util.h"

namespace {

using vemotest::Pump;
using vemotest::RunModal;

TEST(EditDialog, LayoutAndOk) {
  EditDialog dlg(nullptr, "bench 3, rig B");
  EXPECT_EQ(dlg.GetTitle(), "File description");
  EXPECT_STREQ(dlg.GetClassInfo()->GetClassName(), L"EditDialog");
  EXPECT_TRUE(dlg.HasFlag(wxCLOSE_BOX));
  EXPECT_EQ(dlg.GetValue(), "bench 3, rig B");
  EXPECT_EQ(dlg.textCtrl->GetPosition(), wxPoint(35, 40));
  EXPECT_GE(dlg.textCtrl->GetSize().x, 190);
  // The font decides the best height, so a field at least that high does not cut its text.
  EXPECT_GE(dlg.textCtrl->GetSize().y, dlg.textCtrl->GetBestSize().y);
  EXPECT_EQ(dlg.okButton->GetId(), 6000);
  EXPECT_GE(dlg.okButton->GetSize().x, 110);
  EXPECT_GE(dlg.okButton->GetRect().y, dlg.textCtrl->GetRect().GetBottom());
  EXPECT_TRUE(vemotest::InsideParent(dlg.textCtrl));
  EXPECT_TRUE(vemotest::InsideParent(dlg.okButton));
  bool labelled = false;
  // The label has no member of its own and is looked for among the panel's children. Each static
  // text overwrites the flag, so the last one decides.
  for (wxWindow* w : dlg.panel->GetChildren())
    if (auto* t = dynamic_cast<wxStaticText*>(w)) labelled = t->GetLabel() == "File description" && t->GetPosition() == wxPoint(38, 15);
  EXPECT_TRUE(labelled);
  // The dialog blocks while it is modal, so the click that ends it has to come from the callback.
  // OK ends it with 0.
  const int rc = RunModal(&dlg, [&] {
    vemotest::SaveScreenshot(&dlg, VEMO_SCREENSHOT_DIR "/edit_dialog.png");
    vemotest::ClickOn(dlg.okButton);
  });
  EXPECT_EQ(rc, 0);
}

// Typed text, then the close box or Escape (the ways out besides OK): the
// dialog ends without OK, and the main window still takes the edited text.
TEST(EditDialog, CloseBoxAndEscapeStillGiveTheEditedText) {
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "close box");
    EditDialog dlg(nullptr, "old text");
    const int rc = RunModal(&dlg, [&] {
      // Simulated keys go to the window with the focus, so the field must have it first.
      dlg.textCtrl->SetFocus();
      Pump(50);
      // With everything selected the typed text replaces "old text" instead of joining it.
      dlg.textCtrl->SelectAll();
      wxUIActionSimulator sim;
      sim.Text("new rig 7");
      Pump(100);
      if (escape) {
        sim.Char(WXK_ESCAPE);
        Pump(100);
      } else {
        vemotest::CloseBox(&dlg);
      }
    });
    EXPECT_NE(rc, 0);
    // -1 stands for a dialog that never ended, so it must not pass as a way out besides OK.
    EXPECT_NE(rc, -1) << "the dialog did not close";
    // Read after the modal loop has ended, as a caller does.
    EXPECT_EQ(dlg.GetValue(), "new rig 7");
  }
}

}  // namespace
