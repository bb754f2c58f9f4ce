/*
 * Moves packet pointers from the capturing thread into a display ring and deletes those that newer
 * ones displace. Push fills the active capture array under a short lock; Collect flips the arrays
 * under that lock, then drains the retired one holding just displayMutex, so capturing continues
 * during the copy.
 */
#include "app/sniffer/packet_ring.h"

#include <new>

RingView RingView::Newest(int rows) const {
  RingView v = *this;
  if (rows >= count) return v;
  if (rows <= 0) {
    v.count = 0;
    return v;
  }
  // With capacity 5, start 3, count 5 and rows 2 this gives (3 + 5 - 2) % 5 = 1: entries 1 and 2,
  // the newest pair.
  v.start = static_cast<int>((static_cast<long>(start) + count - rows) % capacity);
  v.count = rows;
  return v;
}

PacketRing::PacketRing() { SetCapacity(1); }

PacketRing::~PacketRing() {
  std::lock_guard<std::mutex> d(displayMutex);
  std::lock_guard<std::mutex> c(captureMutex);
  FreeAll();
}

void PacketRing::DestroyHeld() {
  // Counting from index 0 is right for a wrapped array too: a full one occupies all its entries,
  // wherever its write index stands.
  SniffedPacket** active = captureArrays[activeCapture];
  for (int i = 0; i < captureCount; ++i) delete active[i];
  for (int i = 0; i < displayCount; ++i) delete display[i];
  captureWrite = captureCount = activeCapture = 0;
  displayCount = displayWrite = 0;
}

void PacketRing::FreeAll() {
  if (display != nullptr) DestroyHeld();
  delete[] captureArrays[0];
  delete[] captureArrays[1];
  delete[] display;
  captureArrays[0] = captureArrays[1] = display = nullptr;
  capacity = 0;
}

bool PacketRing::SetCapacity(int n) {
  if (n < 1) n = 1;
  std::lock_guard<std::mutex> d(displayMutex);
  std::lock_guard<std::mutex> c(captureMutex);
  if (n == capacity) {
    DestroyHeld();
    return true;
  }
  // Allocated before the old arrays go, so that a refused size keeps the
  // ring usable. The entries are written before they are read, so the
  // pages of a large ring are only touched as packets arrive.
  const size_t entries = static_cast<size_t>(n);
  SniffedPacket** a = new (std::nothrow) SniffedPacket*[entries];
  SniffedPacket** b = new (std::nothrow) SniffedPacket*[entries];
  SniffedPacket** shown = new (std::nothrow) SniffedPacket*[entries];
  // Some of the three may have been allocated; delete[] ignores the null ones. The held packets go
  // even on failure, so the ring ends up empty either way.
  if (a == nullptr || b == nullptr || shown == nullptr) {
    delete[] a;
    delete[] b;
    delete[] shown;
    if (display != nullptr) DestroyHeld();
    return false;
  }
  FreeAll();
  captureArrays[0] = a;
  captureArrays[1] = b;
  display = shown;
  capacity = n;
  return true;
}

void PacketRing::Push(SniffedPacket* packet) {
  if (packet == nullptr) return;
  SniffedPacket* dropped = nullptr;
  {
    std::lock_guard<std::mutex> c(captureMutex);
    SniffedPacket** a = captureArrays[activeCapture];
    // In a full array the write index has come round to the oldest packet: with capacity 3, the
    // fourth push replaces the first packet at index 0.
    if (captureCount == capacity) dropped = a[captureWrite];
    a[captureWrite] = packet;
    captureWrite = captureWrite + 1 == capacity ? 0 : captureWrite + 1;
    if (captureCount < capacity) ++captureCount;
  }
  delete dropped;
}

void PacketRing::Clear() {
  std::lock_guard<std::mutex> d(displayMutex);
  std::lock_guard<std::mutex> c(captureMutex);
  DestroyHeld();
}

void PacketRing::AppendToDisplay(SniffedPacket* const* packets, int n) {
  for (int i = 0; i < n; ++i) {
    if (displayCount == capacity) delete display[displayWrite];
    display[displayWrite] = packets[i];
    displayWrite = displayWrite + 1 == capacity ? 0 : displayWrite + 1;
    if (displayCount < capacity) ++displayCount;
  }
}

RingView PacketRing::Collect() {
  std::lock_guard<std::mutex> d(displayMutex);
  int n, w;
  SniffedPacket** src;
  {
    std::lock_guard<std::mutex> c(captureMutex);
    n = captureCount;
    w = captureWrite;
    src = captureArrays[activeCapture];
    // The array about to become active still holds pointers already handed to the display ring.
    // The zero count keeps Push and DestroyHeld from deleting those packets a second time.
    captureWrite = captureCount = 0;
    activeCapture = 1 - activeCapture;
  }
  // The consumer thread now fills the other array; src is ours alone.
  if (n == capacity) {  // wrapped: the oldest packet sits at w
    AppendToDisplay(src + w, capacity - w);
    AppendToDisplay(src, w);
  } else {
    AppendToDisplay(src, w);
  }
  RingView view;
  view.packets = display;
  view.capacity = capacity;
  view.count = displayCount;
  view.start = displayCount < capacity ? 0 : displayWrite;
  return view;
}

int PacketRing::CapturedCount() {
  std::lock_guard<std::mutex> c(captureMutex);
  return captureCount;
}

int PacketRing::DisplayCount() {
  std::lock_guard<std::mutex> d(displayMutex);
  return displayCount;
}
