#pragma once
// The user-space CAN bus: endpoints of one user on one machine that opened
// the same bus name and net exchange frames over local sockets, with the
// semantics of a CAN bus as an adapter shows it: every frame an endpoint
// sends reaches every other endpoint (never itself), stamped with the time
// it went on the bus; each endpoint keeps only the identifiers it enabled,
// in a receive queue of the size it opened with.
//
// Wiring: endpoint k listens on the abstract local socket
// "vemo-canbus/<uid>/<bus>/<net>/<k>" (SOCK_SEQPACKET, k = the lowest free
// slot below kMaxEndpoints). A joining endpoint, holding the bus's join lock
// (the abstract name ".../join"), connects to every endpoint already there,
// so every pair shares exactly one connection. Connections from another user
// are refused. A datagram carries up to kFramesPerMessage frames.
//
// A joining endpoint's open returns two milliseconds after it connected;
// endpoints already there take it in within a millisecond (see
// AcceptPendingPerTick).
//
// Flow: a sender waits at most its transmit time-out for a receiver whose
// socket is full, then drops frames for that receiver until it drains again
// (a stalled endpoint cannot stall the bus). The receive queue takes frames
// from the sockets only while it has room, so a reader that falls behind
// holds the rest back in the sockets rather than losing them.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/can_port.h"
#include "platform/wakeup.h"

namespace vemo::platform {

class UserBusPort : public CanPort {
 public:
  static constexpr int kMaxEndpoints = 64;
  static constexpr int kFramesPerMessage = 64;

  // Joins bus `bus`, net `net`. Returns CAN_OK or an error with `error` set.
  static int Open(const std::string& bus, int net, int rxQueueSize, std::unique_ptr<CanPort>* out,
                  std::string* error);
  // True for a bus name this layer accepts (1..64 of [A-Za-z0-9._-]).
  static bool ValidBusName(const std::string& bus);

  ~UserBusPort() override;

  int SetBitrate(uint32_t bitrate, std::string* error) override;
  int FlushRx() override;
  int Read(CanRxRecord* records, int32_t* count, int timeoutMs) override;
  int Write(const CanTxRecord* records, int32_t* count, int timeoutMs) override;
  void Abort() override {
    aborted_.store(true);
    abort_.Signal();
  }

  int Slot() const { return slot_; }
  // Other endpoints this one is connected to (after accepting pending ones).
  int PeerCount();
  // Frames not delivered to some receiver because it stayed full.
  uint64_t DroppedFrames() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  struct Conn {
    explicit Conn(int f) : fd(f) {}
    ~Conn();
    const int fd;
    std::atomic<bool> congested{false};
    std::atomic<bool> dead{false};
  };

  UserBusPort(int listenFd, int slot, int rxQueueSize, std::string prefix);
  void AcceptPending();
  // Accepts at most once per millisecond tick: a joining endpoint waits two
  // ticks after connecting before its open returns, so every frame sent
  // after a join completed still reaches it, without an accept call per
  // frame.
  void AcceptPendingPerTick();
  void DropDead();
  std::vector<std::shared_ptr<Conn>> Connections();
  // Moves whatever waits on `c` into the queue while it has room. False
  // when the peer has gone.
  bool Drain(Conn* c, const CanIdFilter& filter);
  // Moves the drained frames into the queue, in timestamp order when they
  // came from several senders.
  void Commit(bool severalSenders);
  int Deliver(CanRxRecord* records, int32_t* count);
  bool SendTo(Conn* c, const void* msg, size_t bytes, int timeoutMs);

  const int listenFd_;
  const int slot_;
  const std::string prefix_;
  Wakeup abort_;
  std::atomic<bool> aborted_{false};
  std::atomic<uint64_t> lastAcceptMs_{0};
  Wakeup changed_;  // the connection list changed; wakes a waiting Read

  std::mutex connMutex_;  // guards conns_ and the accept call
  std::vector<std::shared_ptr<Conn>> conns_;

  std::mutex rxMutex_;  // guards the receive queue
  std::vector<CanRxRecord> ring_;
  std::vector<CanRxRecord> fresh_;  // drained, not yet queued
  size_t head_ = 0;
  size_t count_ = 0;

  std::atomic<uint64_t> dropped_{0};
  std::atomic<uint32_t> bitrate_{1000000};
};

}  // namespace vemo::platform
