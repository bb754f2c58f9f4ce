#include "iface/iface.h"

#include <wx/msgdlg.h>

Iface::~Iface() = default;

void Iface::Abort() { Close(); }

void Iface::FlushRx() {}

int Iface::GetMaxPacketsPerRead() { return 1; }

void Iface::ShowAVD(wxWindow* parent, int32_t*, int32_t*, uint32_t*, uint32_t*, int32_t*, uint32_t*, int32_t*) {
  wxMessageBox("This interface does not provide AVD!", "Error", wxOK | wxICON_ERROR, parent);
}
