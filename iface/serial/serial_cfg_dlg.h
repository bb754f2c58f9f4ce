#pragma once
// SerialCfgDlg ("UART settings"): edits one serial interface's port, line
// settings and packet-end rules in place. OK writes every control back into
// the interface's fields; the close box writes nothing (beyond the defaults
// the constructor gives an unconfigured interface). Nothing is validated
// here: the numbers are checked when the interface opens.
#include "gui/fixed_layout.h"

#include <cstdint>

class wxCheckBox;
class wxComboBox;
class wxSpinCtrl;
class wxSpinCtrlDouble;
class wxTextCtrl;

// The interface's fields the dialog edits; owned by the interface.
struct SerialCfgTargets {
  wxString* device;
  uint32_t* baud;
  wxString* baudText;
  uint8_t* parity;
  wxString* parityText;
  uint8_t* stopBits;
  wxString* stopBitsText;
  wxString* endCharText;
  bool* endCharEnable;
  wxString* timeoutText;
  bool* timeoutEnable;
  wxString* lenOffsText;
  wxString* lenTypeText;
  bool* lenEnable;
};

class SerialCfgDlg : public FixedLayoutDialog {
 public:
  // The size UartIface::Configure gives the dialog (wider when NeededWidth
  // says so).
  static constexpr int kWidth = 570;
  static constexpr int kHeight = 245;

  // With `configured` 0 the targets first get the defaults of a new
  // interface: 110 bit/s, no parity, one stop bit, end character 0xff,
  // time-out 1, offset 0, type U8, and the first listed port.
  SerialCfgDlg(wxWindow* parent, const SerialCfgTargets& targets, int configured);

  // kWidth, or more when a spin control needs more room for its number.
  int NeededWidth() const { return neededWidth; }

  // The controls, for tests that drive the dialog.
  wxComboBox* baudBox = nullptr;
  wxComboBox* parityBox = nullptr;
  wxComboBox* deviceBox = nullptr;
  wxComboBox* stopBitsBox = nullptr;
  wxCheckBox* endCharCheck = nullptr;
  wxTextCtrl* endCharField = nullptr;
  wxCheckBox* timeoutCheck = nullptr;
  wxSpinCtrl* timeoutSpin = nullptr;
  wxCheckBox* lenCheck = nullptr;
  wxSpinCtrlDouble* lenOffsSpin = nullptr;  // whole numbers up to 4294967295
  wxComboBox* lenTypeBox = nullptr;

 private:
  void OnOk(wxCommandEvent& event);

  SerialCfgTargets t{};
  int neededWidth = kWidth;

  wxDECLARE_DYNAMIC_CLASS_NO_COPY(SerialCfgDlg);
  wxDECLARE_EVENT_TABLE();
  SerialCfgDlg() = default;
};

// Helpers the serial dialogs share.
namespace serialdlg {
// Fills a read-only list with `items` and selects `current`. When `current`
// is not among them and `keepCurrent` is set, it is added as a last entry so
// that the stored value shows and OK keeps it.
void FillList(wxComboBox* box, const wxArrayString& items, const wxString& current, bool keepCurrent);
// The device text of an editable port box: an entry of the list as it
// stands; a path the list does not show (a pseudo-terminal made with socat
// or openpty) only when it passes the checks the driver's open makes,
// otherwise the error box says why and the result is false. Blanks around
// the text are dropped; an empty text gives an empty device.
bool TakeDevice(wxWindow* dialog, wxComboBox* box, wxString* device);
}  // namespace serialdlg
