// The two "UART settings" dialogs on a real display, driven by simulated
// mouse clicks and typing.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "iface/serial/magtrol_cfg_dlg.h"
#include "iface/serial/magtrol_iface.h"
#include "iface/serial/serial_cfg_dlg.h"
#include "iface/serial/uart_iface.h"
#include "platform/serial_port.h"
#include "tests/iface/serial/fake_sysfs.h"
#include "tests/iface/serial/pty_pair.h"
#include "tests/support/gui_util.h"

using vemotest::ClickButton;
using vemotest::Pump;

namespace {

// Runs `script` on the dialog of type D once `open` has shown it modally.
template <class D>
int WithDialog(std::function<int()> open, std::function<void(D*)> script) {
  // Registered before open() runs, because that call does not return until the dialog is closed.
  // The script therefore has to end the dialog itself, by the OK button or the close box.
  vemotest::OnNextModal hook(vemotest::As<D>(script));
  return open();
}

// Aims at the middle of the window in screen coordinates, so the window must be visible and not
// covered. The pauses let the move be handled before the click, and the click before the caller
// goes on.
void Click(wxWindow* w) {
  wxUIActionSimulator sim;
  const wxRect r = w->GetScreenRect();
  sim.MouseMove(r.GetLeft() + r.GetWidth() / 2, r.GetTop() + r.GetHeight() / 2);
  Pump(30);
  sim.MouseClick();
  Pump(60);
}

// The click gives the field the keyboard focus, which the simulated keys need; selecting the old
// text makes the typed text replace it instead of being added to it.
void TypeInto(wxTextCtrl* field, const char* text) {
  Click(field);
  field->SelectAll();
  wxUIActionSimulator sim;
  sim.Text(text);
  Pump(80);
}

// Copies the entries in the order shown, so a test can check the order or search the copy with
// Index.
wxArrayString Entries(wxComboBox* box) {
  wxArrayString out;
  for (unsigned i = 0; i < box->GetCount(); ++i) out.Add(box->GetString(i));
  return out;
}

// Feeds the port list from a made-up sysfs tree, so the results do not depend on the ports of the
// machine running the tests. The list root is set through a free function and would outlive the
// fixture, which is why TearDown sets it again.
struct SerialDialogs : ::testing::Test {
  void SetUp() override {
    wxInitAllImageHandlers();
    fs.Add("ttyUSB0");
    fs.Add("ttyS3", true, 4);
    fs.Add("ttyS0", true, 0);  // no UART there
    vemo::platform::SetSerialPortListRoot(fs.root, "/dev");
  }
  void TearDown() override { vemo::platform::SetSerialPortListRoot("", ""); }
  vemotest::FakeSysfs fs;
};

// Apart from "Timeout enable", each value differs from what a new interface gets, so a field the
// dialog failed to load would show up. The text is also exactly what GetConfig returns for it,
// which lets CloseBoxKeepsSettings compare whole strings.
const char kConfigured[] =
    "Device /dev/ttyUSB0, Baud rate 57600, Parity Odd, Stop bits 2, End char val 0x0d, End char enable 1, "
    "Timeout val 20, Timeout enable 0, End len offs 3, End len type BE16, End len enable 1";

TEST_F(SerialDialogs, NewSerialInterfaceShowsDefaultsAndOkStoresThem) {
  UartIface u;
  const int rc = WithDialog<SerialCfgDlg>([&] { return u.Configure(nullptr); }, [](SerialCfgDlg* d) {
    EXPECT_EQ(d->GetTitle(), "UART settings");
    EXPECT_TRUE(vemotest::AtLeast(d->GetSize(), wxSize(SerialCfgDlg::kWidth, SerialCfgDlg::kHeight)));
    EXPECT_EQ(d->baudBox->GetValue(), "110");
    EXPECT_EQ(d->baudBox->GetCount(), 15u);
    EXPECT_EQ(d->parityBox->GetValue(), "None");
    EXPECT_EQ(d->stopBitsBox->GetValue(), "1");
    const wxArrayString ports = Entries(d->deviceBox);
    // Three ports were added, but ttyS0 has no UART behind it and is left out. ttyS3 comes first
    // although it was added after ttyUSB0, and the first entry is the one preselected for a new
    // interface.
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0], "/dev/ttyS3");
    EXPECT_EQ(ports[1], "/dev/ttyUSB0");
    EXPECT_EQ(d->deviceBox->GetValue(), "/dev/ttyS3");
    EXPECT_EQ(d->endCharField->GetValue(), "0xff");
    EXPECT_EQ(d->timeoutSpin->GetValue(), 1);
    EXPECT_EQ(d->lenOffsSpin->GetValue(), 0);
    EXPECT_EQ(d->lenTypeBox->GetValue(), "U8");
    EXPECT_FALSE(d->endCharCheck->GetValue());
    EXPECT_FALSE(d->timeoutCheck->GetValue());
    EXPECT_FALSE(d->lenCheck->GetValue());
    vemotest::MaybeScreenshot(d, "serial_cfg_new");
    // Window 6000 is the button that accepts the dialog; Configure then returns 1 and the
    // interface counts as configured.
    Click(d->FindWindow(6000));
  });
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(u.configured, 1);
  EXPECT_EQ(u.GetConfig(),
            "Device /dev/ttyS3, Baud rate 110, Parity None, Stop bits 1, End char val 0xff, End char enable 0, "
            "Timeout val 1, Timeout enable 0, End len offs 0, End len type U8, End len enable 0");
  EXPECT_EQ(u.baud, 110u);
  // stopBits holds the position in the list, not the number of bits: the entry "1" is position 0.
  // baud, in contrast, holds the rate itself.
  EXPECT_EQ(u.stopBits, 0);
}

