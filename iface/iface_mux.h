#pragma once
// IfaceMux: the switchboard between the interfaces and everything that
// consumes or sends packets; IfaceClient: a subscriber's endpoint.
//
// Lock order, outermost first (no code takes them the other way round):
//   main window start/stop mutex -> consumer pause gate -> consumer data
//   mutex or command panel mutex -> txLock -> rxLock -> one client's ring mutex.
// - txLock: held by Send while it dispatches a loop-back record, and (before
//   rxLock) by Subscribe, Unsubscribe, the client destructor, AddFilter and
//   RemoveFilter.
// - rxLock: held by a reader while it dispatches one batch (taken by repeated
//   non-blocking tries with a yield, so a stop request is seen), by
//   Subscribe, Unsubscribe, the client destructor, AddFilter and
//   RemoveFilter (after txLock) and by AddRemoveIface (alone). A reader that
//   sees its stop flag dispatches its last batch under the stopper's hold of
//   rxLock, which lasts until the stopper has joined it.
// - a ring mutex: held by Push, Pop, Clear, SetQueueSize and by Subscribe
//   while it prepares the slots, and by a dispatch while it queues all the
//   copies of its batch for that ring; nothing else is taken under it (the
//   semaphore is posted after it is released).
// No lock is held around Iface::Read or Iface::Write. No code waits for a
// consumer thread while it holds txLock or rxLock.
#include <wx/string.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "iface/data_filter.h"
#include "iface/iface.h"
#include "iface/packet_rec.h"
#include "iface/reader_thread.h"
#include "iface/route_table.h"
#include "platform/adaptive_mutex.h"
#include "platform/binary_semaphore.h"

class wxWindow;
class IfaceMux;

enum ClientFlags : int {
  CLIENT_SEND = 1,  // may send
  CLIENT_RX = 2,    // queues received packets (direction 0)
  CLIENT_LOOP = 4,  // queues sent, looped-back packets (direction 1)
};

class IfaceClient {
 public:
  // Unsubscribes (stopping the readers if it was the last client), then
  // frees the ring.
  ~IfaceClient();
  IfaceClient(const IfaceClient&) = delete;
  IfaceClient& operator=(const IfaceClient&) = delete;

  // Ring capacity: the smallest power of two >= n (1 for n <= 1). A changed
  // capacity empties the ring. Does nothing for a client without a ring.
  void SetQueueSize(int n);
  // Empties the ring and gives back its byte buffer beyond kRingBytesKept.
  void Clear();
  // Gives back the byte buffer beyond kRingBytesKept when the ring is empty
  // (the multiplexer calls it when the client is unsubscribed).
  void ReleaseIdleBytes();

  // The bytes of the queued packets live in one buffer per ring, grown on
  // demand from kRingBytesKept up to kRingBytes: however many slots a ring
  // has and however large the packets, a ring never holds more (packets
  // are dropped oldest first to make room), and an emptied ring that is
  // cleared or no longer subscribed shrinks back to kRingBytesKept.
  static constexpr size_t kRingBytes = size_t{32} << 20;
  static constexpr size_t kRingBytesKept = size_t{64} << 10;

  // Queues a copy of `rec` when the client takes its direction; a full ring
  // drops its oldest packet (counted in DroppedCount()). Called by dispatch.
  void Push(const PacketRec* rec);

  // Consumer side: copies the oldest packet into `out` (growing out's own
  // buffer as needed) and returns true. When the ring is empty, sleeps on
  // the ring's semaphore, which the push that fills the empty ring posts,
  // for at most `wait_ms`, and returns false when nothing came.
  // `batch_ms` > 0 lets packets gather: once woken, the consumer sleeps up
  // to `batch_ms` more before it takes the first packet, so that a burst of
  // pushes costs it one wake-up instead of one per packet (a display that
  // is drawn once a frame loses nothing by it). A ring that fills to half
  // its capacity meanwhile, or Wake, ends that wait early.
  bool Pop(PacketRec* out, int wait_ms = 250, int batch_ms = 0);
  // Ends a consumer's pending Pop wait early (a spurious wake-up).
  void Wake();

  // Sends through the interface whose choice name is `ifaceName`: -1 when
  // the name is not in this client's choice list or the client may not send,
  // else the multiplexer's Send result.
  int Send(const uint8_t* data, int len, const wxString& ifaceName);

