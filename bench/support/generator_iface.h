#pragma once
// GeneratorIface: a driver that produces `total` packets of `size` bytes (12
// unless given), up to 100 per Read, then reports nothing to read. Without a
// rate it produces as fast as the reader asks; with `perSecond` it produces
// each packet when it is due (counted from the first Read), so a run can be
// paced below a consumer's limit. Packet i carries i % 16 in its first byte,
// zeros after it, and i as its timestamp.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "iface/iface.h"

namespace vemobench {

class GeneratorIface : public Iface {
 public:
  explicit GeneratorIface(int64_t total_, double perSecond_ = 0, int size_ = 12)
      : total(total_), perSecond(perSecond_), size(size_) {
    name = "gen";
  }
  int Read(PacketRec* recs, int* count) override {
    const int64_t base = made.load(std::memory_order_relaxed);
    int64_t left = total - base;
    if (perSecond > 0 && left > 0) {
      const auto now = std::chrono::steady_clock::now();
      if (base == 0 && !started) {
        start = now;
        started = true;
      }
      const double due = std::chrono::duration<double>(now - start).count() * perSecond;
      left = std::min<int64_t>(left, static_cast<int64_t>(due) + 1 - base);
    }
    if (left <= 0 || aborted.load()) {
      std::this_thread::sleep_for(std::chrono::microseconds(perSecond > 0 ? 50 : 200));
      return IFACE_NO_DATA;
    }
    const int n = static_cast<int>(std::min<int64_t>(*count, left));
    for (int i = 0; i < n; ++i) {
      PacketRec& r = recs[i];
      r.len = size;
      r.data[0] = static_cast<uint8_t>((base + i) % 16);
      std::memset(r.data + 1, 0, static_cast<size_t>(size - 1));
      r.timestamp = static_cast<uint64_t>(base + i);
    }
    made.store(base + n, std::memory_order_relaxed);
    *count = n;
    return IFACE_OK;
  }
  int Write(const uint8_t*, int) override { return 0; }
  void SetConfig(const wxString&) override {}
  int Configure(wxWindow*) override { return 0; }
  int Open() override {
    aborted = false;
    return 0;
  }
  void Close() override {}
  void Abort() override { aborted = true; }
  wxString GetConfig() override { return ""; }
  wxString GetDriverName() override { return "gen"; }
  uint64_t GetTimestamp() override { return 0; }
  int GetMaxPacketSize() override { return std::max(size, 16); }
  int GetMaxPacketsPerRead() override { return 100; }
  uint64_t GetTimestampUnit() override { return 1; }

  const int64_t total;
  const double perSecond;
  const int size;
  std::atomic<int64_t> made{0};
  std::atomic<bool> aborted{false};

 private:
  bool started = false;  // reader thread only
  std::chrono::steady_clock::time_point start;
};

}  // namespace vemobench