// Loads a stored configuration, changes some fields by mouse and keyboard and others by
// SetSelection, and expects the mixture back. The device, the time-out value and the length offset
// are not touched and must come back as they were loaded.
TEST_F(SerialDialogs, EditsByTheUserAreWrittenBackOnOk) {
  UartIface u;
  u.SetConfig(kConfigured);
  const int rc = WithDialog<SerialCfgDlg>([&] { return u.Configure(nullptr); }, [](SerialCfgDlg* d) {
    EXPECT_EQ(d->baudBox->GetValue(), "57600");
    EXPECT_EQ(d->parityBox->GetValue(), "Odd");
    EXPECT_EQ(d->stopBitsBox->GetValue(), "2");
    EXPECT_EQ(d->deviceBox->GetValue(), "/dev/ttyUSB0");
    EXPECT_TRUE(d->endCharCheck->GetValue());
    EXPECT_FALSE(d->timeoutCheck->GetValue());
    EXPECT_TRUE(d->lenCheck->GetValue());
    EXPECT_EQ(d->timeoutSpin->GetValue(), 20);
    EXPECT_EQ(d->lenOffsSpin->GetValue(), 3);
    EXPECT_EQ(d->lenTypeBox->GetValue(), "BE16");
    Click(d->timeoutCheck);   // tick "Timeout mS"
    Click(d->lenCheck);       // untick "Len field"
    TypeInto(d->endCharField, "0x0a");
    // SetSelection sends no selection event, so these changes reach the interface only if OK reads
    // the controls themselves. Position 2 is "Even", 0 is "1" stop bit, 13 is 250000 baud and 1 is
    // "LE16", as the expected text below shows.
    d->parityBox->SetSelection(2);
    d->stopBitsBox->SetSelection(0);
    d->baudBox->SetSelection(13);
    d->lenTypeBox->SetSelection(1);
    vemotest::MaybeScreenshot(d, "serial_cfg_edited");
    Click(d->FindWindow(6000));
  });
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(u.GetConfig(),
            "Device /dev/ttyUSB0, Baud rate 250000, Parity Even, Stop bits 1, End char val 0x0a, End char enable 1, "
            "Timeout val 20, Timeout enable 1, End len offs 3, End len type LE16, End len enable 0");
  EXPECT_EQ(u.baud, 250000u);
  EXPECT_EQ(u.parity, 2);
  EXPECT_EQ(u.stopBits, 0);
}

