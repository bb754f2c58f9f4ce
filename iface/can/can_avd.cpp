/*
 * Shows a byte rule and a variable's place as controls for each packet byte, and turns the
 * controls back into numbers. The constructor builds the controls, then ShowPlaces fills them from
 * the values behind the seven pointers, which must stay valid while the dialog is open. OnOk reads
 * the controls and writes through the same pointers; the modal result is 0 for OK and Cancel
 * alike, so it tells the caller nothing. Both directions rely on the same byte numbering, MaskByte
 * and type codes, which must change together.
 */
#include "iface/can/can_avd.h"
#include "iface/gui/error_box.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/numtext.h"

namespace {

// Column positions of packet byte b (header ID1..ID4 = 0..3 run right to
// left from ID1, the data bytes P1..P8 = 4..11 right to left from P1).
int TitleX(int b) { return b < 4 ? 280 - 40 * b : 615 - 40 * (b - 4); }
int FieldX(int b) { return b < 4 ? 273 - 40 * b : 603 - 40 * (b - 4); }
int BoxX(int b) { return b < 4 ? 284 - 40 * b : 615 - 40 * (b - 4); }

const char* const kTitles[CanAVD::kBytes] = {"ID1", "ID2", "ID3", "ID4", "P1", "P2",
                                            "P3",  "P4",  "P5",  "P6",  "P7", "P8"};

// Blanks alone count as empty; Trim works on the local copy, so the field keeps its text.
bool IsEmpty(const wxTextCtrl* t) {
  wxString s = t->GetValue();
  return s.Trim(true).Trim(false).empty();
}

// A byte field's hexadecimal number ("0x" allowed); 0 without one.
uint32_t HexOf(const wxTextCtrl* t) {
  uint64_t v = 0;
  if (!vemo::platform::ParseHexPrefix(t->GetValue().ToStdString(), &v)) return 0;
  return static_cast<uint32_t>(v);
}

uint64_t DecOf(const wxTextCtrl* t) {
  uint64_t v = 0;
  if (!vemo::platform::ParseUnsignedPrefix(t->GetValue().ToStdString(), &v)) return 0;
  return v;
}

// Bytes of each type of the list 0 U8 .. 9 S32LE; 0 for an unknown type.
int TypeSize(int32_t type) {
  switch (type) {
    case 0: case 1: return 1;
    case 2: case 3: case 6: case 7: return 2;
    case 4: case 5: case 8: case 9: return 4;
    default: return 0;
  }
}

bool TypeBigEndian(int32_t type) { return type >= 2 && type <= 5; }

// Which byte of the variable's mask covers the packet byte `offset` bytes
// after its position: big-endian fields read their first byte as the most
// significant one.
int MaskByte(int offset, int size, bool bigEndian) { return bigEndian ? size - 1 - offset : offset; }

}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(CanAVD, wxDialog);

wxBEGIN_EVENT_TABLE(CanAVD, wxDialog)
  EVT_BUTTON(CanAVD::ID_OK, CanAVD::OnOk)
  EVT_BUTTON(CanAVD::ID_CANCEL, CanAVD::OnCancel)
wxEND_EVENT_TABLE()

