#include "iface/reader_thread.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "iface/iface.h"
#include <wx/utils.h>

#include "iface/iface_mux.h"

ReaderThread::ReaderThread(Iface* iface, int ifaceIndex, IfaceMux* mux, wxMutex* gate, const wxString& name)
    : wxThread(wxTHREAD_JOINABLE),
      iface_(iface),
      ifaceIndex_(ifaceIndex),
      mux_(mux),
      gate_(gate),
      name_(name.utf8_string()) {}

wxThread::ExitCode ReaderThread::Entry() {
  int n = iface_->GetMaxPacketsPerRead();
  if (n < 1) n = 1;
  const int bufferSize = iface_->GetMaxPacketSize();
  std::vector<PacketRec> recs(static_cast<size_t>(n));
  for (PacketRec& r : recs) {
    r.ResizeBuffer(bufferSize);
    r.direction = 0;
    r.ifaceIndex = ifaceIndex_;
  }
  void* const id = reinterpret_cast<void*>(GetId());
  std::fprintf(stderr, "Iface Thread %p, on behalf of %s: on-line\n", id, name_.c_str());

  // A driver that keeps failing at once (a vanished device) must not spin a
  // core: back off after repeated errors, up to kMaxBackoffMs between reads.
  constexpr int kMaxBackoffMs = 8;
  int failuresInRow = 0;

  for (;;) {
    for (PacketRec& r : recs) {
      r.tag = 0;
      r.flags &= ~PacketRec::FLAG_TRIGGER;
      r.dest = nullptr;
    }
    int count = n;
    const int rc = iface_->Read(recs.data(), &count);

    while (gate_->TryLock() != wxMUTEX_NO_ERROR) {
      if (stop_.load()) {
        std::fprintf(stderr, "Iface Thread %p, on behalf of %s: off-line\n", id, name_.c_str());
        return static_cast<ExitCode>(0);
      }
      wxThread::Yield();
    }
    if (rc == IFACE_OK) {
      if (count > n) count = n;
      mux_->Dispatch(recs.data(), count);
    }
    mux_->CountRead(rc);
    gate_->Unlock();

    if (rc == IFACE_OK || rc == IFACE_NO_DATA) {
      failuresInRow = 0;
    } else if (++failuresInRow >= 2 && !stop_.load()) {
      const int delayMs = std::min(1 << std::min(failuresInRow - 2, 3), kMaxBackoffMs);
      wxMilliSleep(static_cast<unsigned long>(delayMs));
    }
  }
}

void ReaderThreadTable::RemoveAt(int index) {
  if (index < 0 || static_cast<size_t>(index) >= items_.size()) return;
  items_.erase(items_.begin() + index);
}