TEST_F(SerialDialogs, CloseBoxKeepsSettings) {
  UartIface u;
  u.SetConfig(kConfigured);
  int rc = WithDialog<SerialCfgDlg>([&] { return u.Configure(nullptr); }, [](SerialCfgDlg* d) {
    d->baudBox->SetSelection(0);
    d->parityBox->SetSelection(0);
    Click(d->endCharCheck);
    // Leaves without OK after three edits; Configure must return 0 and the stored text must be the
    // same to the last character.
    vemotest::CloseBox(d);
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(u.GetConfig(), kConfigured);

  // A new interface keeps the defaults the dialog wrote.
  UartIface fresh;
  rc = WithDialog<SerialCfgDlg>([&] { return fresh.Configure(nullptr); },
                                [](SerialCfgDlg* d) { vemotest::CloseBox(d); });
  EXPECT_EQ(rc, 0);
  // The defaults are already in the members although the dialog was dismissed, so `configured` is
  // what tells an accepted interface from one that was merely shown.
  EXPECT_EQ(fresh.configured, 0);
  EXPECT_EQ(fresh.baudText, "110");
  EXPECT_EQ(fresh.endCharText, "0xff");
  EXPECT_EQ(fresh.device, "/dev/ttyS3");
}

// A settings file may hold values the dialog does not offer. Pressing OK without touching anything
// must not replace them with a listed entry, nor rewrite them: the end character stays "10" and is
// not turned into hexadecimal.
TEST_F(SerialDialogs, StoredValuesOutsideTheListsSurviveOk) {
  UartIface u;
  u.SetConfig(
      "Device /dev/ttyACM7, Baud rate 500000, Parity Mark, Stop bits 2, End char val 10, End char enable 0, "
      "Timeout val 5000, Timeout enable 1, End len offs 70000, End len type X16, End len enable 0");
  const int rc = WithDialog<SerialCfgDlg>([&] { return u.Configure(nullptr); }, [](SerialCfgDlg* d) {
    EXPECT_EQ(d->deviceBox->GetValue(), "/dev/ttyACM7");
    // The two listed ports plus the stored one, which is added so that the box can show it.
    EXPECT_EQ(d->deviceBox->GetCount(), 3u);
    EXPECT_EQ(d->baudBox->GetValue(), "500000");
    EXPECT_EQ(d->timeoutSpin->GetValue(), 5000);
    EXPECT_EQ(d->lenOffsSpin->GetValue(), 70000);
    // "X16" and "Mark" match no entry, so nothing is selected in these two boxes. OK has to take
    // an empty selection as "leave the stored value alone", or both would be lost.
    EXPECT_EQ(d->lenTypeBox->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(d->parityBox->GetSelection(), wxNOT_FOUND);
    ClickButton(d, 6000);
  });
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(u.GetConfig(),
            "Device /dev/ttyACM7, Baud rate 500000, Parity Mark, Stop bits 2, End char val 10, End char enable 0, "
            "Timeout val 5000, Timeout enable 1, End len offs 70000, End len type X16, End len enable 0");
  EXPECT_EQ(u.baud, 500000u);
}

// The driver takes length offsets up to 4294967295 and time-outs up to
// 2147483647 ms: whatever it took from a settings file shows in the dialog
// and comes back unchanged from OK.
TEST_F(SerialDialogs, EveryStoredNumberRoundTripsThroughOk) {
  struct Case {
    const char* offs;
    const char* timeout;
  } cases[] = {{"3000000000", "2147483647"}, {"4294967295", "1"}, {"2147483648", "1000"}, {"65535", "999"}};
  // The offsets sit around the limits of 32-bit numbers: 2147483648 is one more than a signed int
  // can hold, and 4294967295 is the largest unsigned value. The time-out 2147483647 is the largest
  // signed int.
  for (const Case& c : cases) {
    const wxString config = wxString::Format(
        "Device /dev/ttyUSB0, Baud rate 9600, Parity None, Stop bits 1, End char val 0x0d, End char enable 0, "
        "Timeout val %s, Timeout enable 1, End len offs %s, End len type U8, End len enable 1",
        c.timeout, c.offs);
    UartIface u;
    u.SetConfig(config);
    const int rc = WithDialog<SerialCfgDlg>([&] { return u.Configure(nullptr); }, [&](SerialCfgDlg* d) {
      // An offset such as 3000000000 does not fit %d. A double holds each 32-bit whole number
      // exactly, so "%.0f" gives the same digits back for comparison with the text.
      EXPECT_EQ(wxString::Format("%.0f", static_cast<double>(d->lenOffsSpin->GetValue())), c.offs);
      EXPECT_EQ(wxString::Format("%d", d->timeoutSpin->GetValue()), c.timeout);
      // True for the first case alone, 3000000000, so the loop takes one picture and not four.
      if (c.offs[0] == '3') {
        Pump(300);  // let the dialog paint before it is grabbed
        vemotest::MaybeScreenshot(d, "serial_cfg_large_offset");
      }
      ClickButton(d, 6000);
    });
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(u.GetConfig(), config);
  }
}

TEST_F(SerialDialogs, NoPortsLeavesTheDeviceEmpty) {
  // Replaces the root that SetUp chose, so that no port is found; TearDown sets it once more
  // afterwards.
  vemo::platform::SetSerialPortListRoot(fs.root + "/nothing", "/dev");
  UartIface u;
  WithDialog<SerialCfgDlg>([&] { return u.Configure(nullptr); }, [](SerialCfgDlg* d) {
    EXPECT_EQ(d->deviceBox->GetCount(), 0u);
    ClickButton(d, 6000);
  });
  // OK is accepted with an empty device, and the missing port is reported later, when Open returns
  // -1. The Magtrol dialog below follows the same rule and still marks its interface as
  // configured.
  EXPECT_EQ(u.device, "");
  EXPECT_EQ(u.Open(), -1);

  MagtrolIface m;
  WithDialog<MagtrolCfgDlg>([&] { return m.Configure(nullptr); }, [](MagtrolCfgDlg* d) {
    EXPECT_EQ(d->deviceBox->GetCount(), 0u);
    ClickButton(d, 6000);
  });
  EXPECT_EQ(m.device, "");
  EXPECT_EQ(m.configured, 1);
  EXPECT_EQ(m.Open(), -1);
}

// The four dialogs run on one interface, each starting from what the one before left behind:
// accept the defaults, dismiss an edit, accept unlisted values unchanged, then pick listed ones.
// Their order therefore matters.
TEST_F(SerialDialogs, MagtrolDialog) {
  MagtrolIface m;
  int rc = WithDialog<MagtrolCfgDlg>([&] { return m.Configure(nullptr); }, [](MagtrolCfgDlg* d) {
    EXPECT_EQ(d->GetTitle(), "UART settings");
    EXPECT_TRUE(vemotest::AtLeast(d->GetSize(), wxSize(MagtrolCfgDlg::kWidth, MagtrolCfgDlg::kHeight)));
    EXPECT_EQ(d->baudBox->GetValue(), "300");
    EXPECT_EQ(d->baudBox->GetCount(), 7u);
    EXPECT_EQ(d->deviceBox->GetValue(), "/dev/ttyS3");
    vemotest::MaybeScreenshot(d, "magtrol_cfg_new");
    Click(d->FindWindow(6000));
  });
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(m.GetConfig(), "Device /dev/ttyS3, Baud rate 300");
  EXPECT_EQ(m.baud, 300);

  m.SetConfig("Device /dev/ttyACM0, Baud rate 38400");  // neither is listed
  rc = WithDialog<MagtrolCfgDlg>([&] { return m.Configure(nullptr); }, [](MagtrolCfgDlg* d) {
    EXPECT_EQ(d->baudBox->GetValue(), "38400");
    EXPECT_EQ(d->deviceBox->GetValue(), "/dev/ttyACM0");
    // Selects another port and then dismisses the dialog, so the comparison below fails if a
    // selection is written before OK.
    d->deviceBox->SetSelection(1);
    vemotest::CloseBox(d);
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(m.GetConfig(), "Device /dev/ttyACM0, Baud rate 38400");

  rc = WithDialog<MagtrolCfgDlg>([&] { return m.Configure(nullptr); }, [](MagtrolCfgDlg* d) {
    Click(d->FindWindow(6000));
  });
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(m.GetConfig(), "Device /dev/ttyACM0, Baud rate 38400") << "OK keeps what is not listed";

  rc = WithDialog<MagtrolCfgDlg>([&] { return m.Configure(nullptr); }, [](MagtrolCfgDlg* d) {
    // Position 5 is 9600 baud. Position 1 is /dev/ttyUSB0 even while the unlisted /dev/ttyACM0 is
    // the stored device.
    d->baudBox->SetSelection(5);
    d->deviceBox->SetSelection(1);
    Click(d->FindWindow(6000));
  });
  EXPECT_EQ(m.GetConfig(), "Device /dev/ttyUSB0, Baud rate 9600");
  EXPECT_EQ(m.baud, 9600);
}

// Types `text` into a port box, replacing what it shows.
void TypeIntoBox(wxComboBox* box, const std::string& text) {
  Click(box);
  box->SelectAll();
  wxUIActionSimulator sim;
  sim.Text(text.c_str());
  Pump(80);
}

// A pseudo-terminal (what socat makes to test a device on a desk) is not in
// the port list, but its path can be typed into both "UART settings"
// dialogs; a path that is no serial port is refused with the reason the
// driver's open would give, and the dialog stays open with nothing written.
TEST_F(SerialDialogs, APortTheListDoesNotShowCanBeTypedIn) {
  vemotest::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  // Serves both dialogs, so its list keeps growing: the first refusal is message 0 and the second,
  // from the Magtrol dialog, is message 1.
  vemotest::MessageBoxCatcher boxes;
  UartIface u;
  int rc = WithDialog<SerialCfgDlg>([&] { return u.Configure(nullptr); }, [&](SerialCfgDlg* d) {
    EXPECT_EQ(Entries(d->deviceBox).Index(wxString(pty.SlavePath())), wxNOT_FOUND);
    // An ordinary file, which exists but is no terminal. The Magtrol part below types a path that
    // does not exist, so the two refusals have different reasons.
    TypeIntoBox(d->deviceBox, "/etc/hostname");
    ClickButton(d, 6000);
    Pump(100);
    // Has to be an ASSERT, because the next line reads element 0 and the list may be empty.
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(boxes.messages[0], "/etc/hostname: not a serial port");
    EXPECT_TRUE(d->IsModal()) << "the dialog closed on a path that is no port";
    TypeIntoBox(d->deviceBox, pty.SlavePath());
    ClickButton(d, 6000);
  });
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(u.device, wxString(pty.SlavePath()));
  // Shows that the accepted path is usable by the driver and not merely stored as text.
  EXPECT_EQ(u.Open(), 0) << u.LastOpenError();
  u.Close();

  MagtrolIface m;
  rc = WithDialog<MagtrolCfgDlg>([&] { return m.Configure(nullptr); }, [&](MagtrolCfgDlg* d) {
    TypeIntoBox(d->deviceBox, "/dev/vemo-no-such-port");
    ClickButton(d, 6000);
    Pump(100);
    ASSERT_EQ(boxes.messages.size(), 2u);
    EXPECT_EQ(boxes.messages[1], "/dev/vemo-no-such-port: No such file or directory");
    EXPECT_TRUE(d->IsModal());
    TypeIntoBox(d->deviceBox, pty.SlavePath());
    ClickButton(d, 6000);
  });
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(m.device, wxString(pty.SlavePath()));
  // The dialog again: the typed port is shown as the interface's device.
  WithDialog<MagtrolCfgDlg>([&] { return m.Configure(nullptr); }, [&](MagtrolCfgDlg* d) {
    EXPECT_EQ(d->deviceBox->GetValue(), wxString(pty.SlavePath()));
    ClickButton(d, 6000);
  });
  EXPECT_EQ(m.device, wxString(pty.SlavePath()));
}

TEST_F(SerialDialogs, InvalidRuleNumberShowsItsErrorBox) {
  vemotest::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  vemotest::MessageBoxCatcher boxes;
  UartIface u;
  // The port itself can be opened, so the failure comes from the end character: "abc" is no
  // number, and its rule is enabled.
  u.SetConfig("Device " + wxString(pty.SlavePath()) + ", Baud rate 9600, End char val abc, End char enable 1");
  EXPECT_EQ(u.Open(), -1);
  Pump(100);
  ASSERT_EQ(boxes.messages.size(), 1u);
  EXPECT_EQ(boxes.messages[0], "End character is invalid");
  EXPECT_EQ(boxes.captions[0], "Error");
  // A port that does not open gives no box of its own.
  u.device = "/dev/vemo-no-such-port";
  // The end character is still "abc", so a count that stays at 1 also means that a port which
  // fails to open ends the attempt before the rule's box is shown.
  EXPECT_EQ(u.Open(), -1);
  Pump(100);
  EXPECT_EQ(boxes.messages.size(), 1u);
}

}  // namespace
