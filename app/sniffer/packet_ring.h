#pragma once
// PacketRing: the sniffer's double-buffered ring of captured packets.
//
// The consumer thread pushes each new packet into the active one of two
// capture arrays; once a second the GUI thread swaps the arrays (Collect) and
// moves the captured packets into the display ring, which the packet grid
// shows. Between two collections a capture array keeps the newest
// `capacity` packets; the display ring keeps the newest `capacity` packets
// collected so far.
//
// Lock order, outermost first: the sniffer's panel mutex (held by the GUI
// thread around every call but Push) -> displayMutex -> captureMutex.
// - captureMutex: guards the capture indices and which array is active; held
//   by Push for one store, by Collect for the swap, and by SetCapacity and
//   Clear (inside displayMutex). The consumer thread takes nothing else.
// - displayMutex: guards the display ring; held by Collect, SetCapacity and
//   Clear. Only the GUI thread changes the display ring, so the view Collect
//   returns may be read after displayMutex is released, until the next
//   Collect, Clear or SetCapacity.
// Ownership: a pointer in the active capture array (its first captureCount
// entries) or in the display ring (its first displayCount entries) owns its
// packet; the inactive capture array owns nothing. A packet that is
// overwritten, or dropped when the ring is emptied or resized, is destroyed.
#include <mutex>

#include "app/sniffer/sniffed_packet.h"

// `count` packets of a ring array of `capacity` entries, starting at index
// `start` and wrapping; row 0 is the oldest.
struct RingView {
  SniffedPacket* const* packets = nullptr;
  int start = 0;
  int count = 0;
  int capacity = 0;

  // The packet of `row` (0 <= row < count).
  const SniffedPacket* At(int row) const {
    long index = static_cast<long>(start) + row;
    if (index >= capacity) index -= capacity;
    return packets[index];
  }
  // The newest `rows` packets of this view (all of them when it holds no
  // more than `rows`; none for rows <= 0).
  RingView Newest(int rows) const;
};

class PacketRing {
 public:
  // Capacity 1.
  PacketRing();
  ~PacketRing();
  PacketRing(const PacketRing&) = delete;
  PacketRing& operator=(const PacketRing&) = delete;

  // Empties the ring (destroying every packet held) and, when `n` differs
  // from the capacity, gives the three arrays `n` entries (n < 1 counts as
  // 1). Returns false, keeping the old capacity, when the arrays cannot be
  // allocated.
  bool SetCapacity(int n);
  int Capacity() const { return capacity; }

  // Consumer thread: stores `packet` (ownership passes to the ring) in the
  // active capture array; when that array is full its oldest packet is
  // destroyed, after the lock is released. Null is ignored.
  void Push(SniffedPacket* packet);

  // Destroys every packet held and empties both rings.
  void Clear();

  // The refresh's bookkeeping: swaps the capture arrays, moves the packets
  // captured since the last call into the display ring, oldest first, and
  // returns the display ring (oldest packet first).
  RingView Collect();

  // Bookkeeping, for tests.
  int CapturedCount();
  int DisplayCount();

 private:
  void AppendToDisplay(SniffedPacket* const* packets, int n);  // displayMutex held
  void DestroyHeld();                                          // both mutexes held
  void FreeAll();                                              // both mutexes held

  SniffedPacket** captureArrays[2] = {nullptr, nullptr};
  SniffedPacket** display = nullptr;
  std::mutex captureMutex;
  std::mutex displayMutex;
  int captureWrite = 0;   // next index to write in the active capture array
  int captureCount = 0;   // packets in the active capture array
  int activeCapture = 0;  // which capture array the consumer thread fills
  int displayCount = 0;   // packets in display
  int displayWrite = 0;   // next index to write in display; the oldest when full
  int capacity = 0;
};
