/*
 * Holds the driver name table and the fallback behaviour a driver inherits unless it overrides it.
 */
#include "iface/iface.h"
#include "iface/user_error.h"

// Entries follow the DriverIndex values, so both must change together.
const char* const DriverNames[kDriverCount] = {
    "Esd USB-CAN driver",
    "Generic COM Port serial driver",
    "Magtrol serial driver",
    "Ethernet PCAP driver",
    "QEL001/QEL001A CAN driver",
    "Ethernet PCAP + ETHERCAT timestamp",
    "UDP socket",
};

Iface::~Iface() = default;

// With this default, Close itself must make a Read blocked on another thread return.
void Iface::Abort() { Close(); }

wxString Iface::GetOpenError() { return wxString(); }

void Iface::SetWritesCancelled(bool) {}

void Iface::FlushRx() {}

int Iface::GetMaxPacketsPerRead() { return 1; }

uint64_t Iface::TakeLost() { return 0; }

void Iface::ShowAVD(wxWindow* parent, int32_t*, int32_t*, uint32_t*, uint32_t*, int32_t*, uint32_t*, int32_t*) {
  ShowUserError("This interface does not provide AVD!", parent);
}
