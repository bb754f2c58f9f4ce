#pragma once
// Grid cell editors for hexadecimal input.
//
// wxGridCellHexEditor edits one 32-bit number and stores it as "0x%lx"
// (typing 255 stores 0xff, 010 stores 0x8; "ff" without prefix is refused and
// the cell keeps its text). wxGridStringHexEditor edits a byte string and
// stores its canonical text (NormalizeHexString in its mode: typing ABCD
// stores "ab cd "). Both take only letters and digits while typing; the key
// that starts an edit is checked by IsAcceptedKey.
//
// Like every cell editor they are reference-counted: the attribute that holds
// one keeps a reference. GUI thread only.
#include <wx/grid.h>

#include <cstdint>

class wxGridCellHexEditor : public wxGridCellTextEditor {
 public:
  wxGridCellHexEditor() = default;

  void Create(wxWindow* parent, wxWindowID id, wxEvtHandler* evtHandler) override;
  void BeginEdit(int row, int col, wxGrid* grid) override;
  // No change when the text equals `oldval` or is not a 32-bit number.
  bool EndEdit(int row, int col, const wxGrid* grid, const wxString& oldval, wxString* newval) override;
  void ApplyEdit(int row, int col, wxGrid* grid) override;
  // Shows the cell's text of when the edit began again (Escape): one editor
  // serves a whole column, so `value` may be another row's.
  void Reset() override;
  // Digits, a blank, A-F, a-f, X and x, without Ctrl or Alt (both together,
  // as AltGr gives them, count as neither).
  bool IsAcceptedKey(wxKeyEvent& event) override;
  wxGridCellEditor* Clone() const override { return new wxGridCellHexEditor; }

  wxString value;       // the last value committed, "0x%lx"; empty at first
  wxString startValue;  // the cell's text when the current edit began
};

class wxGridStringHexEditor : public wxGridCellTextEditor {
 public:
  // `mode` is handed to NormalizeHexString (1: plain pairs, 0: "0x " first).
  explicit wxGridStringHexEditor(int32_t mode) : mode(mode) {}

  void Create(wxWindow* parent, wxWindowID id, wxEvtHandler* evtHandler) override;
  void BeginEdit(int row, int col, wxGrid* grid) override;
  // No change when the old and the new text are both empty; otherwise the
  // canonical form of the new text, counted as a change even when equal.
  bool EndEdit(int row, int col, const wxGrid* grid, const wxString& oldval, wxString* newval) override;
  void ApplyEdit(int row, int col, wxGrid* grid) override;
  void Reset() override;
  // Digits and a-f (lower case only), without Ctrl or Alt.
  bool IsAcceptedKey(wxKeyEvent& event) override;
  // A copy keeps the mode.
  wxGridCellEditor* Clone() const override { return new wxGridStringHexEditor(mode); }

  const int32_t mode;
  wxString startValue;  // the cell's text when the current edit began

 private:
  wxString newValue_;  // decided by EndEdit, stored by ApplyEdit
};
