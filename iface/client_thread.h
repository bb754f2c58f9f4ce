#pragma once
// ClientThread: base of every packet consumer (graph page, LED panel, data
// logger, sniffer). A joinable thread drains one IfaceClient's ring and hands
// each packet to OnPacket on the consumer's own thread.
//
// Between runs the thread is paused, not ended: Deactivate takes the pause
// gate (so no OnPacket runs once it returns) and pauses the thread, which then
// uses no CPU; Activate releases the gate and resumes it.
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
#include <wx/thread.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "iface/packet_rec.h"

class IfaceClient;

class ClientThread : public wxThread {
 public:
  ClientThread();
  // Ends the thread if EndThread was not called yet.
  ~ClientThread() override;

  // The consumer's start, after its client is subscribed: the first call
  // creates and runs the thread, later ones resume it. Calling it while
  // active changes nothing.
  void Activate();
  // The consumer's stop: returns once no OnPacket runs and none will start
  // until Activate. Does nothing before the first Activate or when already
  // deactivated.
  void Deactivate();
  // Stops and joins the thread (also from the active state). Idempotent.
  void EndThread();

  bool IsActive() const { return active.load(); }

 protected:
  // Called on the consumer thread; `data` is valid only during the call.
  virtual void OnPacket(const uint8_t* data, int len, int ifaceIndex, int direction, uint64_t timestamp,
                        int tag) = 0;

  ExitCode Entry() override;

  IfaceClient* client = nullptr;  // set by the derived constructor; not owned here

 private:
  bool notStarted = true;
  bool ended = false;
  bool ownerHoldsGate = false;  // touched only by the owner's thread
  wxMutex gate;
  std::atomic<bool> active{false};
  std::atomic<bool> stopRequest{false};
  PacketRec buffer;  // the thread's copy of the packet being delivered
};
