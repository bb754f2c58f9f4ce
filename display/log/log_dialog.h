#pragma once
// LogDialog: "Data logging", where the user switches the data log on or off
// and chooses its file. Created on the caller's stack for one ShowModal; the
// caller reads `enabled` and GetFileName() afterwards, however the dialog
// was closed (only OK changes them). GUI thread only.
#include <cstdint>

#include "gui/fixed_layout.h"

class wxButton;
class wxCheckBox;
class wxPanel;
class wxTextCtrl;

class LogDialog : public FixedLayoutDialog {
 public:
  static constexpr int kOkId = 6000;
  static constexpr int kEnableId = 6001;
  static constexpr int kBrowseId = 6002;

  LogDialog(wxWindow* parent, bool enabled, const wxString& path);

  wxString GetFileName() const { return path; }

  int32_t enabled;  // the "Enable" box when OK was pressed
  wxString path;    // the chosen file

  // The controls, for tests that drive the dialog.
  wxPanel* panel;
  wxTextCtrl* text;
  wxButton* browseButton;
  wxCheckBox* check;
  wxButton* okButton;

 private:
  // With "Enable" checked, OK first checks that the file can be written
  // (it is created when missing and never emptied here; a start empties it);
  // when it cannot, "Unable to open file <file>: <why>" and the dialog stays
  // open (a link, a FIFO or a device at the path is refused, see
  // display/log/csv_log.h).
  void OnOk(wxCommandEvent& event);
  // The save dialog "Choose the file"; the text field then shows `path`.
  void OnBrowse(wxCommandEvent& event);
  void OnEnable(wxCommandEvent& event);
  // Escape closes the dialog as the close box does: nothing changes.
  void OnCharHook(wxKeyEvent& event);

  wxDECLARE_CLASS(LogDialog);
  wxDECLARE_EVENT_TABLE();
};
