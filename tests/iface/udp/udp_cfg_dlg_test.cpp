// The UDP settings dialog, driven as a user would: typing into its fields,
// clicking OK or the close box.
#include "iface/udp/udp_cfg_dlg.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "iface/udp/udp_iface.h"
#include "tests/support/gui_util.h"

namespace {

using vemotest::ClickButton;
using vemotest::CloseBox;
using vemotest::MessageBoxCatcher;
using vemotest::RunModal;

// The window id of the OK button, used to find it and to click it.
constexpr int kOk = 6000;

TEST(UdpCfgDlg, ShowsTheSettingsInItsFields) {
  // The arguments are source address and port, then destination address and port, then the
  // keep-open flag. Each address is split at its dots into four fields.
  UdpCfgDlg dlg(nullptr, "10.20.30.40", 5000, "1.2", 6000, true);
  EXPECT_EQ(dlg.GetTitle(), "UDP settings");
  const char* src[] = {"10", "20", "30", "40"};
  const char* dst[] = {"1", "2", "", ""};  // fewer than three dots leave fields empty
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(dlg.srcOctet[i]->GetValue(), src[i]);
    EXPECT_EQ(dlg.dstOctet[i]->GetValue(), dst[i]);
  }
  EXPECT_EQ(dlg.srcPortText->GetValue(), "5000");
  EXPECT_EQ(dlg.dstPortText->GetValue(), "6000");
  EXPECT_TRUE(dlg.keepOpenBox->GetValue());
  // The layout is fixed, so moving a control in the dialog means changing these positions as well.
  EXPECT_EQ(dlg.srcOctet[1]->GetPosition(), wxPoint(170, 30));
  EXPECT_EQ(dlg.dstPortText->GetPosition(), wxPoint(310, 60));
  EXPECT_EQ(dlg.FindWindow(kOk)->GetPosition(), wxPoint(185, 130));
  dlg.SetSize(450, 200);
  dlg.Show();
  vemotest::MaybeScreenshot(&dlg, "udp_cfg_dlg");
}

TEST(UdpCfgDlg, TypedValuesConfirmedWithOk) {
  UdpIface u;
  int rc = -1;
  // Configure runs the dialog modally; the script types into it like a user.
  vemotest::OnNextModal hook(vemotest::As<UdpCfgDlg>([](UdpCfgDlg* dlg) {
    wxUIActionSimulator sim;
    // Simulated keys go to the focused control, and selecting all makes the typed text replace the
    // old port instead of adding to it.
    dlg->srcPortText->SetFocus();
    dlg->srcPortText->SelectAll();
    // Focus and selection have to be processed before the keys are sent.
    vemotest::Pump(50);
    sim.Text("4321");
    // The keys arrive as events too, so they must be handled before OK reads the field.
    vemotest::Pump(100);
    dlg->dstOctet[3]->ChangeValue("9");
    dlg->keepOpenBox->SetValue(true);
    ClickButton(dlg, kOk);
  }));
  // Blocks until the dialog closes, which is why the script had to be hooked in beforehand. It
  // returns 1 for OK and 0 for the close box.
  rc = u.Configure(nullptr);
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(u.srcPort, 4321u);
  // Only the last destination octet was changed, from 1 to 9, and the destination port keeps its
  // default of 1024.
  EXPECT_EQ(u.GetConfig(), "127.0.0.1,4321,127.0.0.9,1024,1");
}

// The field is dstPort or srcPort, or else dst or src followed by the index of the octet, so dst3
// is the last part of the destination address.
struct Invalid {
  const char* field;
  const char* text;
  const char* message;
};