CanAVD::CanAVD(wxWindow* parent, int32_t* filterPos_, int32_t* filterLen_, uint32_t* filterMask_,
               uint32_t* filterValue_, int32_t* varPos_, uint32_t* varMask_, int32_t* varType_)
    : FixedLayoutDialog(parent, wxID_ANY, "Can AVD"),
      filterPos(filterPos_), filterLen(filterLen_), filterMask(filterMask_), filterValue(filterValue_),
      varPos(varPos_), varMask(varMask_), varType(varType_) {
  SetSize(665, 200);
  new wxStaticText(this, wxID_ANY, "Can byte:", wxPoint(10, 26));
  new wxStaticText(this, wxID_ANY, "Filter:", wxPoint(10, 48));
  new wxStaticText(this, wxID_ANY, "Graph:", wxPoint(10, 81));
  new wxStaticBox(this, wxID_ANY, "ID", wxPoint(110, 10), wxSize(203, 100));
  new wxStaticBox(this, wxID_ANY, "Payload", wxPoint(317, 10), wxSize(330, 100));

  new wxStaticText(this, wxID_ANY, "RTR", wxPoint(80, 25));
  new wxStaticText(this, wxID_ANY, "29Bit", wxPoint(120, 25));
  rtrText = new wxTextCtrl(this, wxID_ANY, "", wxPoint(82, 45), wxSize(15, 20));
  ext29Text = new wxTextCtrl(this, wxID_ANY, "", wxPoint(123, 45), wxSize(15, 20));
  rtrBox = new wxCheckBox(this, wxID_ANY, "", wxPoint(84, 82));
  ext29Box = new wxCheckBox(this, wxID_ANY, "", wxPoint(124, 82));
  // Created from the left, so that tab order follows the screen.
  for (int col = 0; col < kBytes; ++col) {
    // Columns 0..3 give bytes 3..0 and columns 4..11 give bytes 11..4, matching the x positions:
    // in the field row byte 3 stands at 153 and byte 11 at 323.
    const int b = col < 4 ? 3 - col : 11 - (col - 4);
    new wxStaticText(this, wxID_ANY, kTitles[b], wxPoint(TitleX(b), 25));
    filterText[b] = new wxTextCtrl(this, wxID_ANY, "", wxPoint(FieldX(b), 45), wxSize(35, 20));
    graphBox[b] = new wxCheckBox(this, wxID_ANY, "", wxPoint(BoxX(b), 82));
  }

  new wxStaticText(this, wxID_ANY, "Endianess:", wxPoint(435, 128));
  wxArrayString orders, signs;
  orders.Add("Big endian");
  orders.Add("Little endian");
  signs.Add("Signed");
  signs.Add("Unsigned");
  byteOrder = new wxComboBox(this, wxID_ANY, "Big endian", wxPoint(500, 125), wxSize(90, 30), orders);
  signedness = new wxComboBox(this, wxID_ANY, "Unsigned", wxPoint(300, 125), wxSize(90, 30), signs);
  new wxButton(this, ID_OK, "OK", wxPoint(50, 125), wxSize(80, 25));
  new wxButton(this, ID_CANCEL, "Cancel", wxPoint(160, 125), wxSize(80, 25));
  ShowPlaces();
}

void CanAVD::ShowPlaces() {
  const int size = TypeSize(*varType);
  const bool be = TypeBigEndian(*varType);
  // Boxes: every byte of the type's field whose mask byte is set; an
  // unknown type shows the first byte only.
  for (int k = 0; k < std::max(size, 1); ++k) {
    const int b = *varPos + k;
    // With type 2 (two bytes, big-endian), position 4 and mask 0xFF00, k = 0 looks at mask byte 1
    // and ticks P1, while k = 1 looks at mask byte 0 and leaves P2 clear.
    const int maskByte = size == 0 ? 0 : MaskByte(k, size, be);
    if (b < 0 || b >= kBytes) continue;
    if (((*varMask >> (8 * maskByte)) & 0xFF) != 0) graphBox[b]->SetValue(true);
  }
  // Mask and value hold four bytes, so the clamp also keeps the shift 8 * k below 32.
  const int len = std::min(std::max(*filterLen, 0), 4);
  for (int k = 0; k < len; ++k) {
    const int b = *filterPos + k;
    const uint32_t m = (*filterMask >> (8 * k)) & 0xFF;
    const uint32_t v = (*filterValue >> (8 * k)) & m;
    if (b < 0 || b >= kBytes || m == 0) continue;
    // Header byte 3 is spread over three controls: 0xC5 under a full mask shows 0x5, RTR 1 and
    // 29Bit 1.
    if (b == 3) {
      if ((m & 0x3F) != 0) filterText[3]->ChangeValue(wxString::Format("0x%x", v & 0x3F));
      if ((m & 0x40) != 0) rtrText->ChangeValue((v & 0x40) != 0 ? "1" : "0");
      if ((m & 0x80) != 0) ext29Text->ChangeValue((v & 0x80) != 0 ? "1" : "0");
    } else {
      filterText[b]->ChangeValue(wxString::Format("0x%x", v));
    }
  }
  // An unknown type leaves the constructor's defaults, big endian and unsigned.
  if (size != 0) {
    byteOrder->SetValue(be ? "Big endian" : "Little endian");
    signedness->SetValue((*varType & 1) != 0 ? "Signed" : "Unsigned");
  }
}

void CanAVD::OnCancel(wxCommandEvent&) { EndModal(0); }

