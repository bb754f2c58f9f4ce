#pragma once
// RecordingConsumer: a packet consumer built the way the displays build
// theirs (own client, Start = Clear + Subscribe + Activate, Stop = Unsubscribe
// + Deactivate) that records every packet it is handed (or only counts them).
// Deliveries can be held inside OnPacket to test pausing.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "iface/client_thread.h"
#include "iface/data_filter.h"
#include "iface/iface_mux.h"

namespace vemotest {

class RecordingConsumer : public ClientThread {
 public:
  struct Packet {
    std::vector<uint8_t> bytes;
    int ifaceIndex, direction, tag;
    uint64_t timestamp;
  };

  // keep = false: only count, for rate measurements.
  RecordingConsumer(IfaceMux* mux, int flags = CLIENT_RX, int queueSize = 1024, const char* name = "test-consumer",
                    bool keep = true);
  ~RecordingConsumer() override;

  // Adds a catch-all filter to the multiplexer that routes every packet to
  // this consumer; it is removed again when the consumer goes.
  void RouteAll();

  int Start();
  void Stop();
  IfaceClient* Client() { return client; }

  std::vector<Packet> Packets();
  size_t Count();
  // Waits until `n` packets came, at most `ms`; false on time-out.
  bool WaitFor(size_t n, int ms = 30000);
  // Waits until a packet satisfying `match` came, at most `ms`; copies it to
  // `out` when given.
  bool WaitForMatch(const std::function<bool(const Packet&)>& match, int ms, Packet* out = nullptr);
  // While held, OnPacket blocks until released.
  void HoldDeliveries(bool hold);
  std::atomic<bool> inOnPacket{false};

 protected:
  void OnPacket(const uint8_t* data, int len, int ifaceIndex, int direction, uint64_t timestamp, int tag) override;

 private:
  IfaceMux* mux_;
  const bool keep_;
  bool routed_ = false;
  Filter route_;
  std::mutex m_;
  std::condition_variable cv_;
  bool holding_ = false;
  size_t count_ = 0;
  std::vector<Packet> got_;
};

}  // namespace vemotest
