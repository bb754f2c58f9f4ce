// The interface list dialogs driven as a user drives them: "Add" opens the
// new-interface dialog, whose "Configure" opens the driver's own settings
// dialog, each answered by a script once its modal loop runs.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <functional>
#include <memory>
#include <vector>

#include "iface/drivers/device_cfg.h"
#include "iface/drivers/iface_factory.h"
#include "iface/drivers/interf_cfg.h"
#include "iface/udp/udp_cfg_dlg.h"
#include "iface/udp/udp_iface.h"
#include "tests/support/gui_util.h"
#include "tests/support/memory_iface.h"

namespace {

using vemotest::ClickButton;
using vemotest::MessageBoxCatcher;
using vemotest::Pump;
using vemotest::RunModal;

enum { kOk = 6000, kAdd = 6001, kDel = 6002, kEdit = 6003, kConfigure = 6001 };

// The open dialog of type T (the innermost modal one).
template <typename T>
T* Find() {
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* d = dynamic_cast<T*>(w); d != nullptr && d->IsModal()) return d;
  return nullptr;
}

// Runs `script` once the next modal dialog of type T has opened.
template <typename T>
void WhenOpen(std::function<void(T*)> script) {
  wxTheApp->CallAfter([script] {
    T* d = Find<T>();
    ASSERT_NE(d, nullptr);
    script(d);
  });
}

// Chooses a driver as a user does: the entry selected, then the combo's event.
void ChooseDriver(InterfCfg* d, const wxString& driver) {
  d->driverCombo->SetStringSelection(driver);
  wxCommandEvent ev(wxEVT_COMBOBOX, d->driverCombo->GetId());
  ev.SetEventObject(d->driverCombo);
  ev.SetString(driver);
  d->driverCombo->ProcessWindowEvent(ev);
}

// "Configure" with the UDP settings dialog answered: source port typed, OK.
void ConfigureUdp(InterfCfg* d, const char* srcPort) {
  WhenOpen<UdpCfgDlg>([srcPort](UdpCfgDlg* udp) {
    udp->srcPortText->SetFocus();
    udp->srcPortText->SelectAll();
    Pump(30);
    wxUIActionSimulator().Text(srcPort);
    Pump(60);
    ClickButton(udp, kOk);
  });
  ClickButton(d, kConfigure);
}

// Types into the name field over what it holds.
void TypeName(InterfCfg* d, const char* name) {
  d->nameText->SetFocus();
  d->nameText->SelectAll();
  Pump(30);
  wxUIActionSimulator().Text(name);
  Pump(60);
}

struct IfaceList {
  Iface** items = nullptr;
  int count = 0;
  ~IfaceList() {
    for (int i = 0; i < count; ++i) delete items[i];
    delete[] items;
  }
};

TEST(InterfaceDialogs, AddUdpInterfacesAndRefuseADuplicateName) {
  IfaceList list;
  DeviceCfg dev(nullptr, &list.items, &list.count);
  EXPECT_EQ(dev.GetTitle(), "Device settings");
  MessageBoxCatcher boxes;
  const int rc = RunModal(&dev, [&] {
    // First interface: UDP, configured, the proposed name kept.
    WhenOpen<InterfCfg>([](InterfCfg* d) {
      EXPECT_EQ(d->nameText->GetValue(), "I 0");
      EXPECT_EQ(d->driverCombo->GetValue(), DriverNames[0]);
      EXPECT_FALSE(d->okButton->IsEnabled());
      ChooseDriver(d, "UDP socket");
      ConfigureUdp(d, "4321");
      EXPECT_TRUE(d->okButton->IsEnabled());
      // Every driver name shows whole.
      EXPECT_GE(d->driverCombo->GetSize().x, d->driverCombo->GetBestSize().x);
      EXPECT_GE(d->GetClientSize().x, d->FindWindow(kConfigure)->GetRect().GetRight());
      vemotest::MaybeScreenshot(d, "interf_cfg");
      ClickButton(d, kOk);
    });
    ClickButton(&dev, kAdd);
    ASSERT_EQ(dev.listBox->GetCount(), 1u);
    EXPECT_EQ(dev.listBox->GetString(0), "I 0 - UDP socket");

    // Second: the name of the first is refused, another one taken.
    WhenOpen<InterfCfg>([&boxes](InterfCfg* d) {
      EXPECT_EQ(d->nameText->GetValue(), "I 1");
      ChooseDriver(d, "UDP socket");
      ConfigureUdp(d, "5000");
      TypeName(d, "I 0");
      ClickButton(d, kOk);  // refused: the dialog stays open
      EXPECT_EQ(boxes.messages.size(), 1u);
      EXPECT_TRUE(d->IsModal());
      TypeName(d, "bench");
      ClickButton(d, kOk);
    });
    ClickButton(&dev, kAdd);
    EXPECT_GE(dev.GetSize().x, 470);  // shown at its full size
    EXPECT_GE(dev.GetSize().y, 250);
    vemotest::MaybeScreenshot(&dev, "device_cfg");
    ClickButton(&dev, kOk);
  });
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(boxes.messages.size(), 1u);
  EXPECT_EQ(boxes.messages[0], "Interface name already in use");
  EXPECT_EQ(boxes.captions[0], "Error");
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.items[0]->name, "I 0");
  EXPECT_EQ(list.items[0]->GetConfig(), "127.0.0.1,4321,127.0.0.1,1024,0");
  EXPECT_EQ(list.items[1]->name, "bench");
  EXPECT_EQ(static_cast<UdpIface*>(list.items[1])->srcPort, 5000u);
}

