/*
 * Lets the user edit grid cells as hexadecimal text, as one number or as a byte string. The grid
 * calls BeginEdit, which remembers the cell's text and fills the control, then EndEdit, which
 * converts what was typed. Only when EndEdit returns true does ApplyEdit follow and write the
 * converted text to the table, so that text waits in a member between the two calls.
 */
#include "vars/hex_editors.h"

#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "vars/hex_text.h"

namespace {

// The character of a key that may start an edit: none when Ctrl or Alt is
// held alone (both together are AltGr, which types characters).
wxChar PlainKeyChar(const wxKeyEvent& event) {
  const bool ctrl = event.ControlDown();
  const bool alt = event.AltDown();
  if (ctrl != alt) return 0;
  const wxChar c = event.GetUnicodeKey();
  // Keys without a character, such as the arrows, give 0, which neither IsAcceptedKey takes.
  return c == WXK_NONE ? 0 : c;
}

bool IsDigitOrLowerHex(wxChar c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Only letters and digits are typed into the control once editing runs.
void AddAlnumValidator(wxControl* control) {
  static_cast<wxTextCtrl*>(control)->SetValidator(wxTextValidator(wxFILTER_ALPHANUMERIC));
}

}  // namespace

void wxGridCellHexEditor::Create(wxWindow* parent, wxWindowID id, wxEvtHandler* evtHandler) {
  // The base class makes the text control here, so this must run before GetControl() is given its
  // validator.
  wxGridCellTextEditor::Create(parent, id, evtHandler);
  AddAlnumValidator(GetControl());
}

void wxGridCellHexEditor::BeginEdit(int row, int col, wxGrid* grid) {
  startValue = grid->GetTable()->GetValue(row, col);
  DoBeginEdit(startValue);
}

bool wxGridCellHexEditor::EndEdit(int, int, const wxGrid*, const wxString& oldval, wxString* newval) {
  const wxString text = Text()->GetValue();
  // Untouched text is never parsed, so a cell whose old text is not a number can be opened and
  // left as it was.
  if (text == oldval) return false;
  wxString cell;
  // A refusal leaves both `value` and *newval alone; the conversion goes to a local first for that
  // reason.
  if (!HexCellText(text, &cell)) return false;
  value = cell;
  if (newval != nullptr) *newval = value;
  return true;
}

void wxGridCellHexEditor::ApplyEdit(int row, int col, wxGrid* grid) { grid->GetTable()->SetValue(row, col, value); }

void wxGridCellHexEditor::Reset() { DoReset(startValue); }

bool wxGridCellHexEditor::IsAcceptedKey(wxKeyEvent& event) {
  const wxChar c = PlainKeyChar(event);
  return IsDigitOrLowerHex(c) || c == ' ' || (c >= 'A' && c <= 'F') || c == 'x' || c == 'X';
}

void wxGridStringHexEditor::Create(wxWindow* parent, wxWindowID id, wxEvtHandler* evtHandler) {
  wxGridCellTextEditor::Create(parent, id, evtHandler);
  AddAlnumValidator(GetControl());
}

void wxGridStringHexEditor::BeginEdit(int row, int col, wxGrid* grid) {
  startValue = grid->GetTable()->GetValue(row, col);
  DoBeginEdit(startValue);
}

bool wxGridStringHexEditor::EndEdit(int, int, const wxGrid*, const wxString& oldval, wxString* newval) {
  const wxString text = Text()->GetValue();
  // Clearing a filled cell passes this test and is stored: as "" in mode 1, but as "0x " in mode
  // 0, because the prefix is put in front of no digits too.
  if (text.empty() && oldval.empty()) return false;
  newValue_ = NormalizeHexString(text, mode);
  if (newval != nullptr) *newval = newValue_;
  return true;
}

void wxGridStringHexEditor::ApplyEdit(int row, int col, wxGrid* grid) {
  grid->GetTable()->SetValue(row, col, newValue_);
}

void wxGridStringHexEditor::Reset() { DoReset(startValue); }

bool wxGridStringHexEditor::IsAcceptedKey(wxKeyEvent& event) { return IsDigitOrLowerHex(PlainKeyChar(event)); }
