#pragma once
// CaptureDeviceList: the adapter choice shared by the two Ethernet settings
// dialogs. Each entry shows the device's description, or its name when it
// has none; the settings keep the device's name.
#include <wx/arrstr.h>
#include <wx/string.h>

#include <vector>

#include "platform/pcap_port.h"

class wxComboBox;
class wxWindow;

class CaptureDeviceList {
 public:
  explicit CaptureDeviceList(std::vector<vemo::pcapio::Device> devices);
  // The Ethernet capture devices the library finds now.
  static CaptureDeviceList FromSystem();

  wxArrayString Entries() const;
  // Position of the device named `name`; -1 when it is not listed.
  int IndexOf(const wxString& name) const;
  // The device name behind a combo selection. With nothing selected, the
  // entry of an unlisted configured device (past the listed ones) or
  // nothing listed, the current device is kept: a dialog confirmed without
  // a choice must not switch the capture to some other adapter.
  wxString NameFor(int selection, const wxString& current) const;
  int Count() const { return static_cast<int>(devices_.size()); }

  // A read-only combo box of the entries at 20,30, 400 wide, on `parent`,
  // showing `current`'s entry; a `current` that is not listed is added as a
  // last entry showing its name.
  wxComboBox* CreateCombo(wxWindow* parent, const wxString& current) const;

 private:
  std::vector<vemo::pcapio::Device> devices_;
};
