/*
 * Lets the user change a device name and a capture filter that belong to the caller. The
 * constructor lists the system's capture devices and fills the controls from the two strings, and
 * only OnOk writes to them, so both must outlive the dialog.
 */
#include "iface/ethernet/ethernet_cfg_dlg.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {
constexpr int ID_OK = 6000;
}

wxIMPLEMENT_DYNAMIC_CLASS(EthernetCfgDlg, wxDialog);

wxBEGIN_EVENT_TABLE(EthernetCfgDlg, wxDialog)
  EVT_BUTTON(ID_OK, EthernetCfgDlg::OnOk)
wxEND_EVENT_TABLE()

EthernetCfgDlg::EthernetCfgDlg(wxWindow* parent, wxString* deviceOut, wxString* filterOut)
    : FixedLayoutDialog(parent, wxID_ANY, "Ethernet settings"),
      device(deviceOut),
      filter(filterOut),
      devices(CaptureDeviceList::FromSystem()) {
  wxPanel* panel = new wxPanel(this, wxID_ANY, wxPoint(0, 0), wxSize(450, 200), wxTAB_TRAVERSAL | wxNO_BORDER);
  new wxButton(panel, ID_OK, "OK", wxPoint(185, 130));
  new wxStaticText(panel, wxID_ANY, "Device", wxPoint(20, 10));
  deviceCombo = devices.CreateCombo(panel, *device);
  new wxStaticText(panel, wxID_ANY, "PCAP filter", wxPoint(20, 60));
  filterText = new wxTextCtrl(panel, wxID_ANY, *filter, wxPoint(20, 80), wxSize(400, 20));
}

void EthernetCfgDlg::OnOk(wxCommandEvent&) {
  *device = devices.NameFor(deviceCombo->GetSelection(), *device);
  *filter = filterText->GetValue();
  // EthernetIface::Configure compares the result of ShowModal with this 1 to tell OK from any
  // other way out.
  EndModal(1);
}
