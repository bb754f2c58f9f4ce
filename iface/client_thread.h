#pragma once
// ClientThread: base of every packet consumer (graph page, LED panel, data
// logger, sniffer). A thread drains one IfaceClient's ring and hands each
// packet to OnPacket on the consumer's own thread.
//
// Between runs the thread is paused, not ended: it sleeps on a condition and
// uses no CPU. Each delivery (pop and OnPacket) runs under the pause gate, and
// the thread re-checks `active` under the gate, so once Deactivate returns no
// OnPacket runs and none starts until Activate.
//
// A derived class:
//  - creates its client in its constructor (flags CLIENT_RX, or CLIENT_RX |
//    CLIENT_LOOP), sets its queue size and stores it in `client`;
//  - Start (GUI thread): prepare state, client->Clear(), Subscribe (on
//    failure return -1 without activating), Activate(), return 0;
//  - Stop: Unsubscribe and Deactivate;
//  - implements OnPacket, taking its own data mutex there when the GUI thread
//    shares the data;
//  - calls EndThread() first thing in its destructor, so that no OnPacket can
//    run on a half-destroyed object, and deletes its client afterwards.
// Lock order: gate -> consumer data mutex -> txLock -> rxLock -> ring mutex.
// Activate, Deactivate and EndThread are called by the owner, never from
// inside OnPacket.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "iface/packet_rec.h"

class IfaceClient;

class ClientThread {
 public:
  ClientThread() = default;
  // Ends the thread if EndThread was not called yet.
  virtual ~ClientThread();
  ClientThread(const ClientThread&) = delete;
  ClientThread& operator=(const ClientThread&) = delete;

  // The consumer's start, after its client is subscribed: the first call
  // creates and runs the thread, later ones resume it. Calling it while
  // active changes nothing.
  void Activate();
  // The consumer's stop: returns once no OnPacket runs and none will start
  // until Activate. Does nothing before the first Activate.
  void Deactivate();
  // Stops and joins the thread (also from the active state). Idempotent.
  void EndThread();

  bool IsActive() const { return active.load(); }

  // Hands every packet still queued in the client's ring to OnPacket, on
  // the calling thread, and returns how many. Only between Deactivate and
  // the next Activate (the owner holds the gate, so the thread's copy
  // buffer is free): a consumer that must not lose its backlog (the data
  // log) calls it in its stop, after unsubscribing.
  int DeliverQueued();

 protected:
  // Called on the consumer thread; `data` is valid only during the call.
  virtual void OnPacket(const uint8_t* data, int len, int ifaceIndex, int direction, uint64_t timestamp,
                        int tag) = 0;

  IfaceClient* client = nullptr;  // set by the derived constructor; not owned here

  // How long the thread, woken by a packet on an empty ring, lets more
  // packets gather before it delivers them (IfaceClient::Pop): a consumer
  // that draws once a frame, or writes a file, sets a few milliseconds and
  // wakes once per batch instead of once per packet. 0 (the default)
  // delivers at once. Set in the derived constructor, before Activate.
  void SetBatchDelay(int ms) { batchMs = ms; }
  // The delay the consumers of the program use.
  static constexpr int kDisplayBatchMs = 10;

 private:
  void Entry();
  void Notify();

  bool notStarted = true;
  int batchMs = 0;
  bool ended = false;
  std::mutex gate;                 // held by the thread around one delivery
  std::mutex pauseMutex;           // guards the sleep of a paused thread
  std::condition_variable resume;  // wakes a paused thread
  std::atomic<bool> active{false};
  std::atomic<bool> stopRequest{false};
  std::thread thread;
  PacketRec buffer;  // the thread's copy of the packet being delivered
};
