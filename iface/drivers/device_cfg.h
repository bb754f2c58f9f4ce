#pragma once
// DeviceCfg ("Device settings"): the list of interfaces, one row each
// ("<name> - <driver name>"), with "Add" (InterfCfg), "Del" (deletes the
// interface at once), "Edit" (the driver's settings dialog) and "OK". Every
// way out, Escape included, hands the list as it stands back to the caller:
// there is no cancel.
//
// Contract: the caller shows it only while acquisition is stopped, after
// taking every interface out of the multiplexer, and adds the returned list
// back after it.
//
// GUI thread only.
#include <vector>

#include "gui/fixed_layout.h"

class Iface;
class wxListBox;

class DeviceCfg : public FixedLayoutDialog {
 public:
  // `list` and `count`: the caller's array of interfaces, allocated with
  // new[] (null when empty). When the dialog ends they are replaced by a new
  // array (new[]) of the list in row order and its length; the old array is
  // released with delete[].
  DeviceCfg(wxWindow* parent, Iface*** list, int* count);

  wxListBox* listBox;  // for tests that drive the dialog

 private:
  void OnOk(wxCommandEvent& ev);
  void OnAdd(wxCommandEvent& ev);
  void OnDel(wxCommandEvent& ev);
  void OnEdit(wxCommandEvent& ev);
  void OnCharHook(wxKeyEvent& ev);  // Escape is OK
  void OnClose(wxCloseEvent& ev);   // so is any other way out

  Iface*** list_;
  int* count_;
  std::vector<Iface*> working_;  // one entry per row

  wxDECLARE_EVENT_TABLE();
};
