#pragma once
// The user-space CAN bus: endpoints of one user on one machine that opened
// the same bus name and net exchange frames over local sockets, with the
// semantics of a CAN bus as an adapter shows it: every frame an endpoint
// sends reaches every other endpoint (never itself), stamped with the time
// it went on the bus; each endpoint keeps only the identifiers it enabled,
// in a receive queue of the size it opened with.
//
// Wiring: the endpoints live in the user's private folder
// (platform/can_userbus_folder.h); endpoint k listens on the socket
// "<bus>@<net>.<k>" there (SOCK_SEQPACKET, k = the lowest free slot below
// kMaxEndpoints). A joining endpoint, holding the bus's join lock, connects
// to every endpoint already there, so every pair shares exactly one
// connection, and its open returns once each of them has greeted it: every
// frame sent after that reaches it. Both ends of every connection check that
// the other end belongs to the same user (peer credentials); a connection
// from or to anybody else is closed before anything is read from or sent on
// it.
//
// Flow, as on an adapter: a sender never waits. Each endpoint's own thread
// takes every frame off its sockets as it arrives; frames that find the
// receive queue full are dropped and counted as overruns, and the next
// Read reports the overrun once (CAN_ERR_OVERRUN). A receiver whose sockets
// are full all the same (its thread starved) loses the frames at the
// sender, which tells it how many with its next message, so they count as
// its overruns too.
//
// Lock order, outermost first: connMutex_ (the connection list; held by the
// endpoint's thread while it adds or removes a connection and greets a new
// one, and by senders only to copy the list) -> rxMutex_ (the receive queue
// and its overrun state; held by the endpoint's thread while it queues
// frames, by Read, FlushRx and Abort). No socket call waits while either is
// held; the join lock file is held only inside Open and the destructor.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/can_port.h"
#include "platform/can_userbus_folder.h"
#include "platform/wakeup.h"

namespace vemo::platform {

class UserBusPort : public CanPort {
 public:
  static constexpr int kMaxEndpoints = 64;
  static constexpr int kFramesPerMessage = 64;
  // How long a joining endpoint waits for the join lock and for the
  // greetings of the endpoints already there.
  static constexpr int kJoinWaitMs = 2000;

  // Joins bus `bus`, net `net`. Returns CAN_OK or an error with `error` set.
  static int Open(const std::string& bus, int net, int rxQueueSize, std::unique_ptr<CanPort>* out,
                  std::string* error);
  // True for a bus name this layer accepts (1..64 of [A-Za-z0-9._-]).
  static bool ValidBusName(const std::string& bus);
  // The name of slot `slot`'s socket, or with slot -1 of the join lock, of
  // bus `bus` and net `net` in the folder.
  static std::string EntryName(const std::string& bus, int net, int slot);

  // Leaves the bus: stops the endpoint's thread and removes its socket.
  ~UserBusPort() override;

  int SetBitrate(uint32_t bitrate, std::string* error) override;
  int FlushRx() override;
  // CAN_ERR_OVERRUN (nothing filled) once after frames were lost; the
  // frames queued before and after follow with the next calls.
  int Read(CanRxRecord* records, int32_t* count, int timeoutMs) override;
  // Never waits: a receiver that cannot take the frames now loses them.
  int Write(const CanTxRecord* records, int32_t* count, int timeoutMs) override;
  void Abort() override;

  int Slot() const { return slot_; }
  // Other endpoints this one is connected to.
  int PeerCount();
  // Frames this endpoint sent that some receiver could not take.
  uint64_t DroppedFrames() const { return dropped_.load(std::memory_order_relaxed); }
  // Frames meant for this endpoint that were lost because its queue (or its
  // sockets) were full.
  uint64_t Overruns();

 private:
  struct Conn {
    explicit Conn(int f) : fd(f) {}
    ~Conn();
    const int fd;
    bool greeted = false;         // the peer's greeting came (endpoint's thread, under connMutex_)
    std::atomic<uint32_t> lost{0};  // frames for this peer not sent since the last message
    std::atomic<bool> dead{false};
  };

  UserBusPort(int rxQueueSize, std::string bus, int net);
  // The endpoint's thread: accepts newcomers, takes frames off the sockets.
  void Pump();
  void AcceptAll();
  // Reads what waits on `c`; false when the peer has gone.
  bool Drain(Conn* c);
  void Take(Conn* c, const uint8_t* msg, size_t len);
  // Moves the frames taken in one round into the queue.
  void Commit(bool severalSenders);
  std::vector<std::shared_ptr<Conn>> Connections();
  bool AllGreeted();
  void Leave();

  UserBusFolder folder_;
  int listenFd_ = -1;  // set once by Open
  int slot_ = -1;
  const std::string bus_;
  const int net_;
  Wakeup stop_;  // ends the endpoint's thread
  std::thread pump_;

  std::mutex connMutex_;
  std::condition_variable greetedCv_;  // a greeting came (Open waits for them)
  std::vector<std::shared_ptr<Conn>> conns_;

  std::mutex rxMutex_;
  std::condition_variable rxCv_;  // frames, an overrun or an abort for Read
  std::vector<CanRxRecord> ring_;
  size_t head_ = 0;
  size_t count_ = 0;
  uint64_t overruns_ = 0;
  bool overrunPending_ = false;
  std::atomic<bool> aborted_{false};  // set under rxMutex_
  uint64_t flushedBeforeUs_ = 0;  // frames stamped before this were flushed

  std::vector<CanRxRecord> fresh_;  // frames taken in one round (endpoint's thread only)
  uint64_t roundLost_ = 0;          // frames senders lost for us, told in one round (likewise)
  std::atomic<uint64_t> dropped_{0};
  std::atomic<uint32_t> bitrate_{1000000};
};

}  // namespace vemo::platform