void CanAVD::OnOk(wxCommandEvent&) {
  // The byte rule's span: every filled byte field, header byte 3 for a
  // filled RTR or 29Bit field.
  int lo = -1, hi = -1;
  auto extend = [&](int b) {
    if (lo < 0 || b < lo) lo = b;
    if (b > hi) hi = b;
  };
  for (int b = 0; b < kBytes; ++b)
    if (!IsEmpty(filterText[b])) extend(b);
  const bool rtrSet = !IsEmpty(rtrText);
  const bool ext29Set = !IsEmpty(ext29Text);
  if (rtrSet || ext29Set) extend(3);
  // One rule covers a single run of bytes that must fit in 32 bits. ID1 and P1 alone are bytes 0
  // and 4, a span of five, and are refused before anything is written.
  if (lo >= 0 && hi - lo + 1 > 4) {
    ShowErrorBox("Filter can't be fully implemented", this);
    return;
  }
  uint32_t value = 0, mask = 0;
  const int len = lo < 0 ? 0 : hi - lo + 1;
  for (int k = 0; k < len; ++k) {
    const int b = lo + k;
    // A gap inside the span keeps mask 0, which ShowPlaces shows as an empty field again. P1 =
    // 0x12 and P3 = 0x34 give position 4, length 3, mask 0xFF00FF and value 0x340012.
    if (IsEmpty(filterText[b])) continue;
    // Header byte 3 holds identifier bits only; its top two bits come from
    // the RTR and 29Bit fields.
    const uint32_t byteMask = b == 3 ? 0x3F : 0xFF;
    // A filled field without a number still sets its mask and asks for 0; a number too large for
    // the byte keeps its low bits only.
    value |= (HexOf(filterText[b]) & byteMask) << (8 * k);
    mask |= byteMask << (8 * k);
  }
  if (lo >= 0 && lo <= 3 && hi >= 3) {
    // Moves the two flag bits to where byte 3 lies in the rule: with the span starting at byte 2
    // the shift is 8, and RTR becomes 0x4000.
    const int shift = 8 * (3 - lo);
    if (rtrSet) {
      mask |= 0x40u << shift;
      if (DecOf(rtrText) != 0) value |= 0x40u << shift;
    }
    if (ext29Set) {
      mask |= 0x80u << shift;
      if (DecOf(ext29Text) != 0) value |= 0x80u << shift;
    }
  }
  *filterLen = len;
  *filterPos = lo < 0 ? 0 : lo;
  *filterValue = value;
  *filterMask = mask;

  int first = -1, last = -1;
  for (int b = 0; b < kBytes; ++b) {
    if (!graphBox[b]->GetValue()) continue;
    if (first < 0) first = b;
    last = b;
  }
  // Without a ticked byte the mask alone is cleared; the variable's position and type stay as they
  // were.
  if (first < 0) {
    *varMask = 0;
    EndModal(0);
    return;
  }
  const int size = last - first + 1;
  if (size > 4) {
    ShowErrorBox("Variable can't be more than 4 bytes", this);
    return;
  }
  const bool isSigned = signedness->GetValue() == "Signed";
  const bool be = byteOrder->GetValue() == "Big endian";
  // Three bytes take the 4-byte type, whose fourth byte stays out of the mask.
  const int typeSize = size == 1 ? 1 : size == 2 ? 2 : 4;
  uint32_t vmask = 0;
  // Offsets count from the first ticked byte, but big-endian mask bytes count down from the type's
  // size, not from the ticked span. P1 and P3 ticked give 0xFF00FF00 in big endian and 0x00FF00FF
  // in little endian.
  for (int b = first; b <= last; ++b)
    if (graphBox[b]->GetValue()) vmask |= 0xFFu << (8 * MaskByte(b - first, typeSize, be && typeSize > 1));
  *varPos = first;
  *varMask = vmask;
  // The codes must keep signed types odd and big-endian ones in 2..5, because ShowPlaces reads
  // sign and order back from them. A single byte has no order, so the byte order box is ignored
  // for it.
  if (typeSize == 1) *varType = isSigned ? 1 : 0;
  else if (typeSize == 2) *varType = isSigned ? (be ? 3 : 7) : (be ? 2 : 6);
  else *varType = isSigned ? (be ? 5 : 9) : (be ? 4 : 8);
  EndModal(0);
}