  int GetChoiceCount() const;
  wxString GetChoiceName(int choice) const;
  wxString GetIfaceDisplayName(int index, int loop) const;
  wxString GetName() const { return name_; }
  int GetFlags() const { return flags_; }
  bool Receives() const { return (flags_ & (CLIENT_RX | CLIENT_LOOP)) != 0; }
  IfaceMux* GetMux() const { return mux_; }

  // Bookkeeping, for tests and diagnostics.
  int GetCapacity() const;
  int GetCount() const;
  // Bytes of the ring's packet buffer.
  size_t HeldBytes() const;
  uint64_t DroppedCount() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  friend class IfaceMux;
  IfaceClient(int flags, IfaceMux* mux, const wxString& name);
  // Queues copies[0..n), in their order, under one hold of the ring mutex
  // (those of a direction the client does not take are left out), then
  // posts the semaphore, after releasing the mutex, when the ring was empty
  // and the consumer sleeps.
  void PushCopies(const QueuedCopy* copies, size_t n);
  // Ring helpers, under mutex_.
  void EmptyRing();
  void ReleaseBytes();
  bool GrowBytes(size_t need);
  void DropOldest(uint64_t* dropped);
  static uint64_t RoundUp(uint64_t n) { return (n + 7) & ~uint64_t{7}; }

  std::unique_ptr<vemo::platform::AdaptiveMutex> mutex_;   // the ring's mutex
  std::unique_ptr<vemo::platform::BinarySemaphore> sem_;  // posted by every push
  int readIdx_ = 0;
  int writeIdx_ = 0;
  int count_ = 0;
  int capacity_ = 1;
  const int flags_;
  // Slots hold the fields; slot k's bytes are at starts_[k] in the byte
  // positions head_/tail_ count (a position p is bytes_[p % byteCap_]):
  // the queued bytes lie in [tail_, head_).
  std::unique_ptr<PacketRec[]> slots_;
  std::unique_ptr<uint64_t[]> starts_;
  std::unique_ptr<uint8_t[]> bytes_;
  size_t byteCap_ = 0;
  uint64_t head_ = 0;
  uint64_t tail_ = 0;
  IfaceMux* const mux_;
  const wxString name_;
  std::atomic<uint64_t> dropped_{0};
  // In the multiplexer's client list: only then does dispatch feed the
  // ring. Written under txLock and rxLock, read by dispatch under either
  // (and by Pop, which gives back the bytes of a drained unsubscribed ring).
  std::atomic<bool> subscribed_{false};
  bool sleeping_ = false;   // the consumer sleeps on sem_ for a packet (under mutex_)
  bool gathering_ = false;  // the consumer lets a batch gather (under mutex_)
  std::atomic<bool> wakeRequest_{false};  // Wake() ends the consumer's wait
};

// The message of a start that failed at interface `ifaceName`: the text
// "interface <name> failed..", then, on a line of its own, the driver's
// reason when it gave one (Iface::GetOpenError).
wxString FailedStartText(const wxString& ifaceName, const wxString& reason);

class IfaceMux {
 public:
  // Receives the text of a failed start ("interface " + name + " failed..").
  using ErrorReporter = std::function<void(const wxString& message)>;

  // `parent`: the window the default error reporter parents its message box to.
  explicit IfaceMux(wxWindow* parent = nullptr);
  // Stops the readers if any still run. Interfaces, filters and clients are
  // not owned.
  ~IfaceMux();
  IfaceMux(const IfaceMux&) = delete;
  IfaceMux& operator=(const IfaceMux&) = delete;

  // Adds (appends) or removes an interface, only while no client is
  // subscribed. 0 on success; -1 while subscribed, when adding a listed
  // interface or removing an unlisted one.
  int AddRemoveIface(Iface* iface, bool add);
  int GetIfaceCount() const { return static_cast<int>(ifaces_.size()); }
  Iface* GetIface(int index) const;

  // A new client of this multiplexer, owned by the caller.
  IfaceClient* NewClient(int flags, const wxString& name);

  // The routing filters in the order they are applied; not owned. The
  // editors change them only while no client is subscribed; both calls take
  // txLock and rxLock, so that a filter whose owner goes while other
  // consumers still run (the sniffer's) leaves no dispatch half-way through it.
  // Dispatch works from a compiled copy of the filters (route_table.h). While
  // no client is subscribed, every dispatch first compares that copy with
  // the filters and recompiles it when any field differs. While clients are
  // subscribed, a filter's fields and sieves must not change (only these two
  // calls change the list then); the copy is compared again after each of
  // these calls and at the first subscription.
  void AddFilter(Filter* f);
  // Removes the first entry that is `f` (the filter is not deleted).
  void RemoveFilter(Filter* f);

