/*
 * Keeps two packet lists under one mutex: Inject fills the one that Read drains, and Write fills
 * the one that Written copies out. Inject and Abort wake a Read that is waiting. An abort lasts:
 * until the next Open, reads return abortedReadRc, unless failRc is set, which is checked first.
 */
#include "tests/support/memory_iface.h"

#include <chrono>
#include <cstring>

namespace vemotest {

MemoryIface::MemoryIface(const wxString& ifaceName, int maxPacket_, int perRead_)
    : maxPacket(maxPacket_), perRead(perRead_) {
  name = ifaceName;
}

void MemoryIface::Inject(const std::vector<uint8_t>& bytes, uint64_t timestamp) {
  {
    std::lock_guard<std::mutex> lock(m);
    queue.emplace_back(bytes, timestamp);
  }
  cv.notify_all();
}

size_t MemoryIface::Queued() {
  std::lock_guard<std::mutex> lock(m);
  return queue.size();
}

int MemoryIface::Read(PacketRec* recs, int* count) {
  ++reads;
  if (failRc.load() != 0) {
    *count = 0;
    return failRc.load();
  }
  std::unique_lock<std::mutex> lock(m);
  cv.wait_for(lock, std::chrono::milliseconds(readTimeoutMs.load()), [this] { return aborted || !queue.empty(); });
  // Abort wins over queued packets; they stay queued and can be read after the next Open.
  if (aborted) return abortedReadRc.load();
  if (queue.empty()) return IFACE_NO_DATA;
  int n = 0;
  while (n < *count && !queue.empty()) {
    auto& front = queue.front();
    PacketRec& r = recs[n];
    const int len = static_cast<int>(front.first.size());
    // A packet longer than the record is cut: 64 bytes into a capacity of 8 give len 8, and the
    // pop below drops the other 56.
    r.len = len <= r.capacity ? len : r.capacity;
    if (r.len > 0) std::memcpy(r.data, front.first.data(), static_cast<size_t>(r.len));
    r.timestamp = front.second;
    queue.pop_front();
    ++n;
  }
  *count = n;
  return IFACE_OK;
}

int MemoryIface::Write(const uint8_t* data, int len) {
  if (writeResult.load() != 0) return writeResult.load();
  std::lock_guard<std::mutex> lock(m);
  written.emplace_back(data, data + len);
  return 0;
}

int MemoryIface::Open() {
  ++opens;
  if (openResult.load() != 0) return openResult.load();
  std::lock_guard<std::mutex> lock(m);
  aborted = false;
  open = true;
  return 0;
}

void MemoryIface::Close() {
  ++closes;
  open = false;
}

void MemoryIface::Abort() {
  ++aborts;
  {
    std::lock_guard<std::mutex> lock(m);
    aborted = true;
  }
  cv.notify_all();
}

std::vector<std::vector<uint8_t>> MemoryIface::Written() {
  std::lock_guard<std::mutex> lock(m);
  return written;
}

}  // namespace vemotest
