#pragma once
// InterfCfg ("Device settings"): makes one new interface. The user picks a
// driver, runs its settings dialog with "Configure" (each press starts from
// the driver's defaults) and names the interface; OK refuses a name that an
// existing interface has ("Interface name already in use"). Changing the
// driver, Escape and the close box delete what was made.
//
// GUI thread only, while acquisition is stopped.
#include "gui/fixed_layout.h"

class Iface;
class wxButton;
class wxComboBox;
class wxTextCtrl;

// The name proposed for a new interface: "I <n>" with n the counter, raised
// while the text equals one of `names` exactly (case-sensitive). The counter
// keeps n for the next proposal and never goes back.
wxString ProposeInterfaceName(int* counter, const wxString* names, int count);

class InterfCfg : public FixedLayoutDialog {
 public:
  // `names`: the names of the interfaces that exist (count entries).
  InterfCfg(wxWindow* parent, const wxString* names, int count);
  ~InterfCfg() override;

  // After ShowModal ended with OK: the new interface, now the caller's.
  Iface* TakeInterface();

  // The controls, for tests that drive the dialog.
  wxComboBox* driverCombo;
  wxTextCtrl* nameText;
  wxButton* okButton;

 private:
  void OnOk(wxCommandEvent& ev);
  void OnConfigure(wxCommandEvent& ev);
  void OnDriverChanged(wxCommandEvent& ev);
  void OnCharHook(wxKeyEvent& ev);  // Escape closes
  void OnClose(wxCloseEvent& ev);
  void DropCreated();

  const wxString* names_;
  int count_;
  Iface* created_ = nullptr;
  // One proposal counter for every dialog of the run.
  static int nameCounter_;

  wxDECLARE_EVENT_TABLE();
};
