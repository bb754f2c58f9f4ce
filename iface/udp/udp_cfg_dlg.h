#pragma once
// UdpCfgDlg ("UDP settings"): edits the two addresses (four octet fields
// each), the two ports and "Keep port open". OK validates; the close box
// leaves the dialog without validation, and the caller reads the fields
// back either way.
#include "gui/fixed_layout.h"

#include <cstdint>

class wxTextCtrl;
class wxCheckBox;

class UdpCfgDlg : public FixedLayoutDialog {
 public:
  UdpCfgDlg(wxWindow* parent, const wxString& srcIp, uint32_t srcPort, const wxString& dstIp, uint32_t dstPort,
            bool keepOpen);

  // The octet texts joined with "." as typed, the ports' decimal values (a
  // port text without leading digits leaves that port as it was) and the
  // check box.
  void GetValues(wxString* srcIp, uint32_t* srcPort, wxString* dstIp, uint32_t* dstPort, bool* keepOpen) const;

  // The controls, for tests that drive the dialog.
  wxTextCtrl* srcOctet[4];
  wxTextCtrl* dstOctet[4];
  wxTextCtrl* srcPortText;
  wxTextCtrl* dstPortText;
  wxCheckBox* keepOpenBox;

 private:
  void OnOk(wxCommandEvent& event);

  wxDECLARE_DYNAMIC_CLASS_NO_COPY(UdpCfgDlg);
  wxDECLARE_EVENT_TABLE();
  UdpCfgDlg() = default;
};
