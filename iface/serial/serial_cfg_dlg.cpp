#include "iface/serial/serial_cfg_dlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/panel.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdint>

#include "iface/serial/serial_text.h"
#include "iface/gui/error_box.h"
#include "iface/serial/uart_iface.h"
#include "platform/serial_port.h"

namespace {
constexpr int ID_OK = 6000;

wxArrayString Table(const char* const* items, int n) {
  wxArrayString out;
  for (int i = 0; i < n; ++i) out.Add(items[i]);
  return out;
}

// The spin control's value for a stored number text of at most `max`, and a
// range that holds it: a value the driver accepts must survive the dialog
// unchanged.
template <class T>
T SpinValue(const wxString& text, uint64_t max, T lo, T hi, T* rangeLo, T* rangeHi) {
  uint64_t v = 0;
  T value = lo;
  if (serialtext::ParseCNumber(text, max, &v)) value = static_cast<T>(v);
  *rangeLo = std::min(lo, value);
  *rangeHi = std::max(hi, value);
  return value;
}
}  // namespace

namespace serialdlg {
void FillList(wxComboBox* box, const wxArrayString& items, const wxString& current, bool keepCurrent) {
  box->Set(items);
  int sel = items.Index(current, true);
  if (sel == wxNOT_FOUND && keepCurrent && !current.empty()) sel = box->Append(current);
  if (sel != wxNOT_FOUND) box->SetSelection(sel);
}

bool TakeDevice(wxWindow* dialog, wxComboBox* box, wxString* device) {
  const wxString text = wxString(box->GetValue()).Trim(true).Trim(false);
  if (!text.empty() && box->FindString(text, true) == wxNOT_FOUND) {
    const std::string problem = vemo::platform::SerialDeviceProblem(text.utf8_string());
    if (!problem.empty()) {
      ShowErrorBox(wxString::FromUTF8(problem), dialog);
      box->SetFocus();
      return false;
    }
  }
  *device = text;
  return true;
}
}  // namespace serialdlg

wxIMPLEMENT_DYNAMIC_CLASS(SerialCfgDlg, wxDialog);

wxBEGIN_EVENT_TABLE(SerialCfgDlg, wxDialog)
  EVT_BUTTON(ID_OK, SerialCfgDlg::OnOk)
wxEND_EVENT_TABLE()

