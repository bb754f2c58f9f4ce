#pragma once
// QelCanCfgDlg ("Can settings"): edits the I/O-port CAN board's bit rate,
// controller number and base port in place when the user presses OK (the
// identifier length is always 11); the close box changes nothing.
#include "gui/fixed_layout.h"

#include <cstdint>

class wxComboBox;
class wxTextCtrl;

class QelCanCfgDlg : public FixedLayoutDialog {
 public:
  enum { ID_OK = 6000 };

  QelCanCfgDlg(wxWindow* parent, int32_t* baudIndex, int32_t* device, int32_t* idLen, int32_t* base);

  wxComboBox* baudCombo = nullptr;
  wxComboBox* idLenCombo = nullptr;
  wxComboBox* deviceCombo = nullptr;
  wxTextCtrl* baseText = nullptr;

 private:
  void OnOk(wxCommandEvent& event);

  int32_t* baudIndex = nullptr;
  int32_t* device = nullptr;
  int32_t* idLen = nullptr;
  int32_t* base = nullptr;

  wxDECLARE_DYNAMIC_CLASS_NO_COPY(QelCanCfgDlg);
  wxDECLARE_EVENT_TABLE();
  QelCanCfgDlg() = default;
};
