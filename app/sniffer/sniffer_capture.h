#pragma once
// SnifferCapture: the capturing half of the packet sniffer, without windows.
// It owns the "sniffer" client (received and looped-back packets, a queue of
// 16384), a catch-all filter at the end of the multiplexer's filter list that
// routes every packet to that client, the consumer thread that copies each
// packet into a SniffedPacket, and the PacketRing the copies go to.
//
// Threads and locks, outermost first (the sniffer's part of the program's
// lock order):
//   the sniffer's panel mutex -> the ring's displayMutex -> captureMutex.
// - The consumer thread runs OnPacket under the consumer gate (ClientThread)
//   and takes only captureMutex, for one push; numbering is an atomic
//   counter, so a packet carries the number its own increment produced.
// - Everything else runs on the GUI thread: StartCapture, StopCapture and
//   ResetCapture (under the panel mutex where the panel says so) and the
//   ring's Collect, Clear and SetCapacity.
// - The catch-all filter joins the multiplexer's list in the constructor and
//   leaves it in the destructor; both happen while acquisition is stopped, as
//   every change of the filter list must.
// Destruction joins the consumer thread first, then takes the filter out of
// the multiplexer, deletes the client and destroys the packets held.
#include <atomic>
#include <cstdint>
#include <vector>

#include "app/sniffer/packet_ring.h"
#include "iface/client_thread.h"
#include "iface/data_filter.h"
#include "iface/iface_mux.h"

class SnifferCapture : public ClientThread {
 public:
  static constexpr int kQueueSize = 16384;

  // Creates the client and appends the catch-all filter to `mux`'s list.
  explicit SnifferCapture(IfaceMux* mux);
  ~SnifferCapture() override;

  // Drops what the client queued while stopped, subscribes it and runs (or
  // resumes) the consumer thread. -1 when the subscription fails (the
  // multiplexer has reported the interface that did not open); the thread
  // is then left as it was.
  int StartCapture();
  // Unsubscribes the client and pauses the thread; returns once no packet is
  // being captured and none will be until the next start.
  void StopCapture();
  // Empties the ring and restarts the numbering: the next packet is number 1.
  void ResetCapture();

  IfaceMux* Mux() const { return mux_; }
  IfaceClient* Client() const { return client; }
  uint32_t Sequence() const { return sequence.load(); }

  PacketRing ring;

 protected:
  void OnPacket(const uint8_t* data, int len, int ifaceIndex, int direction, uint64_t timestamp,
                int tag) override;

 private:
  // The display name of every interface in both directions, as the client
  // gives them; the interface list stays fixed while the client is subscribed.
  void CacheNames();
  wxString NameOf(int ifaceIndex, int direction) const;

  IfaceMux* const mux_;
  Filter catchAll_;
  std::atomic<uint32_t> sequence{0};
  std::vector<wxString> names_[2];  // [direction][ifaceIndex]
};