SerialCfgDlg::SerialCfgDlg(wxWindow* parent, const SerialCfgTargets& targets, int configured)
    : FixedLayoutDialog(parent, wxID_ANY, "UART settings"), t(targets) {
  const wxArrayString ports = serialtext::SystemPorts();
  if (configured == 0) {
    *t.baudText = UartIface::kBaudRates[0];
    *t.parityText = "None";
    *t.stopBitsText = "1";
    *t.timeoutText = "1";
    *t.lenOffsText = "0";
    *t.lenTypeText = "U8";
    *t.endCharText = wxString::Format("0x%x", 255);
    *t.device = ports.IsEmpty() ? wxString() : ports[0];
  }
  const bool ticks = configured != 0;

  // The arrangement of the classic dialog, with sizes that hold GTK's
  // larger combo boxes and spin buttons legibly.
  wxPanel* panel = new wxPanel(this, wxID_ANY, wxPoint(0, 0), wxSize(kWidth, kHeight), wxTAB_TRAVERSAL | wxNO_BORDER);
  new wxButton(panel, ID_OK, "OK", wxPoint(95, 140));
  new wxStaticText(panel, wxID_ANY, "Baud rate", wxPoint(20, 10));
  baudBox = new wxComboBox(panel, wxID_ANY, "", wxPoint(20, 30), wxSize(105, 30), 0, nullptr, wxCB_READONLY);
  serialdlg::FillList(baudBox, Table(UartIface::kBaudRates, UartIface::kBaudRateCount), *t.baudText, true);
  new wxStaticText(panel, wxID_ANY, "Parity", wxPoint(20, 70));
  parityBox = new wxComboBox(panel, wxID_ANY, "", wxPoint(20, 90), wxSize(105, 30), 0, nullptr, wxCB_READONLY);
  serialdlg::FillList(parityBox, Table(UartIface::kParityNames, 3), *t.parityText, false);
  new wxStaticText(panel, wxID_ANY, "Device", wxPoint(140, 10));
  // The list offers the system's ports; a port it does not show (a
  // pseudo-terminal, say) can be typed in.
  deviceBox = new wxComboBox(panel, wxID_ANY, "", wxPoint(140, 30), wxSize(150, 30), 0, nullptr, 0);
  serialdlg::FillList(deviceBox, ports, *t.device, true);
  new wxStaticText(panel, wxID_ANY, "Stop bits", wxPoint(140, 70));
  stopBitsBox = new wxComboBox(panel, wxID_ANY, "", wxPoint(140, 90), wxSize(85, 30), 0, nullptr, wxCB_READONLY);
  serialdlg::FillList(stopBitsBox, Table(UartIface::kStopBitNames, 3), *t.stopBitsText, false);

  wxStaticBox* box = new wxStaticBox(panel, wxID_ANY, "Packet end detection", wxPoint(305, 10), wxSize(250, 190));
  endCharCheck = new wxCheckBox(box, wxID_ANY, "End chr", wxPoint(10, 28));
  endCharCheck->SetValue(ticks && *t.endCharEnable);
  endCharField = new wxTextCtrl(box, wxID_ANY, *t.endCharText, wxPoint(125, 24), wxSize(70, 28));
  timeoutCheck = new wxCheckBox(box, wxID_ANY, "Timeout mS", wxPoint(10, 62));
  timeoutCheck->SetValue(ticks && *t.timeoutEnable);
  int lo = 0, hi = 0;
  const int value = SpinValue(*t.timeoutText, INT32_MAX, 1, 1000, &lo, &hi);
  timeoutSpin = new wxSpinCtrl(box, wxID_ANY, "", wxPoint(125, 58), wxSize(115, 28), wxSP_ARROW_KEYS | wxALIGN_RIGHT,
                               lo, hi, value);
  lenCheck = new wxCheckBox(box, wxID_ANY, "Len field", wxPoint(10, 96));
  lenCheck->SetValue(ticks && *t.lenEnable);
  new wxStaticText(box, wxID_ANY, "Type", wxPoint(115, 96));
  lenTypeBox = new wxComboBox(box, wxID_ANY, "", wxPoint(150, 90), wxSize(92, 30), 0, nullptr, wxCB_READONLY);
  serialdlg::FillList(lenTypeBox, Table(UartIface::kLenTypeNames, 3), *t.lenTypeText, false);
  new wxStaticText(box, wxID_ANY, "Offs", wxPoint(10, 130));
  // The driver takes offsets up to 4294967295, beyond what an integer spin
  // control holds: a spin control of whole doubles shows any of them.
  double offsLo = 0, offsHi = 0;
  const double offs = SpinValue<double>(*t.lenOffsText, UINT32_MAX, 0, 65535, &offsLo, &offsHi);
  lenOffsSpin = new wxSpinCtrlDouble(box, wxID_ANY, "", wxPoint(50, 126), wxSize(125, 28),
                                     wxSP_ARROW_KEYS | wxALIGN_RIGHT, offsLo, offsHi, offs, 1);
  lenOffsSpin->SetDigits(0);

  // A large stored number makes a spin control wider than its place: it
  // gets its whole width, and the box and the dialog grow to hold it.
  FitControls();
  neededWidth = std::max(kWidth, panel->GetSize().x);
}

void SerialCfgDlg::OnOk(wxCommandEvent&) {
  // The device first: a typed path that fails its check keeps the dialog
  // open with nothing written.
  wxString device;
  if (!serialdlg::TakeDevice(this, deviceBox, &device)) return;
  // A list without a selection keeps the stored value rather than writing
  // an empty text.
  int sel = baudBox->GetSelection();
  if (sel != wxNOT_FOUND) {
    *t.baudText = baudBox->GetString(static_cast<unsigned>(sel));
    *t.baud = static_cast<uint32_t>(std::min<uint64_t>(serialtext::LeadingDecimal(*t.baudText), UINT32_MAX));
  }
  if (!device.empty()) *t.device = device;
  sel = parityBox->GetSelection();
  if (sel >= 0 && sel <= 2) {
    *t.parityText = parityBox->GetString(static_cast<unsigned>(sel));
    *t.parity = static_cast<uint8_t>(sel);
  }
  sel = stopBitsBox->GetSelection();
  if (sel >= 0 && sel <= 2) {
    *t.stopBitsText = stopBitsBox->GetString(static_cast<unsigned>(sel));
    *t.stopBits = static_cast<uint8_t>(sel);
  }
  *t.endCharText = endCharField->GetValue();
  *t.endCharEnable = endCharCheck->GetValue();
  *t.timeoutEnable = timeoutCheck->GetValue();
  *t.lenEnable = lenCheck->GetValue();
  *t.timeoutText = wxString::Format("%d", timeoutSpin->GetValue());
  sel = lenTypeBox->GetSelection();
  if (sel >= 0 && sel <= 2) *t.lenTypeText = UartIface::kLenTypeNames[sel];
  *t.lenOffsText = wxString::Format("%.0f", lenOffsSpin->GetValue());
  EndModal(1);
}
