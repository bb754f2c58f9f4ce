#include "iface/reader_thread.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <vector>

#include "iface/iface.h"
#include "iface/iface_mux.h"

ReaderThread::ReaderThread(Iface* iface, int ifaceIndex, IfaceMux* mux, std::mutex* gate, const wxString& name)
    : iface_(iface), ifaceIndex_(ifaceIndex), mux_(mux), gate_(gate), name_(name.utf8_string()) {}

ReaderThread::~ReaderThread() { Join(); }

bool ReaderThread::Run() {
  try {
    thread_ = std::thread(&ReaderThread::Entry, this);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void ReaderThread::Join() {
  if (thread_.joinable()) thread_.join();
}

void ReaderThread::Entry() {
  int n = iface_->GetMaxPacketsPerRead();
  if (n < 1) n = 1;
  const int bufferSize = iface_->GetMaxPacketSize();
  std::vector<PacketRec> recs(static_cast<size_t>(n));
  for (PacketRec& r : recs) {
    r.ResizeBuffer(bufferSize);
    r.direction = 0;
    r.ifaceIndex = ifaceIndex_;
  }
  const void* const id = this;
  std::fprintf(stderr, "Iface Thread %p, on behalf of %s: on-line\n", id, name_.c_str());

  // A driver that keeps failing at once (a vanished device) must not spin a
  // core: after repeated errors, wait a little between reads.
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

    while (!gate_->try_lock()) {
      if (stop_.load()) {
        // The stopper set the flag under rxLock and holds it until this
        // thread has ended: dispatching under its hold is as safe as under
        // our own, and a batch that was read is delivered, never dropped.
        if (rc == IFACE_OK) mux_->DispatchOn(&path_, recs.data(), std::min(count, n));
        // A read the stop cut short (its Abort may have closed the device
        // under it) is no failure of the device: only what was read counts.
        if (rc == IFACE_OK || rc == IFACE_DROPPED) mux_->CountRead(rc);
        std::fprintf(stderr, "Iface Thread %p, on behalf of %s: off-line\n", id, name_.c_str());
        return;
      }
      std::this_thread::yield();
    }
    if (rc == IFACE_OK) mux_->DispatchOn(&path_, recs.data(), std::min(count, n));
    mux_->CountRead(rc);
    gate_->unlock();
    if (const uint64_t lost = iface_->TakeLost()) mux_->CountLost(lost);

    // A dropped packet is counted as bad, but the device delivered it: no
    // reason to slow down.
    if (rc == IFACE_OK || rc == IFACE_NO_DATA || rc == IFACE_DROPPED) {
      failuresInRow = 0;
    } else if (++failuresInRow >= 2 && !stop_.load()) {
      const int delayMs = std::min(1 << std::min(failuresInRow - 2, 3), kMaxBackoffMs);
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    }
  }
}

void ReaderThreadTable::RemoveAt(int index) {
  if (index < 0 || static_cast<size_t>(index) >= items_.size()) return;
  items_.erase(items_.begin() + index);
}
