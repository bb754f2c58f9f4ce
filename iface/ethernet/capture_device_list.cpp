#include "iface/ethernet/capture_device_list.h"

#include <wx/combobox.h>

CaptureDeviceList::CaptureDeviceList(std::vector<vemo::pcapio::Device> devices) : devices_(std::move(devices)) {}

CaptureDeviceList CaptureDeviceList::FromSystem() { return CaptureDeviceList(vemo::pcapio::ListEthernetDevices()); }

wxArrayString CaptureDeviceList::Entries() const {
  wxArrayString out;
  for (const auto& d : devices_)
    out.Add(wxString::FromUTF8(d.description.empty() ? d.name : d.description));
  return out;
}

int CaptureDeviceList::IndexOf(const wxString& name) const {
  const std::string n = name.utf8_string();
  for (size_t i = 0; i < devices_.size(); ++i)
    if (devices_[i].name == n) return static_cast<int>(i);
  return -1;
}

wxString CaptureDeviceList::NameFor(int selection, const wxString& current) const {
  // Past the listed devices stands the entry of the configured one.
  if (selection < 0 || selection >= Count()) return current;
  return wxString::FromUTF8(devices_[static_cast<size_t>(selection)].name);
}

wxComboBox* CaptureDeviceList::CreateCombo(wxWindow* parent, const wxString& current) const {
  // The 50 pixels of height the layout gives the box count its drop-down
  // list on some toolkits; GTK would draw a 50-pixel box over the "PCAP
  // filter" label, so the box keeps its natural height here.
  auto* combo = new wxComboBox(parent, wxID_ANY, wxEmptyString, wxPoint(20, 30), wxSize(400, -1), Entries(),
                               wxCB_READONLY);
  int idx = IndexOf(current);
  // A configured adapter that is not plugged in now still shows by its
  // name, as one more entry; OK with it chosen keeps it.
  if (idx < 0 && !current.empty()) idx = combo->Append(current);
  if (idx >= 0) combo->SetSelection(idx);
  return combo;
}
