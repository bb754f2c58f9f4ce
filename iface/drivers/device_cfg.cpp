/*
 * Edits the caller's interface array through a working copy. The constructor copies the pointers
 * into working_ and fills the list box, the buttons then change that copy, and OnOk builds a fresh
 * array from it and swaps it in. Row n of the list box stands for working_[n], so a handler that
 * adds or removes an entry has to change both alike. Escape goes through Close to OnClose, which
 * calls OnOk, so the result is written back in one place.
 */
#include "iface/drivers/device_cfg.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/panel.h>

#include <algorithm>

#include "iface/drivers/interf_cfg.h"
#include "iface/iface.h"

namespace {
enum { ID_OK = 6000, ID_ADD = 6001, ID_DEL = 6002, ID_EDIT = 6003 };

wxString RowText(Iface* i) { return i->name + " - " + i->GetDriverName(); }
}  // namespace

wxBEGIN_EVENT_TABLE(DeviceCfg, FixedLayoutDialog)
  EVT_BUTTON(ID_OK, DeviceCfg::OnOk)
  EVT_BUTTON(ID_ADD, DeviceCfg::OnAdd)
  EVT_BUTTON(ID_DEL, DeviceCfg::OnDel)
  EVT_BUTTON(ID_EDIT, DeviceCfg::OnEdit)
  EVT_CHAR_HOOK(DeviceCfg::OnCharHook)
  EVT_CLOSE(DeviceCfg::OnClose)
wxEND_EVENT_TABLE()

DeviceCfg::DeviceCfg(wxWindow* parent, Iface*** list, int* count)
    : FixedLayoutDialog(parent, wxID_ANY, "Device settings", wxDefaultPosition, wxSize(470, 250), wxCAPTION),
      list_(list),
      count_(count) {
  auto* panel = new wxPanel(this, wxID_ANY, wxPoint(0, 0), GetClientSize());
  listBox = new wxListBox(panel, wxID_ANY, wxPoint(5, 5), wxSize(340, 200));
  for (int i = 0; i < *count; ++i) {
    working_.push_back((*list)[i]);
    listBox->Append(RowText((*list)[i]));
  }
  new wxButton(panel, ID_ADD, "Add", wxPoint(370, 10));
  new wxButton(panel, ID_DEL, "Del", wxPoint(370, 40));
  new wxButton(panel, ID_EDIT, "Edit", wxPoint(370, 70));
  new wxButton(panel, ID_OK, "OK", wxPoint(370, 170));
  FitControls();
}

void DeviceCfg::OnCharHook(wxKeyEvent& ev) {
  if (ev.GetKeyCode() == WXK_ESCAPE) Close();
  else ev.Skip();
}

void DeviceCfg::OnClose(wxCloseEvent&) {
  wxCommandEvent ok;
  OnOk(ok);
}

void DeviceCfg::OnOk(wxCommandEvent&) {
  if (!IsModal()) return;
  // An empty list goes back as null; the copy below then has an empty range and writes nothing.
  Iface** fresh = working_.empty() ? nullptr : new Iface*[working_.size()];
  std::copy(working_.begin(), working_.end(), fresh);
  // Releases the array alone. The interfaces it pointed to live on in the new one, except those
  // OnDel has deleted.
  delete[] *list_;
  *list_ = fresh;
  *count_ = static_cast<int>(working_.size());
  EndModal(0);
}

void DeviceCfg::OnAdd(wxCommandEvent&) {
  std::vector<wxString> names;
  for (Iface* i : working_) names.push_back(i->name);
  // The dialog keeps this pointer and not a copy of the names, so the vector must outlive it.
  InterfCfg dlg(this, names.data(), static_cast<int>(names.size()));
  if (dlg.ShowModal() != wxID_OK) return;
  Iface* added = dlg.TakeInterface();
  if (added == nullptr) return;
  working_.push_back(added);
  listBox->Append(RowText(added));
}

void DeviceCfg::OnDel(wxCommandEvent&) {
  const int row = listBox->GetSelection();
  if (row == wxNOT_FOUND) return;
  Iface* gone = working_[static_cast<size_t>(row)];
  // The entry leaves the vector and the list box before the object is deleted, so no row is left
  // pointing at freed memory.
  working_.erase(working_.begin() + row);
  listBox->Delete(static_cast<unsigned>(row));
  gone->Close();  // a driver that keeps its port open between runs lets it go now
  delete gone;
}

void DeviceCfg::OnEdit(wxCommandEvent&) {
  const int row = listBox->GetSelection();
  if (row == wxNOT_FOUND) return;
  working_[static_cast<size_t>(row)]->Configure(this);
}
