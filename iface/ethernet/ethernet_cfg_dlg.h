#pragma once
// EthernetCfgDlg ("Ethernet settings"): the capture device and the capture
// filter of an EthernetIface. OK writes both back through the pointers it
// was given; the close box changes nothing.
#include "gui/fixed_layout.h"

#include "iface/ethernet/capture_device_list.h"

class wxComboBox;
class wxTextCtrl;

class EthernetCfgDlg : public FixedLayoutDialog {
 public:
  EthernetCfgDlg(wxWindow* parent, wxString* device, wxString* filter);

  // The controls and the listed devices, for tests that drive the dialog.
  wxComboBox* deviceCombo = nullptr;
  wxTextCtrl* filterText = nullptr;
  const CaptureDeviceList& Devices() const { return devices; }

 private:
  void OnOk(wxCommandEvent& event);

  wxString* device = nullptr;
  wxString* filter = nullptr;
  CaptureDeviceList devices{{}};

  wxDECLARE_DYNAMIC_CLASS_NO_COPY(EthernetCfgDlg);
  wxDECLARE_EVENT_TABLE();
  EthernetCfgDlg() = default;
};
