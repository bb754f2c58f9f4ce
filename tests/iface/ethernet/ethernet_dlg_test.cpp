// The two Ethernet settings dialogs under a real display, driven as a user
// would: typed text, mouse clicks on the radio buttons and OK. They run in
// the test's own network namespace so the adapter list is known.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstdlib>

#include "iface/ethernet/ethernet_cfg_dlg.h"
#include "iface/ethernet/ethernet_et2000_cfg_dlg.h"
#include "iface/ethernet/ethernet_et2000_iface.h"
#include "iface/ethernet/ethernet_iface.h"
#include "tests/iface/ethernet/netns.h"
#include "tests/support/gui_util.h"

namespace {

constexpr int ID_OK = 6000;

// Runs the dialog modally with `script`; a dialog the script fails to end
// is ended with -99 after a few seconds instead of hanging the test.
int RunModalGuarded(wxDialog* dlg, std::function<void()> script) {
  wxTimer guard;
  guard.Bind(wxEVT_TIMER, [dlg](wxTimerEvent&) {
    if (dlg->IsModal()) dlg->EndModal(-99);
  });
  guard.StartOnce(8000);
  return vemotest::RunModal(dlg, [script] {
    vemotest::Pump(150);  // let the window map before input goes to it
    script();
  });
}

// Moves the pointer onto `w` and clicks, as a user would, until `done`
// holds (a loaded display may drop the first click before the window is
// mapped), at most a few times.
void ClickOn(wxWindow* w, std::function<bool()> done) {
  for (int attempt = 0; attempt < 4 && !done(); ++attempt) {
    wxUIActionSimulator sim;
    const wxRect r = w->GetScreenRect();
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    vemotest::Pump(30 + 50 * attempt);
    sim.MouseClick();
    vemotest::Pump(60 + 100 * attempt);
  }
}

void ClickOk(wxDialog* dlg) {
  ClickOn(dlg->FindWindow(ID_OK), [dlg] { return !dlg->IsModal(); });
}

// Types `text` into the field over what it holds, again if a loaded display
// lost keys.
void TypeInto(wxTextCtrl* field, const char* text) {
  for (int attempt = 0; attempt < 3 && field->GetValue() != text; ++attempt) {
    field->SetFocus();
    field->SelectAll();
    vemotest::Pump(30 + 50 * attempt);
    wxUIActionSimulator sim;
    sim.Text(text);
    vemotest::Pump(80 + 100 * attempt);
  }
}

// Saves the screen while the dialog shows when VEMO_SHOT_DIR names a folder.
void Shot(wxWindow*, const char* name) {
  const char* dir = std::getenv("VEMO_SHOT_DIR");
  if (dir == nullptr) return;
  vemotest::Pump(300);
  const std::string cmd = std::string("import -window root '") + dir + "/" + name + ".png'";
  if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "screenshot failed";
}

class EthernetDialogs : public ::testing::Test {
 protected:
  void SetUp() override { ETHTEST_ENTER_OR_SKIP(veth); }
  ethtest::VethPair veth;
};

TEST_F(EthernetDialogs, ListsOnlyEthernetAdaptersAndShowsTheCurrentOne) {
  wxString device = veth.b;
  wxString filter = "ether proto 0x88a4";
  EthernetCfgDlg dlg(nullptr, &device, &filter);
  const CaptureDeviceList& list = dlg.Devices();
  EXPECT_GE(list.IndexOf(veth.a), 0);
  EXPECT_GE(list.IndexOf(veth.b), 0);
  for (const char* pseudo : {"any", "nflog", "nfqueue", "dbus-system", "bluetooth-monitor"})
    EXPECT_EQ(list.IndexOf(pseudo), -1) << pseudo;
  EXPECT_EQ(dlg.GetTitle(), "Ethernet settings");
  EXPECT_EQ(dlg.deviceCombo->GetCount(), static_cast<unsigned>(list.Count()));
  EXPECT_EQ(dlg.deviceCombo->GetSelection(), list.IndexOf(veth.b));
  EXPECT_EQ(dlg.deviceCombo->GetValue(), veth.b);  // no description on Linux veth: the name
  EXPECT_EQ(dlg.filterText->GetValue(), "ether proto 0x88a4");
}

TEST_F(EthernetDialogs, TypedFilterAndChosenAdapterAreTakenOnOk) {
  wxString device = veth.b;
  wxString filter = "old";
  EthernetCfgDlg dlg(nullptr, &device, &filter);
  dlg.SetSize(450, 200);
  const int rc = RunModalGuarded(&dlg, [&] {
    Shot(&dlg, "ethernet_cfg_dlg");
    // The user picks the other end of the link from the list.
    dlg.deviceCombo->SetSelection(dlg.Devices().IndexOf(veth.a));
    wxCommandEvent pick(wxEVT_COMBOBOX, dlg.deviceCombo->GetId());
    pick.SetInt(dlg.deviceCombo->GetSelection());
    dlg.deviceCombo->ProcessWindowEvent(pick);
    TypeInto(dlg.filterText, "ether proto 0x88b5");
    ClickOk(&dlg);
  });
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(device, veth.a);
  EXPECT_EQ(filter, "ether proto 0x88b5");
}

TEST_F(EthernetDialogs, OkWithoutAListedChoiceKeepsTheDevice) {
  wxString device = "gone0";  // an adapter that is not plugged in now
  wxString filter = "";
  EthernetCfgDlg dlg(nullptr, &device, &filter);
  // The configured name shows although the adapter is not listed.
  EXPECT_EQ(dlg.deviceCombo->GetValue(), "gone0");
  dlg.SetSize(450, 200);
  const int rc = RunModalGuarded(&dlg, [&] {
    Shot(&dlg, "ethernet_unlisted_device");
    TypeInto(dlg.filterText, "arp");
    ClickOk(&dlg);
  });
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(device, "gone0");
  EXPECT_EQ(filter, "arp");

  wxString probeDevice = "gone1";
  int32_t divisor = 73;
  EthernetEt2000CfgDlg probe(nullptr, &probeDevice, &filter, &divisor);
  EXPECT_EQ(probe.deviceCombo->GetValue(), "gone1");
  // Choosing a listed adapter instead still works.
  probe.deviceCombo->SetSelection(probe.Devices().IndexOf(veth.a));
  EXPECT_EQ(RunModalGuarded(&probe, [&] { ClickOk(&probe); }), 1);
  EXPECT_EQ(probeDevice, veth.a);
}

TEST_F(EthernetDialogs, CloseBoxChangesNothing) {
  EthernetIface e;
  e.SetConfig("Device " + veth.b + " ,ether proto 0x88a4");
  vemotest::OnNextModal hook(vemotest::As<EthernetCfgDlg>([](EthernetCfgDlg* d) {
    d->filterText->ChangeValue("changed");
    vemotest::CloseBox(d);
  }));
  EXPECT_EQ(e.Configure(nullptr), 0);
  EXPECT_EQ(e.GetConfig(), "Device " + veth.b + " ,ether proto 0x88a4");
}

// For the driver's own dialog: `edit`, then OK.
template <class D>
std::function<void(wxDialog*)> Confirm(std::function<void(D*)> edit) {
  return vemotest::As<D>([edit](D* d) {
    edit(d);
    vemotest::ClickButton(d, ID_OK);
  });
}

TEST_F(EthernetDialogs, ConfiguredSettingsRoundTripThroughTheConfigText) {
  EthernetIface e;
  e.SetConfig("Device " + veth.a + " ,ether proto 0x88a4, or arp");
  {
    vemotest::OnNextModal hook(Confirm<EthernetCfgDlg>([](EthernetCfgDlg*) {}));
    EXPECT_EQ(e.Configure(nullptr), 1);
  }
  EthernetIface copy;
  copy.SetConfig(e.GetConfig());
  EXPECT_EQ(copy.device, veth.a);
  EXPECT_EQ(copy.pcapFilter, "ether proto 0x88a4, or arp");

  EthernetEt2000Iface p;
  p.SetConfig("Device " + veth.b + " ,ether proto 0x88a4 ,50");
  {
    vemotest::OnNextModal hook(
        Confirm<EthernetEt2000CfgDlg>([](EthernetEt2000CfgDlg* dlg) { dlg->customSpin->SetValue(77); }));
    EXPECT_EQ(p.Configure(nullptr), 1);
  }
  EthernetEt2000Iface pcopy;
  pcopy.SetConfig(p.GetConfig());
  EXPECT_EQ(pcopy.GetConfig(), "Device " + veth.b + " ,ether proto 0x88a4 ,77");
  EXPECT_EQ(pcopy.divisor, 77);
}

TEST_F(EthernetDialogs, ProbeDialogPreselectsTheTimestampUnit) {
  struct Case {
    int divisor;
    int selected;  // 0 ET2000, 1 KRV, 2 custom
    int spin;
  };
  const Case cases[] = {{73, 1, 100}, {1000, 0, 100}, {50, 2, 50}, {1, 2, 1}, {10000, 2, 10000}};
  for (const Case& c : cases) {
    wxString device = veth.b;
    wxString filter;
    int32_t divisor = c.divisor;
    EthernetEt2000CfgDlg dlg(nullptr, &device, &filter, &divisor);
    EXPECT_EQ(dlg.et2000Radio->GetValue(), c.selected == 0) << c.divisor;
    EXPECT_EQ(dlg.krvRadio->GetValue(), c.selected == 1) << c.divisor;
    EXPECT_EQ(dlg.customRadio->GetValue(), c.selected == 2) << c.divisor;
    EXPECT_EQ(dlg.customSpin->GetValue(), c.spin) << c.divisor;
    // No custom divisor below 1: a divisor of 0 would divide by zero.
    EXPECT_EQ(dlg.customSpin->GetMin(), 1);
    EXPECT_EQ(dlg.customSpin->GetMax(), 10000);
  }
}

TEST_F(EthernetDialogs, ProbeDialogTakesTheClickedUnit) {
  struct Case {
    const char* what;
    int start;
    int click;     // 0 ET2000, 1 KRV, 2 custom
    int typed;     // custom value typed, or 0
    int expected;
  };
  const Case cases[] = {
      {"KRV", 1000, 1, 0, 73},
      {"ET2000", 73, 0, 0, 1000},
      {"custom typed", 1000, 2, 250, 250},
  };
  for (const Case& c : cases) {
    wxString device = veth.b;
    wxString filter = "f";
    int32_t divisor = c.start;
    EthernetEt2000CfgDlg dlg(nullptr, &device, &filter, &divisor);
    dlg.SetSize(450, 250);
    const int rc = RunModalGuarded(&dlg, [&] {
      if (c.click == 2) Shot(&dlg, "ethernet_et2000_cfg_dlg");
      wxRadioButton* radios[3] = {dlg.et2000Radio, dlg.krvRadio, dlg.customRadio};
      ClickOn(radios[c.click], [&] { return radios[c.click]->GetValue(); });
      if (c.typed != 0) {
        dlg.customSpin->SetFocus();
        vemotest::Pump(30);
        wxUIActionSimulator sim;
        sim.Char(WXK_END);
        for (int i = 0; i < 6; ++i) sim.Char(WXK_BACK);
        sim.Text(std::to_string(c.typed).c_str());
        vemotest::Pump(80);
      }
      ClickOk(&dlg);
    });
    EXPECT_EQ(rc, 1) << c.what;
    EXPECT_EQ(divisor, c.expected) << c.what;
    EXPECT_EQ(device, veth.b) << c.what;
    EXPECT_EQ(filter, "f") << c.what;
  }
}

}  // namespace
