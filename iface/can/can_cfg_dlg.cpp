#include "iface/can/can_cfg_dlg.h"

#include <cctype>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "iface/can/can_iface.h"
#include "platform/can_socketcan.h"
#include "platform/numtext.h"

const char* const CanNetNames[kCanNetCount] = {"CAN 0", "CAN 1", "CAN 2", "CAN 3", "CAN 4"};

namespace {
// The read-only combo boxes are 70 pixels wide on the platform the layout was
// drawn for; GTK's drop-down button takes half of that and cut "CAN 0" to
// "CA", so they get the room up to the next column, at their natural height.
const wxSize kComboSize(95, -1);
}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(CanCfgDlg, wxDialog);

wxBEGIN_EVENT_TABLE(CanCfgDlg, wxDialog)
  EVT_BUTTON(CanCfgDlg::ID_OK, CanCfgDlg::OnOk)
  EVT_BUTTON(CanCfgDlg::ID_ADD, CanCfgDlg::OnAddRange)
  EVT_BUTTON(CanCfgDlg::ID_DEL, CanCfgDlg::OnDelRange)
wxEND_EVENT_TABLE()

CanCfgDlg::CanCfgDlg(wxWindow* parent, int32_t* baudIndex_, int32_t* net_, int32_t* ext29_, wxArrayString* ranges_,
                     wxString* bus_)
    : FixedLayoutDialog(parent, wxID_ANY, "Can settings"),
      baudIndex(baudIndex_),
      net(net_),
      ext29(ext29_),
      ranges(ranges_),
      bus(bus_),
      busChoice(std::make_unique<CanBusChoice>(vemo::platform::ListSystemCanDevices(), *bus_)) {
  wxPanel* panel =
      new wxPanel(this, wxID_ANY, wxPoint(0, 0), wxSize(kWidth, kHeight), wxTAB_TRAVERSAL | wxNO_BORDER);
  new wxStaticText(panel, wxID_ANY, "Baud rate", wxPoint(20, 10));
  new wxStaticText(panel, wxID_ANY, "Device", wxPoint(120, 10));

  wxArrayString bauds, nets;
  for (const char* t : CanBaudTexts) bauds.Add(t);
  for (const char* t : CanNetNames) nets.Add(t);
  // An index without an entry (a hand-edited file) shows nothing and is
  // kept at OK.
  const bool baudShown = *baudIndex >= 0 && *baudIndex < kCanBaudCount;
  const bool netShown = *net >= 0 && *net < kCanNetCount;
  baudCombo = new wxComboBox(panel, wxID_ANY, baudShown ? bauds[*baudIndex] : wxString(), wxPoint(20, 30),
                             kComboSize, bauds, wxCB_READONLY);
  netCombo = new wxComboBox(panel, wxID_ANY, netShown ? nets[*net] : wxString(), wxPoint(120, 30), kComboSize,
                            nets, wxCB_READONLY);
  if (baudShown) baudCombo->SetSelection(*baudIndex);
  if (netShown) netCombo->SetSelection(*net);
  ext29Box = new wxCheckBox(panel, wxID_ANY, "29 bit ID enable", wxPoint(220, 30));
  ext29Box->SetValue(*ext29 == 1);

  new wxStaticBox(panel, wxID_ANY, "11 bit ID filter", wxPoint(13, 63), wxSize(300, 180));
  rangeList = new wxListBox(panel, wxID_ANY, wxPoint(20, 80), wxSize(200, 150), *ranges, wxLB_SINGLE);
  new wxButton(panel, ID_ADD, "Add", wxPoint(235, 80), wxSize(70, 25));
  new wxButton(panel, ID_DEL, "Del", wxPoint(235, 110), wxSize(70, 25));
  new wxStaticText(panel, wxID_ANY, "lower", wxPoint(235, 140));
  lowerText = new wxTextCtrl(panel, wxID_ANY, "", wxPoint(235, 160), wxSize(50, 25));
  new wxStaticText(panel, wxID_ANY, "higher", wxPoint(235, 190));
  higherText = new wxTextCtrl(panel, wxID_ANY, "", wxPoint(235, 210), wxSize(50, 25));
  new wxStaticText(panel, wxID_ANY, "Bus", wxPoint(20, 256));
  busCombo = new wxComboBox(panel, wxID_ANY, wxEmptyString, wxPoint(60, 250), wxSize(253, -1), busChoice->Labels(),
                            wxCB_READONLY);
  busCombo->SetSelection(busChoice->Current());
  new wxButton(panel, ID_OK, "OK", wxPoint(127, 290));
}

bool CanCfgDlg::ReadBound(const wxString& text, uint64_t* value) {
  wxString t = text;
  t.Trim(false);
  std::string s = t.ToStdString();
  if (s.compare(0, 2, "0x") == 0) {
    s = s.substr(2);
    // Digits straight after the prefix only: "0x 5" holds no number.
    if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return false;
    return vemo::platform::ParseHexPrefix(s, value);
  }
  // The unsigned conversion: an optional sign, then decimal digits ("-1"
  // wraps to a huge value, which the range checks refuse). The field may not
  // start with a blank.
  if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return false;
  return vemo::platform::ParseUnsignedPrefix(s, value);
}

void CanCfgDlg::OnAddRange(wxCommandEvent&) {
  uint64_t higher = 0, lower = 0;
  // A field without a number is refused like any other invalid bound.
  if (!ReadBound(higherText->GetValue(), &higher) || higher > 0x7FF) return;
  if (!ReadBound(lowerText->GetValue(), &lower) || lower > higher) return;
  rangeList->Append(wxString::Format("0x%x -> 0x%x", static_cast<unsigned>(lower), static_cast<unsigned>(higher)));
}

void CanCfgDlg::OnDelRange(wxCommandEvent&) {
  const int sel = rangeList->GetSelection();
  if (sel != wxNOT_FOUND) rangeList->Delete(static_cast<unsigned>(sel));
}

void CanCfgDlg::OnOk(wxCommandEvent&) {
  const int b = baudCombo->GetSelection();
  const int n = netCombo->GetSelection();
  if (b != wxNOT_FOUND) *baudIndex = b;
  if (n != wxNOT_FOUND) *net = n;
  *ext29 = ext29Box->GetValue() ? 1 : 0;
  *bus = busChoice->ValueAt(busCombo->GetSelection(), *bus);
  ranges->Clear();
  for (unsigned i = 0; i < rangeList->GetCount(); ++i) ranges->Add(rangeList->GetString(i));
  EndModal(1);
}
