#pragma once
// RecordingConsumer: a packet consumer built the way the displays build
// theirs (own client, Start = Clear + Subscribe + Activate, Stop = Unsubscribe
// + Deactivate) that records every packet it is handed. Deliveries can be
// held inside OnPacket to test pausing.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "iface/client_thread.h"
#include "iface/iface_mux.h"

namespace vemotest {

class RecordingConsumer : public ClientThread {
 public:
  struct Packet {
    std::vector<uint8_t> bytes;
    int ifaceIndex, direction, tag;
    uint64_t timestamp;
  };

  RecordingConsumer(IfaceMux* mux, int flags = CLIENT_RX, int queueSize = 1024, const char* name = "test-consumer");
  ~RecordingConsumer() override;

  int Start();
  void Stop();
  IfaceClient* Client() { return client; }

  std::vector<Packet> Packets();
  size_t Count();
  // While held, OnPacket blocks until released.
  void HoldDeliveries(bool hold);
  std::atomic<bool> inOnPacket{false};

 protected:
  void OnPacket(const uint8_t* data, int len, int ifaceIndex, int direction, uint64_t timestamp, int tag) override;

 private:
  IfaceMux* mux_;
  std::mutex m_;
  std::condition_variable cv_;
  bool holding_ = false;
  std::vector<Packet> got_;
};

}  // namespace vemotest
