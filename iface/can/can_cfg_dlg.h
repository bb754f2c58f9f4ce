#pragma once
// CanCfgDlg ("Can settings"): edits a CAN interface's bit rate, net, 29-bit
// reception and 11-bit identifier ranges in place when the user presses OK;
// the close box changes nothing. A row below the identifier ranges chooses
// where the net lives ("Bus": the SocketCAN device can<net>, a CAN network
// device present, or the user-space CAN bus), since this system may have
// no CAN adapter at all.
#include <wx/arrstr.h>

#include <cstdint>
#include <memory>

#include "iface/can/can_bus_choice.h"
#include "gui/fixed_layout.h"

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
  // The size CanIface::Configure gives the dialog; it grows where this
  // toolkit's controls need more room.
  static constexpr int kWidth = 335;
  static constexpr int kHeight = 355;

  // `bus`: the interface's device text (see CanIface::bus).
  CanCfgDlg(wxWindow* parent, int32_t* baudIndex, int32_t* net, int32_t* ext29, wxArrayString* ranges,
            wxString* bus);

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
  wxComboBox* busCombo = nullptr;

 private:
  void OnOk(wxCommandEvent& event);
  void OnAddRange(wxCommandEvent& event);
  void OnDelRange(wxCommandEvent& event);

  int32_t* baudIndex = nullptr;
  int32_t* net = nullptr;
  int32_t* ext29 = nullptr;
  wxArrayString* ranges = nullptr;
  wxString* bus = nullptr;
  std::unique_ptr<CanBusChoice> busChoice;

  wxDECLARE_DYNAMIC_CLASS_NO_COPY(CanCfgDlg);
  wxDECLARE_EVENT_TABLE();
  CanCfgDlg() = default;
};
