/*
 * Lays out the UDP settings form and converts between dotted addresses and rows of four text
 * fields. The constructor splits each address into its fields, OnOk checks the texts as they
 * stand, and GetValues joins them again without checking. A rejected OK leaves the dialog open
 * with the user's input intact.
 */
#include "iface/udp/udp_cfg_dlg.h"
#include "iface/gui/error_box.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "iface/udp/udp_iface.h"
#include "platform/numtext.h"

namespace {
// Differs from wxID_OK, so wxDialog's own OK handling does not run and OnOk alone decides whether
// the dialog ends.
constexpr int ID_OK = 6000;

// Fills four octet fields from a dotted address: the text is cut at each
// '.', a field with no text left stays empty, text after a fourth '.' is not
// shown.
void SetOctets(wxTextCtrl* const fields[4], const wxString& address) {
  // Example: "10.0.1" fills 10, 0 and 1 and empties the fourth field; "1.2.3.4.5" shows 1 to 4.
  wxString rest = address;
  bool more = true;
  for (int i = 0; i < 4; ++i) {
    if (!more) {
      // ChangeValue, unlike SetValue, sends no text event.
      fields[i]->ChangeValue("");
      continue;
    }
    const int dot = rest.Find('.');
    if (dot == wxNOT_FOUND) {
      fields[i]->ChangeValue(rest);
      more = false;
    } else {
      fields[i]->ChangeValue(rest.Left(dot));
      rest = rest.Mid(dot + 1);
    }
  }
}

// Empty fields keep their dots: 10, 0, 1 and an empty field give "10.0.1.".
wxString JoinOctets(wxTextCtrl* const fields[4]) {
  return fields[0]->GetValue() + "." + fields[1]->GetValue() + "." + fields[2]->GetValue() + "." +
         fields[3]->GetValue();
}

bool IsWholeNumber(const wxString& text, uint64_t min, uint64_t max) {
  uint64_t v = 0;
  // The parser gets only the upper bound, so the lower one is tested here; this is what refuses
  // port 0.
  return vemo::platform::ParseDigits(text.ToStdString(), max, &v) && v >= min;
}

bool OctetsValid(wxTextCtrl* const fields[4]) {
  for (int i = 0; i < 4; ++i)
    if (!IsWholeNumber(fields[i]->GetValue(), 0, 255)) return false;
  return true;
}
}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(UdpCfgDlg, wxDialog);

wxBEGIN_EVENT_TABLE(UdpCfgDlg, wxDialog)
  EVT_BUTTON(ID_OK, UdpCfgDlg::OnOk)
wxEND_EVENT_TABLE()

UdpCfgDlg::UdpCfgDlg(wxWindow* parent, const wxString& srcIp, uint32_t srcPort, const wxString& dstIp,
                     uint32_t dstPort, bool keepOpen)
    : FixedLayoutDialog(parent, wxID_ANY, "UDP settings") {
  wxPanel* panel = new wxPanel(this, wxID_ANY, wxPoint(0, 0), wxSize(450, 200), wxTAB_TRAVERSAL | wxNO_BORDER);
  new wxStaticText(panel, wxID_ANY, "Source IP", wxPoint(30, 30));
  new wxStaticText(panel, wxID_ANY, "Destination IP", wxPoint(30, 60));
  const int xs[4] = {130, 170, 210, 250};
  for (int i = 0; i < 4; ++i) {
    // The "000" is a placeholder that SetOctets replaces below. The raw pointers do not own the
    // controls: wxWidgets deletes children with their parent window.
    srcOctet[i] = new wxTextCtrl(panel, wxID_ANY, "000", wxPoint(xs[i], 30), wxSize(40, 20));
    dstOctet[i] = new wxTextCtrl(panel, wxID_ANY, "000", wxPoint(xs[i], 60), wxSize(40, 20));
  }
  SetOctets(srcOctet, srcIp);
  SetOctets(dstOctet, dstIp);
  srcPortText = new wxTextCtrl(panel, wxID_ANY, wxString::Format("%d", static_cast<int>(srcPort)), wxPoint(310, 30),
                               wxSize(60, 20));
  dstPortText = new wxTextCtrl(panel, wxID_ANY, wxString::Format("%d", static_cast<int>(dstPort)), wxPoint(310, 60),
                               wxSize(60, 20));
  keepOpenBox = new wxCheckBox(panel, wxID_ANY, "Keep port open", wxPoint(50, 100), wxSize(150, 25));
  keepOpenBox->SetValue(keepOpen);
  new wxButton(panel, ID_OK, "OK", wxPoint(185, 130));
}

void UdpCfgDlg::GetValues(wxString* srcIp, uint32_t* srcPort, wxString* dstIp, uint32_t* dstPort,
                          bool* keepOpen) const {
  *srcIp = JoinOctets(srcOctet);
  *dstIp = JoinOctets(dstOctet);
  // ReadPort may leave its target untouched, so the caller must pass ports that already hold
  // usable values. UdpIface::Configure passes its current settings.
  UdpIface::ReadPort(srcPortText->GetValue(), srcPort);
  UdpIface::ReadPort(dstPortText->GetValue(), dstPort);
  *keepOpen = keepOpenBox->GetValue();
}

void UdpCfgDlg::OnOk(wxCommandEvent&) {
  const char* error = nullptr;
  // The chain stops at the first failure, so the user sees one message at a time: ports before
  // addresses, destination before source.
  if (!IsWholeNumber(dstPortText->GetValue(), 1, 65535)) error = "Invalid dst port";
  else if (!IsWholeNumber(srcPortText->GetValue(), 1, 65535)) error = "Invalid src port";
  else if (!OctetsValid(dstOctet)) error = "Invalid dst IP";
  else if (!OctetsValid(srcOctet)) error = "Invalid src IP";
  if (error != nullptr) {
    ShowErrorBox(error, this);
    return;
  }
  // UdpIface::Configure compares the result with 1 to recognise OK, so the two must change
  // together.
  EndModal(1);
}
