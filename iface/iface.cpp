#include "iface/iface.h"
#include "iface/error_box.h"


Iface::~Iface() = default;

void Iface::Abort() { Close(); }

void Iface::FlushRx() {}

int Iface::GetMaxPacketsPerRead() { return 1; }

void Iface::ShowAVD(wxWindow* parent, int32_t*, int32_t*, uint32_t*, uint32_t*, int32_t*, uint32_t*, int32_t*) {
  ShowErrorBox("This interface does not provide AVD!", parent);
}
