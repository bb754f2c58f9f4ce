#pragma once
// MagtrolCfgDlg ("UART settings"): the dynamometer interface's port and bit
// rate. OK writes both into the interface's fields; the close box changes
// nothing.
#include "gui/fixed_layout.h"

#include <cstdint>

class wxComboBox;

class MagtrolCfgDlg : public FixedLayoutDialog {
 public:
  static constexpr int kBaudRateCount = 7;
  static const char* const kBaudRates[kBaudRateCount];
  // Wide enough for GTK's combo boxes to show a device path.
  static constexpr int kWidth = 330;
  static constexpr int kHeight = 150;

  // Shows the stored bit rate and device when `configured`, else "300" and
  // the first listed port. A stored value that is not listed (a custom rate
  // from a settings file, an adapter that is unplugged) is shown as an extra
  // entry, so OK keeps it.
  MagtrolCfgDlg(wxWindow* parent, int32_t* baud, wxString* device, wxString* baudText, int configured);

  wxComboBox* baudBox = nullptr;
  wxComboBox* deviceBox = nullptr;

 private:
  void OnOk(wxCommandEvent& event);

  int32_t* baud_ = nullptr;
  wxString* device_ = nullptr;
  wxString* baudText_ = nullptr;

  wxDECLARE_DYNAMIC_CLASS_NO_COPY(MagtrolCfgDlg);
  wxDECLARE_EVENT_TABLE();
  MagtrolCfgDlg() = default;
};
