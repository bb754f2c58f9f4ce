#pragma once
// CountingConsumer: a packet consumer for throughput benchmarks. It counts
// what it is handed and notes when the first and the last packet arrived
// (monotonic microseconds); RouteAll adds a catch-all filter for it.
#include <atomic>
#include <cstdint>

#include "iface/client_thread.h"
#include "iface/data_filter.h"
#include "iface/iface_mux.h"
#include "platform/clock.h"

namespace vemobench {

class CountingConsumer : public ClientThread {
 public:
  CountingConsumer(IfaceMux* mux, int flags = CLIENT_RX, int queueSize = 1 << 16) : mux_(mux) {
    client = mux->NewClient(flags, "bench");
    client->SetQueueSize(queueSize);
  }
  ~CountingConsumer() override {
    EndThread();
    if (routed_) mux_->RemoveFilter(&route_);
    delete client;
  }
  void RouteAll() {
    route_.dest = client;
    mux_->AddFilter(&route_);
    routed_ = true;
  }
  int Start() {
    client->Clear();
    if (mux_->Subscribe(client) != 0) return -1;
    Activate();
    return 0;
  }
  void Stop() {
    mux_->Unsubscribe(client);
    Deactivate();
  }
  IfaceClient* Client() { return client; }

  std::atomic<uint64_t> count{0};
  std::atomic<uint64_t> firstUs{0}, lastUs{0};

 protected:
  void OnPacket(const uint8_t*, int, int, int, uint64_t, int) override {
    const uint64_t now = vemo::platform::PerfMicroseconds();
    if (count.fetch_add(1, std::memory_order_relaxed) == 0) firstUs.store(now, std::memory_order_relaxed);
    lastUs.store(now, std::memory_order_relaxed);
  }

 private:
  IfaceMux* mux_;
  bool routed_ = false;
  Filter route_;
};

}  // namespace vemobench
