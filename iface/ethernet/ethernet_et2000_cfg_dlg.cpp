/*
 * Edits the caller's device name, capture filter and timestamp divisor. The constructor loads the
 * controls from the three pointers, turning the divisor into one of three radio buttons, and OnOk
 * turns the chosen button back into a number. Nothing is written before OK, and the pointers must
 * stay valid until the dialog ends.
 */
#include "iface/ethernet/ethernet_et2000_cfg_dlg.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {
constexpr int ID_OK = 6000;
// Both divisors are probe ticks per microsecond: with 1000 a trailer value of 5000 becomes
// timestamp 5, with 73 a value of 730 becomes 10.
constexpr int kEt2000Divisor = 1000;
constexpr int kKrvDivisor = 73;
}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(EthernetEt2000CfgDlg, wxDialog);

wxBEGIN_EVENT_TABLE(EthernetEt2000CfgDlg, wxDialog)
  EVT_BUTTON(ID_OK, EthernetEt2000CfgDlg::OnOk)
wxEND_EVENT_TABLE()

EthernetEt2000CfgDlg::EthernetEt2000CfgDlg(wxWindow* parent, wxString* deviceOut, wxString* filterOut,
                                           int32_t* divisorOut)
    : FixedLayoutDialog(parent, wxID_ANY, "Ethernet settings"),
      device(deviceOut),
      filter(filterOut),
      divisor(divisorOut),
      devices(CaptureDeviceList::FromSystem()) {
  wxPanel* panel = new wxPanel(this, wxID_ANY, wxPoint(0, 0), wxSize(450, 250), wxTAB_TRAVERSAL | wxNO_BORDER);
  new wxButton(panel, ID_OK, "OK", wxPoint(185, 180));
  new wxStaticText(panel, wxID_ANY, "Device", wxPoint(20, 10));
  deviceCombo = devices.CreateCombo(panel, *device);
  new wxStaticText(panel, wxID_ANY, "PCAP filter", wxPoint(20, 60));
  filterText = new wxTextCtrl(panel, wxID_ANY, *filter, wxPoint(20, 80), wxSize(400, 20));
  new wxStaticBox(panel, wxID_ANY, "Timestamp time unit", wxPoint(20, 110), wxSize(400, 50));
  // wxRB_GROUP starts the group that the next two buttons join, so choosing one clears the others.
  et2000Radio = new wxRadioButton(panel, wxID_ANY, "BECKHOFF ET2000", wxPoint(30, 130), wxDefaultSize, wxRB_GROUP);
  krvRadio = new wxRadioButton(panel, wxID_ANY, "KRV", wxPoint(150, 130));
  customRadio = new wxRadioButton(panel, wxID_ANY, "Custom (divisor per 1us)", wxPoint(200, 130));
  // A divisor below 1 would divide by zero or wrap: the range starts at 1.
  customSpin = new wxSpinCtrl(panel, wxID_ANY, "100", wxPoint(350, 127), wxSize(60, 20),
                              wxSP_ARROW_KEYS | wxALIGN_RIGHT, kMinDivisor, kMaxDivisor, 100);
  // Only the number is stored, not the button: 73 selects KRV, 1000 selects ET2000, and 250
  // selects Custom with 250 in the spin box. A custom 73 therefore shows as KRV next time.
  if (*divisor == kKrvDivisor) {
    krvRadio->SetValue(true);
  } else if (*divisor == kEt2000Divisor) {
    et2000Radio->SetValue(true);
  } else {
    customRadio->SetValue(true);
    customSpin->SetValue(static_cast<int>(*divisor));
  }
}

void EthernetEt2000CfgDlg::OnOk(wxCommandEvent&) {
  *device = devices.NameFor(deviceCombo->GetSelection(), *device);
  *filter = filterText->GetValue();
  // The spin box counts only while Custom is chosen; with another button selected its value is
  // ignored.
  if (et2000Radio->GetValue()) {
    *divisor = kEt2000Divisor;
  } else if (krvRadio->GetValue()) {
    *divisor = kKrvDivisor;
  } else if (customRadio->GetValue()) {
    const int v = customSpin->GetValue();
    *divisor = v >= kMinDivisor ? v : kMinDivisor;
  }
  EndModal(1);
}
