#pragma once
// PacedFeeder: a thread that streams packets into a MemoryIface for as long
// as a test grants packets, one batch at a time, each batch only once the
// interface's reader has taken the one before. However slow the machine, the
// stream never runs ahead of its reader, and the test's work is the number
// of packets it grants, never a time the machine must keep up with.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "tests/support/memory_iface.h"

namespace vemotest {

class PacedFeeder {
 public:
  // `make(k)` gives packet number k (from 0) and its timestamp.
  using Maker = std::function<std::vector<uint8_t>(uint64_t k, uint64_t* timestamp)>;

  PacedFeeder(MemoryIface* iface, Maker make, int batch = 64)
      : iface_(iface), make_(std::move(make)), batch_(batch), thread_([this] { Run(); }) {}
  ~PacedFeeder() {
    stop_ = true;
    thread_.join();
  }
  PacedFeeder(const PacedFeeder&) = delete;
  PacedFeeder& operator=(const PacedFeeder&) = delete;

  // Allows `n` more packets.
  void Grant(uint64_t n) { granted_ += n; }
  uint64_t Sent() const { return sent_.load(); }
  // Every packet granted was sent and the reader has taken it.
  bool AllTaken() const { return sent_.load() == granted_.load() && iface_->Queued() == 0; }

 private:
  void Run() {
    while (!stop_) {
      const uint64_t sent = sent_.load();
      if (sent >= granted_.load() || iface_->Queued() != 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      const uint64_t end = std::min(granted_.load(), sent + static_cast<uint64_t>(batch_));
      for (uint64_t k = sent; k < end; ++k) {
        uint64_t ts = 0;
        std::vector<uint8_t> bytes = make_(k, &ts);
        iface_->Inject(bytes, ts);
      }
      sent_ = end;
    }
  }

  MemoryIface* iface_;
  Maker make_;
  const int batch_;
  std::atomic<uint64_t> granted_{0}, sent_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;  // last: started once the members above exist
};

}  // namespace vemotest
