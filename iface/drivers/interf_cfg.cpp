/*
 * Builds one new interface and holds it in created_ until the caller takes it. Configure makes the
 * object for the chosen driver and enables OK, OnOk gives it its name, and TakeInterface passes it
 * out after the dialog has ended. Until then the dialog owns the object: a driver change, another
 * Configure, closing or the destructor deletes it through DropCreated. OK stays disabled while
 * there is no configured object for the driver shown.
 */
#include "iface/drivers/interf_cfg.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <utility>

#include "iface/drivers/iface_factory.h"
#include "iface/gui/error_box.h"
#include "iface/iface.h"

namespace {
enum { ID_OK = 6000, ID_CONFIGURE = 6001, ID_DRIVER = 6002 };
}  // namespace

int InterfCfg::nameCounter_ = 0;

wxString ProposeInterfaceName(int* counter, const wxString* names, int count) {
  // With the counter at 0 and the names "I 0" and "I 1" taken, two rounds raise it to 2 and "I 2"
  // is returned. The counter is not raised past a returned name, so a proposal that was not used
  // comes up again.
  for (;;) {
    const wxString candidate = wxString::Format("I %d", *counter);
    if (std::find(names, names + count, candidate) == names + count) return candidate;
    ++*counter;
  }
}

wxBEGIN_EVENT_TABLE(InterfCfg, FixedLayoutDialog)
  EVT_BUTTON(ID_OK, InterfCfg::OnOk)
  EVT_BUTTON(ID_CONFIGURE, InterfCfg::OnConfigure)
  EVT_COMBOBOX(ID_DRIVER, InterfCfg::OnDriverChanged)
  EVT_CHAR_HOOK(InterfCfg::OnCharHook)
  EVT_CLOSE(InterfCfg::OnClose)
wxEND_EVENT_TABLE()

InterfCfg::InterfCfg(wxWindow* parent, const wxString* names, int count)
    : FixedLayoutDialog(parent, wxID_ANY, "Device settings", wxDefaultPosition, wxSize(370, 200),
                        wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      names_(names),
      count_(count) {
  auto* panel = new wxPanel(this, wxID_ANY, wxPoint(0, 0), GetClientSize());
  new wxStaticText(panel, wxID_ANY, "Lowlevel interface", wxPoint(20, 10));
  wxArrayString drivers;
  for (const char* d : DriverNames) drivers.Add(d);
  driverCombo = new wxComboBox(panel, ID_DRIVER, drivers[0], wxPoint(20, 30), wxSize(170, 25), drivers,
                               wxCB_READONLY);
  driverCombo->SetSelection(0);
  new wxButton(panel, ID_CONFIGURE, "Configure", wxPoint(230, 30));
  new wxStaticText(panel, wxID_ANY, "Name", wxPoint(20, 60));
  nameText = new wxTextCtrl(panel, wxID_ANY, ProposeInterfaceName(&nameCounter_, names, count), wxPoint(20, 80),
                            wxSize(200, 20));
  okButton = new wxButton(panel, ID_OK, "OK", wxPoint(140, 125));
  okButton->Disable();
  FitControls();
}

InterfCfg::~InterfCfg() { DropCreated(); }

// Clearing created_ here passes ownership on; otherwise the destructor would delete the object the
// caller now holds.
Iface* InterfCfg::TakeInterface() { return std::exchange(created_, nullptr); }

void InterfCfg::DropCreated() {
  delete created_;
  created_ = nullptr;
}

void InterfCfg::OnDriverChanged(wxCommandEvent&) {
  // The object made so far belongs to the previous driver, so Configure has to run again before OK
  // can be pressed.
  okButton->Disable();
  DropCreated();
}

void InterfCfg::OnConfigure(wxCommandEvent&) {
  const wxString driver = driverCombo->GetValue();
  // The combo box was filled from DriverNames, so the position found is the driver index. A text
  // not found would give kDriverCount, for which the factory returns null.
  const int index = static_cast<int>(std::find(DriverNames, DriverNames + kDriverCount, driver) - DriverNames);
  DropCreated();
  created_ = CreateIfaceByIndex(index);
  if (created_ == nullptr) return;
  created_->Configure(this);
  okButton->Enable();  // a cancelled settings dialog leaves the driver's defaults
}

void InterfCfg::OnOk(wxCommandEvent&) {
  if (created_ == nullptr) return;
  created_->name = nameText->GetValue();
  // On a clash the dialog stays open and keeps the configured object; the next OK overwrites the
  // refused name.
  if (std::find(names_, names_ + count_, created_->name) != names_ + count_) {
    ShowErrorBox("Interface name already in use", this);
    return;
  }
  EndModal(wxID_OK);
}

void InterfCfg::OnCharHook(wxKeyEvent& ev) {
  if (ev.GetKeyCode() == WXK_ESCAPE) Close();
  else ev.Skip();
}

void InterfCfg::OnClose(wxCloseEvent&) {
  DropCreated();
  if (IsModal()) EndModal(wxID_CANCEL);
}
