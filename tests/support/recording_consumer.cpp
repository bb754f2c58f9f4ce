#include "tests/support/recording_consumer.h"

namespace vemotest {

RecordingConsumer::RecordingConsumer(IfaceMux* mux, int flags, int queueSize, const char* name) : mux_(mux) {
  client = mux->NewClient(flags, name);
  client->SetQueueSize(queueSize);
}

RecordingConsumer::~RecordingConsumer() {
  EndThread();
  delete client;
}

int RecordingConsumer::Start() {
  client->Clear();
  if (mux_->Subscribe(client) != 0) return -1;
  Activate();
  return 0;
}

void RecordingConsumer::Stop() {
  mux_->Unsubscribe(client);
  Deactivate();
}

std::vector<RecordingConsumer::Packet> RecordingConsumer::Packets() {
  std::lock_guard<std::mutex> lock(m_);
  return got_;
}

size_t RecordingConsumer::Count() {
  std::lock_guard<std::mutex> lock(m_);
  return got_.size();
}

void RecordingConsumer::HoldDeliveries(bool hold) {
  {
    std::lock_guard<std::mutex> lock(m_);
    holding_ = hold;
  }
  cv_.notify_all();
}

void RecordingConsumer::OnPacket(const uint8_t* data, int len, int ifaceIndex, int direction, uint64_t timestamp,
                                 int tag) {
  std::unique_lock<std::mutex> lock(m_);
  inOnPacket = true;
  cv_.wait(lock, [this] { return !holding_; });
  got_.push_back({std::vector<uint8_t>(data, data + len), ifaceIndex, direction, tag, timestamp});
  inOnPacket = false;
}

}  // namespace vemotest
