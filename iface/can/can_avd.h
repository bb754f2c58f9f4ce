#pragma once
// CanAVD ("Can AVD"): describes one variable of a CAN packet byte by byte.
// Per packet byte (header ID1..ID4 = bytes 0..3, data P1..P8 = bytes 4..11)
// the user types a value the packets must carry and ticks the bytes that
// form the value; OK turns that into a byte rule (position, length, mask,
// value) and a variable's position, mask and type, written to the seven
// places given at construction. Cancel and the close box write nothing.
#include "gui/fixed_layout.h"

#include <cstdint>

class wxCheckBox;
class wxComboBox;
class wxTextCtrl;

class CanAVD : public FixedLayoutDialog {
 public:
  enum { ID_OK = 6000, ID_CANCEL = 6003 };
  static constexpr int kBytes = 12;

  CanAVD(wxWindow* parent, int32_t* filterPos, int32_t* filterLen, uint32_t* filterMask, uint32_t* filterValue,
         int32_t* varPos, uint32_t* varMask, int32_t* varType);

  // The controls, for tests; index = packet byte.
  wxTextCtrl* filterText[kBytes] = {};
  wxCheckBox* graphBox[kBytes] = {};
  wxTextCtrl* rtrText = nullptr;
  wxTextCtrl* ext29Text = nullptr;
  wxCheckBox* rtrBox = nullptr;
  wxCheckBox* ext29Box = nullptr;
  wxComboBox* byteOrder = nullptr;
  wxComboBox* signedness = nullptr;

 private:
  void OnOk(wxCommandEvent& event);
  void OnCancel(wxCommandEvent& event);
  void ShowPlaces();

  int32_t* filterPos = nullptr;
  int32_t* filterLen = nullptr;
  uint32_t* filterMask = nullptr;
  uint32_t* filterValue = nullptr;
  int32_t* varPos = nullptr;
  uint32_t* varMask = nullptr;
  int32_t* varType = nullptr;

  wxDECLARE_DYNAMIC_CLASS_NO_COPY(CanAVD);
  wxDECLARE_EVENT_TABLE();
  CanAVD() = default;
};
