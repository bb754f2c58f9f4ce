#include "iface/can/qel_can_cfg_dlg.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "iface/can/qel_can_iface.h"
#include "platform/numtext.h"

namespace {
// The read-only combo boxes are 70 pixels wide on the platform the layout was
// drawn for; GTK's drop-down button takes half of that and cut "CAN 0" to
// "CA", so they get the room up to the next column, at their natural height.
const wxSize kComboSize(95, -1);
}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(QelCanCfgDlg, wxDialog);

wxBEGIN_EVENT_TABLE(QelCanCfgDlg, wxDialog)
  EVT_BUTTON(QelCanCfgDlg::ID_OK, QelCanCfgDlg::OnOk)
wxEND_EVENT_TABLE()

QelCanCfgDlg::QelCanCfgDlg(wxWindow* parent, int32_t* baudIndex_, int32_t* device_, int32_t* idLen_, int32_t* base_)
    : FixedLayoutDialog(parent, wxID_ANY, "Can settings"), baudIndex(baudIndex_), device(device_), idLen(idLen_), base(base_) {
  wxPanel* panel = new wxPanel(this, wxID_ANY, wxPoint(0, 0), wxSize(220, 220), wxTAB_TRAVERSAL | wxNO_BORDER);
  new wxStaticText(panel, wxID_ANY, "Baud rate", wxPoint(20, 10));
  new wxStaticText(panel, wxID_ANY, "ID len", wxPoint(120, 10));
  wxArrayString bauds, lens, devices;
  for (const char* t : QelBaudTexts) bauds.Add(t);
  lens.Add("11");
  for (const char* t : QelNetNames) devices.Add(t);
  // Indices without an entry (a hand-edited file) show nothing and are kept
  // at OK.
  const bool baudShown = *baudIndex >= 0 && *baudIndex < kQelBaudCount;
  const bool deviceShown = *device >= 0 && *device < kQelNetCount;
  baudCombo = new wxComboBox(panel, wxID_ANY, baudShown ? bauds[*baudIndex] : wxString(), wxPoint(20, 30),
                             kComboSize, bauds, wxCB_READONLY);
  if (baudShown) baudCombo->SetSelection(*baudIndex);
  idLenCombo = new wxComboBox(panel, wxID_ANY, "11", wxPoint(120, 30), kComboSize, lens, wxCB_READONLY);
  idLenCombo->SetSelection(0);
  new wxStaticText(panel, wxID_ANY, "Device", wxPoint(20, 65));
  new wxStaticText(panel, wxID_ANY, "Base", wxPoint(120, 65));
  deviceCombo = new wxComboBox(panel, wxID_ANY, deviceShown ? devices[*device] : wxString(), wxPoint(20, 80),
                               kComboSize, devices, wxCB_READONLY);
  if (deviceShown) deviceCombo->SetSelection(*device);
  baseText = new wxTextCtrl(panel, wxID_ANY, wxString::Format("0x%x", static_cast<unsigned>(*base)), wxPoint(120, 80),
                            wxSize(70, 20));
  new wxButton(panel, ID_OK, "OK", wxPoint(70, 150));
}

void QelCanCfgDlg::OnOk(wxCommandEvent&) {
  const int b = baudCombo->GetSelection();
  const int d = deviceCombo->GetSelection();
  if (b != wxNOT_FOUND) *baudIndex = b;
  *idLen = 11;
  if (d != wxNOT_FOUND) *device = d;
  uint64_t v = 0;
  if (vemo::platform::ParseHexPrefix(baseText->GetValue().ToStdString(), &v) && v <= 0xFFFF)
    *base = static_cast<int32_t>(v);
  EndModal(1);
}