TEST(InterfaceDialogs, DriverChangeAndEscapeDropWhatWasMade) {
  std::vector<wxString> names = {"I 0", "i 1"};
  {
    // A driver change after "Configure" disables OK; "Configure" again makes a
    // fresh interface of the new driver.
    InterfCfg d(nullptr, names.data(), 2);
    EXPECT_EQ(d.nameText->GetValue(), "I 1");  // 'i 1' is another name
    const int rc = RunModal(&d, [&d] {
      ChooseDriver(&d, "UDP socket");
      ConfigureUdp(&d, "7000");
      ChooseDriver(&d, "Magtrol serial driver");
      EXPECT_FALSE(d.okButton->IsEnabled());
      ChooseDriver(&d, "UDP socket");
      ConfigureUdp(&d, "7001");
      ClickButton(&d, kOk);
    });
    ASSERT_EQ(rc, wxID_OK);
    std::unique_ptr<Iface> made(d.TakeInterface());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name, "I 1");
    EXPECT_EQ(static_cast<UdpIface*>(made.get())->srcPort, 7001u);
  }
  {
    // Escape after "Configure": nothing is handed back. The counter went on.
    InterfCfg d(nullptr, names.data(), 2);
    EXPECT_EQ(d.nameText->GetValue(), "I 1");
    const int rc = RunModal(&d, [&d] {
      ChooseDriver(&d, "UDP socket");
      ConfigureUdp(&d, "7002");
      d.nameText->SetFocus();
      Pump(30);
      wxUIActionSimulator().Char(WXK_ESCAPE);
    });
    EXPECT_NE(rc, wxID_OK);
    EXPECT_EQ(d.TakeInterface(), nullptr);
  }
}

// An interface that tells when it is closed (it may hold a port open
// between runs).
struct ClosingIface : vemotest::MemoryIface {
  explicit ClosingIface(int* closed) : MemoryIface("u1"), closed(closed) {}
  void Close() override {
    ++*closed;
    MemoryIface::Close();
  }
  int* closed;
};

TEST(InterfaceDialogs, DeleteAndEditAndEscapeKeepTheChanges) {
  IfaceList list;
  list.count = 3;
  list.items = new Iface*[3];
  list.items[0] = CreateIfaceFromConfig("UDP socket:127.0.0.1,1001,127.0.0.1,1,0", "u0");
  int closed = 0;
  list.items[1] = new ClosingIface(&closed);
  list.items[2] = CreateIfaceFromConfig("UDP socket:127.0.0.1,1003,127.0.0.1,1,0", "u2");
  DeviceCfg dev(nullptr, &list.items, &list.count);
  ASSERT_EQ(dev.listBox->GetCount(), 3u);
  EXPECT_EQ(dev.listBox->GetString(2), "u2 - UDP socket");
  const int rc = RunModal(&dev, [&dev, &closed] {
    ClickButton(&dev, kDel);   // no row selected: nothing
    ClickButton(&dev, kEdit);  // nothing either
    EXPECT_EQ(dev.listBox->GetCount(), 3u);
    EXPECT_EQ(dev.listBox->GetString(1), "u1 - memory");
    dev.listBox->SetSelection(1);
    ClickButton(&dev, kDel);  // closed and deleted at once
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(dev.listBox->GetCount(), 2u);
    dev.listBox->SetSelection(1);
    WhenOpen<UdpCfgDlg>([](UdpCfgDlg* udp) {
      udp->dstPortText->ChangeValue("9999");
      ClickButton(udp, kOk);
    });
    ClickButton(&dev, kEdit);
    EXPECT_EQ(dev.listBox->GetString(1), "u2 - UDP socket");
    dev.listBox->SetFocus();
    Pump(30);
    wxUIActionSimulator().Char(WXK_ESCAPE);  // the same as OK
  });
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.items[0]->name, "u0");
  EXPECT_EQ(list.items[1]->name, "u2");
  EXPECT_EQ(list.items[1]->GetConfig(), "127.0.0.1,1003,127.0.0.1,9999,0");
}

}  // namespace
