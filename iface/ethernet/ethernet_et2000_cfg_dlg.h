#pragma once
// EthernetEt2000CfgDlg ("Ethernet settings"): the capture device, the
// capture filter and the probe timestamp unit of an EthernetEt2000Iface.
// OK writes all three back through the pointers it was given; the close box
// changes nothing.
#include "gui/fixed_layout.h"

#include <cstdint>

#include "iface/ethernet/capture_device_list.h"

class wxComboBox;
class wxTextCtrl;
class wxRadioButton;
class wxSpinCtrl;

class EthernetEt2000CfgDlg : public FixedLayoutDialog {
 public:
  // Smallest and largest custom divisor (ticks per microsecond).
  static constexpr int kMinDivisor = 1;
  static constexpr int kMaxDivisor = 10000;

  EthernetEt2000CfgDlg(wxWindow* parent, wxString* device, wxString* filter, int32_t* divisor);

  // The controls and the listed devices, for tests that drive the dialog.
  wxComboBox* deviceCombo = nullptr;
  wxTextCtrl* filterText = nullptr;
  wxRadioButton* et2000Radio = nullptr;
  wxRadioButton* krvRadio = nullptr;
  wxRadioButton* customRadio = nullptr;
  wxSpinCtrl* customSpin = nullptr;
  const CaptureDeviceList& Devices() const { return devices; }

 private:
  void OnOk(wxCommandEvent& event);

  wxString* device = nullptr;
  wxString* filter = nullptr;
  int32_t* divisor = nullptr;
  CaptureDeviceList devices{{}};

  wxDECLARE_DYNAMIC_CLASS_NO_COPY(EthernetEt2000CfgDlg);
  wxDECLARE_EVENT_TABLE();
  EthernetEt2000CfgDlg() = default;
};
