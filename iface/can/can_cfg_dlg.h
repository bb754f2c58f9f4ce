#pragma once
// CanCfgDlg ("Can settings"): edits a CAN interface's bit rate, net, 29-bit
// reception and 11-bit identifier ranges in place when the user presses OK;
// the close box changes nothing.
#include <wx/arrstr.h>
#include "iface/gui/fixed_layout.h"

#include <cstdint>

class wxCheckBox;
class wxComboBox;
class wxListBox;
class wxTextCtrl;

// The net names; the name at index k is net k.
constexpr int kCanNetCount = 5;
extern const char* const CanNetNames[kCanNetCount];

class CanCfgDlg : public FixedLayoutDialog {
 public:
  enum { ID_OK = 6000, ID_ADD = 6001, ID_DEL = 6002 };

  CanCfgDlg(wxWindow* parent, int32_t* baudIndex, int32_t* net, int32_t* ext29, wxArrayString* ranges);

  // Reads a bound field: leading blanks skipped, "0x" (lower case) for
  // hexadecimal, else decimal, digits as far as they go. False when the text
  // holds no number.
  static bool ReadBound(const wxString& text, uint64_t* value);

  // The controls, for tests that drive the dialog.
  wxComboBox* baudCombo = nullptr;
  wxComboBox* netCombo = nullptr;
  wxCheckBox* ext29Box = nullptr;
  wxListBox* rangeList = nullptr;
  wxTextCtrl* lowerText = nullptr;
  wxTextCtrl* higherText = nullptr;

 private:
  void OnOk(wxCommandEvent& event);
  void OnAddRange(wxCommandEvent& event);
  void OnDelRange(wxCommandEvent& event);

  int32_t* baudIndex = nullptr;
  int32_t* net = nullptr;
  int32_t* ext29 = nullptr;
  wxArrayString* ranges = nullptr;

  wxDECLARE_DYNAMIC_CLASS_NO_COPY(CanCfgDlg);
  wxDECLARE_EVENT_TABLE();
  CanCfgDlg() = default;
};