TEST(UdpCfgDlg, ValidationMessagesInOrder) {
  const Invalid cases[] = {
      {"dstPort", "0", "Invalid dst port"},   {"dstPort", "65536", "Invalid dst port"},
      {"dstPort", "12a", "Invalid dst port"}, {"dstPort", "", "Invalid dst port"},
      {"srcPort", "0", "Invalid src port"},   {"dst0", "256", "Invalid dst IP"},
      {"dst1", "-1", "Invalid dst IP"},       {"dst3", "", "Invalid dst IP"},
      {"src2", "x", "Invalid src IP"},
  };
  for (const Invalid& c : cases) {
    // Starts with valid values in all fields, so the one changed below is the only reason for a
    // refusal.
    UdpCfgDlg dlg(nullptr, "127.0.0.1", 1024, "127.0.0.1", 1024, false);
    const wxString f = c.field;
    // The port names must be tested first. dstPort also starts with "dst", and its last letter
    // would give the index 't' - '0' = 68, far outside the four octets.
    wxTextCtrl* target = f == "dstPort" ? dlg.dstPortText
                         : f == "srcPort" ? dlg.srcPortText
                         : f.StartsWith("dst") ? dlg.dstOctet[f.Last() - '0']
                                               : dlg.srcOctet[f.Last() - '0'];
    target->ChangeValue(c.text);
    // Has to exist before the dialog runs, so that it catches the message box OK brings up.
    MessageBoxCatcher boxes;
    const int rc = RunModal(&dlg, [&] {
      ClickButton(&dlg, kOk);  // refused: the dialog stays open
      // Without this the modal loop would never end, because a refused OK does not close the
      // dialog.
      CloseBox(&dlg);
    });
    EXPECT_NE(rc, 1) << c.field << "=" << c.text;
    ASSERT_EQ(boxes.messages.size(), 1u) << c.field << "=" << c.text;
    EXPECT_EQ(boxes.messages[0], c.message) << c.field << "=" << c.text;
  }
}

TEST(UdpCfgDlg, OnlyTheFirstFailureIsShown) {
  UdpCfgDlg dlg(nullptr, "127.0.0.1", 1024, "127.0.0.1", 1024, false);
  // Two fields are wrong at once. The destination port is checked before the source address, so
  // its message wins and 999 is not reported.
  dlg.dstPortText->ChangeValue("0");
  dlg.srcOctet[0]->ChangeValue("999");
  MessageBoxCatcher boxes;
  RunModal(&dlg, [&] {
    ClickButton(&dlg, kOk);
    CloseBox(&dlg);
  });
  ASSERT_EQ(boxes.messages.size(), 1u);
  EXPECT_EQ(boxes.messages[0], "Invalid dst port");
}

TEST(UdpCfgDlg, LeadingZerosPassAndCloseBoxStillTakesTheFields) {
  UdpIface u;
  vemotest::OnNextModal hook(vemotest::As<UdpCfgDlg>([](UdpCfgDlg* dlg) {
    // Accepted as an octet and stored as typed, not reduced to 10, so the address becomes
    // 127.0.0.010.
    dlg->srcOctet[3]->ChangeValue("010");
    dlg->dstPortText->ChangeValue("7000");
    CloseBox(dlg);
  }));
  // The result is 0 as for a cancel, yet the fields have been copied into the interface. A caller
  // cannot take 0 to mean that nothing changed.
  EXPECT_EQ(u.Configure(nullptr), 0);
  EXPECT_EQ(u.srcIp, "127.0.0.010");
  EXPECT_EQ(u.dstPort, 7000u);
}

}  // namespace

namespace {

TEST(IfaceBase, ShowAvdWithoutADialogShowsTheErrorBox) {
  UdpIface u;
  MessageBoxCatcher boxes;
  // ShowAVD takes pointers to all of these, so each needs a variable behind it even though only
  // the message box is checked.
  int32_t pos = 0, len = 0, varPos = 0, type = 0;
  uint32_t mask = 0, value = 0, varMask = 0;
  u.ShowAVD(nullptr, &pos, &len, &mask, &value, &varPos, &varMask, &type);
  ASSERT_EQ(boxes.messages.size(), 1u);
  EXPECT_EQ(boxes.messages[0], "This interface does not provide AVD!");
  EXPECT_EQ(boxes.captions[0], "Error");
}

}  // namespace