  // The first subscription opens every interface in list order and starts
  // one reader per interface; if one fails to open, everything started is
  // undone, the error reporter gets "interface <name> failed.." with the
  // driver's reason on the next line (FailedStartText) and the Open result
  // is returned. 0 otherwise (also for a client already
  // subscribed). Callable from any thread, including a consumer's OnPacket.
  int Subscribe(IfaceClient* client);
  // The last unsubscription stops the readers (aborting pending reads) and
  // closes the interfaces. Unsubscribing a client that is not subscribed
  // does nothing.
  void Unsubscribe(IfaceClient* client);
  bool FindClient(IfaceClient* client, int* index);
  bool IsRunning();

  // Writes one packet to interface `ifaceIndex` (stamped with its current
  // time taken before the write) and, on success, dispatches it with
  // direction 1 to the clients that take loop-back. Returns Write's result;
  // -1 for an index outside the list.
  int Send(const uint8_t* data, int len, int ifaceIndex);

  // Tests every record against every filter, in list order, and queues
  // copies to the subscribed clients the passing filters name (a client
  // that is not subscribed has nobody draining its ring and gets nothing):
  // a reader batch, whose
  // caller holds rxLock. (Send dispatches its loop-back record itself, under
  // txLock.) Each ring that takes copies of the batch is locked once for
  // all of them; each ring gets its copies in record order, and for one
  // record in filter order.
  void Dispatch(PacketRec* records, int count);

  wxString GetIfaceName(int index) const;
  wxString GetChoiceName(int choice, int clientFlags) const;
  wxString GetIfaceDisplayName(int index, int loop, int clientFlags) const;

  // Largest GetMaxPacketSize() of the listed interfaces, at least 1.
  int GetMaxPacketSize() const { return maxPacketSize_.load(std::memory_order_relaxed); }

  // Traffic counters: only ever incremented, never reset. rxOk counts Read
  // calls that returned 0 (calls, not packets); rxBad reads that failed.
  uint64_t GetTxOk() const { return txOk_.load(std::memory_order_relaxed); }
  uint64_t GetTxBad() const { return txBad_.load(std::memory_order_relaxed); }
  uint64_t GetRxOk() const { return rxOk_.load(std::memory_order_relaxed); }
  uint64_t GetRxBad() const { return rxBad_.load(std::memory_order_relaxed); }

  // Where the message of a failed start goes. The default hands it to
  // PostUserError (iface/user_error.h): the program's "Error" box, posted to
  // the GUI thread, once a GUI program has installed it, else standard
  // error. The subscribing thread never blocks on it.
  void SetErrorReporter(ErrorReporter reporter);
  // The message of the last failed start; empty when the last start worked.
  wxString GetLastError();

 private:
  friend class ReaderThread;
  friend class IfaceClient;

  void UpdateMaxPacketSize();
  int StartReaders(wxString* failure);  // both locks held
  void StopReaders();                   // both locks held
  void StopReaderThreads();            // both locks held
  void ReportError(const wxString& message);
  void CountRead(int rc);
  // Packets a driver lost before reading them: bad reads the user sees.
  void CountLost(uint64_t n) { rxBad_.fetch_add(n, std::memory_order_relaxed); }

  // Dispatch with the table and copy list of one dispatching thread.
  void DispatchOn(DispatchPath* path, PacketRec* records, int count);

  wxWindow* parent_;
  std::atomic<uint64_t> txOk_{0}, txBad_{0}, rxOk_{0}, rxBad_{0};
  std::vector<IfaceClient*> clients_;
  std::vector<Iface*> ifaces_;
  ReaderThreadTable readers_;
  std::vector<Filter*> filters_;
  // Each reader thread has a path of its own (readers that see their stop
  // flag dispatch their last batches at the same time); these two serve
  // Dispatch's callers (under rxLock) and loop-back (under txLock).
  DispatchPath rxPath_;
  DispatchPath txPath_;
  std::mutex rxLock_;
  std::mutex txLock_;
  std::atomic<int> maxPacketSize_{1};
  uint64_t filterGeneration_ = 1;  // changed under both locks
  std::mutex errorMutex_;  // guards reporter_ and lastError_ (taken alone)
  ErrorReporter reporter_;
  wxString lastError_;
};
