#pragma once
// A packet consumer for the capture tests and the benchmark: a ClientThread
// that keeps (or only counts) what the multiplexer hands it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "iface/client_thread.h"
#include "iface/data_filter.h"
#include "iface/iface_mux.h"

namespace ethtest {

struct Captured {
  std::vector<uint8_t> bytes;
  uint64_t timestamp;
  int ifaceIndex;
  int direction;
};

class Collector : public ClientThread {
 public:
  // keep = false: only count, for rate measurements.
  Collector(IfaceMux* mux, int queueSize, bool keep = true) : keep_(keep) {
    client = mux->NewClient(CLIENT_RX, "collector");
    client->SetQueueSize(queueSize);
    route_.dest = client;  // no tests, no sieves: every packet passes
    mux->AddFilter(&route_);
  }
  ~Collector() override {
    EndThread();
    client->GetMux()->RemoveFilter(&route_);
    delete client;
  }
  int Start() {
    client->Clear();
    if (client->GetMux()->Subscribe(client) != 0) return -1;
    Activate();
    return 0;
  }
  void Stop() {
    client->GetMux()->Unsubscribe(client);
    Deactivate();
  }
  bool WaitFor(size_t n, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return count_ >= n; });
  }
  std::vector<Captured> Packets() {
    std::lock_guard<std::mutex> lock(mutex_);
    return packets_;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }
  IfaceClient* Client() const { return client; }

 protected:
  void OnPacket(const uint8_t* data, int len, int ifaceIndex, int direction, uint64_t timestamp, int) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    if (keep_) packets_.push_back(Captured{std::vector<uint8_t>(data, data + len), timestamp, ifaceIndex, direction});
    cv_.notify_all();
  }

 private:
  const bool keep_;
  Filter route_;
  std::mutex mutex_;
  std::condition_variable cv_;
  size_t count_ = 0;
  std::vector<Captured> packets_;
};

}  // namespace ethtest
