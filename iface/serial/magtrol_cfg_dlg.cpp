/*
 * Edits a bit rate and a device path through pointers to the caller's fields, which must outlive
 * the dialog. The constructor fills both boxes from those fields or from defaults, and nothing is
 * written back until OK has passed the device check.
 */
#include "iface/serial/magtrol_cfg_dlg.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstdint>

#include "iface/serial/serial_cfg_dlg.h"
#include "iface/serial/serial_text.h"

namespace {
// Differs from wxID_OK, so wxDialog's built-in OK handling cannot close the dialog in place of
// OnOk.
constexpr int ID_OK = 6000;
}

const char* const MagtrolCfgDlg::kBaudRates[kBaudRateCount] = {"300", "600", "1200", "2400", "4800", "9600", "19200"};

wxIMPLEMENT_DYNAMIC_CLASS(MagtrolCfgDlg, wxDialog);

wxBEGIN_EVENT_TABLE(MagtrolCfgDlg, wxDialog)
  EVT_BUTTON(ID_OK, MagtrolCfgDlg::OnOk)
wxEND_EVENT_TABLE()

MagtrolCfgDlg::MagtrolCfgDlg(wxWindow* parent, int32_t* baud, wxString* device, wxString* baudText, int configured)
    : FixedLayoutDialog(parent, wxID_ANY, "UART settings", wxDefaultPosition, wxSize(kWidth, kHeight)),
      baud_(baud),
      device_(device),
      baudText_(baudText) {
  const wxArrayString ports = serialtext::SystemPorts();
  wxArrayString rates;
  for (const char* r : kBaudRates) rates.Add(r);

  new wxStaticText(this, wxID_ANY, "Baud rate", wxPoint(30, 10));
  baudBox = new wxComboBox(this, wxID_ANY, "", wxPoint(30, 30), wxSize(100, 30), 0, nullptr, wxCB_READONLY);
  serialdlg::FillList(baudBox, rates, configured ? *baudText : wxString("300"), true);
  new wxStaticText(this, wxID_ANY, "Device", wxPoint(145, 10));
  // A port the list does not show can be typed in.
  deviceBox = new wxComboBox(this, wxID_ANY, "", wxPoint(145, 30), wxSize(150, 30), 0, nullptr, 0);
  // With no ports found the box starts empty, since ports[0] would be out of range.
  serialdlg::FillList(deviceBox, ports, configured ? *device : (ports.IsEmpty() ? wxString() : ports[0]), true);
  new wxButton(this, ID_OK, "OK", wxPoint(115, 80));
}

void MagtrolCfgDlg::OnOk(wxCommandEvent&) {
  // The device first: a typed path that fails its check keeps the dialog
  // open with nothing written.
  wxString device;
  if (!serialdlg::TakeDevice(this, deviceBox, &device)) return;
  int sel = baudBox->GetSelection();
  // Without a selection the stored rate stays; otherwise text and number change together: "9600"
  // gives 9600, capped at INT32_MAX.
  if (sel != wxNOT_FOUND) {
    *baudText_ = baudBox->GetString(static_cast<unsigned>(sel));
    *baud_ = static_cast<int32_t>(std::min<uint64_t>(serialtext::LeadingDecimal(*baudText_), INT32_MAX));
  }
  *device_ = device;
  // MagtrolIface::Configure accepts only 1 and otherwise leaves its configured flag alone.
  EndModal(1);
}
