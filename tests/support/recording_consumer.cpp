/*
 * Records what a mux client receives so that a test can wait for packets and look at them.
 * OnPacket counts each packet, stores a copy when keep_ is set, and wakes the waiting calls, which
 * share its mutex. Start clears the client's queue before subscribing.
 */
#include "tests/support/recording_consumer.h"

#include <chrono>

namespace vemotest {

RecordingConsumer::RecordingConsumer(IfaceMux* mux, int flags, int queueSize, const char* name, bool keep)
    : mux_(mux), keep_(keep) {
  client = mux->NewClient(flags, name);
  client->SetQueueSize(queueSize);
}

RecordingConsumer::~RecordingConsumer() {
  // The thread has to end while OnPacket, the members it uses and the client still exist.
  EndThread();
  if (routed_) mux_->RemoveFilter(&route_);
  delete client;
}

void RecordingConsumer::RouteAll() {
  if (routed_) return;
  route_.dest = client;  // no tests, no sieves: every packet passes
  mux_->AddFilter(&route_);
  routed_ = true;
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
  return count_;
}

bool RecordingConsumer::WaitFor(size_t n, int ms) {
  std::unique_lock<std::mutex> lock(m_);
  return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return count_ >= n; });
}

bool RecordingConsumer::WaitForMatch(const std::function<bool(const Packet&)>& match, int ms, Packet* out) {
  std::unique_lock<std::mutex> lock(m_);
  // Kept across wake-ups, so each stored packet is tested once: after 3 misses, a wake-up with 5
  // stored tests indexes 3 and 4. match runs with m_ held and must not call Packets or Count.
  size_t checked = 0;
  const auto found = [&] {
    for (; checked < got_.size(); ++checked) {
      if (match(got_[checked])) {
        if (out != nullptr) *out = got_[checked];
        return true;
      }
    }
    return false;
  };
  return cv_.wait_for(lock, std::chrono::milliseconds(ms), found);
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
  // The wait releases m_, so Count and Packets still work during a hold; the held packet is not
  // yet in them.
  cv_.wait(lock, [this] { return !holding_; });
  ++count_;
  if (keep_) got_.push_back({std::vector<uint8_t>(data, data + len), ifaceIndex, direction, tag, timestamp});
  inOnPacket = false;
  cv_.notify_all();
}

}  // namespace vemotest
