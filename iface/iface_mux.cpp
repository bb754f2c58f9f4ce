#include "iface/iface_mux.h"

#include "iface/user_error.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

// ---------------------------------------------------------------------------
// IfaceClient

IfaceClient::IfaceClient(int flags, IfaceMux* mux, const wxString& name)
    : flags_(flags), mux_(mux), name_(name) {
  if (Receives()) {
    mutex_ = std::make_unique<vemo::platform::AdaptiveMutex>();
    sem_ = std::make_unique<vemo::platform::BinarySemaphore>();
    slots_ = std::make_unique<PacketRec[]>(1);
    starts_ = std::make_unique<uint64_t[]>(1);
  }
}

IfaceClient::~IfaceClient() {
  mux_->Unsubscribe(this);
}

void IfaceClient::SetQueueSize(int n) {
  if (!Receives()) return;
  int cap = 1;
  while (cap < n && cap < (1 << 30)) cap <<= 1;
  std::lock_guard<vemo::platform::AdaptiveMutex> lock(*mutex_);
  if (cap == capacity_) return;
  // Slots hold a packet's fields only; its bytes go to the ring's byte
  // buffer, which is bounded by kRingBytes whatever the number of slots.
  auto fresh = std::unique_ptr<PacketRec[]>(new (std::nothrow) PacketRec[static_cast<size_t>(cap)]);
  auto starts = std::unique_ptr<uint64_t[]>(new (std::nothrow) uint64_t[static_cast<size_t>(cap)]);
  if (!fresh || !starts) return;  // keep the old ring rather than fail the caller
  slots_ = std::move(fresh);
  starts_ = std::move(starts);
  capacity_ = cap;
  EmptyRing();
  sem_->TryWait();
}

void IfaceClient::Clear() {
  if (!Receives()) return;
  std::lock_guard<vemo::platform::AdaptiveMutex> lock(*mutex_);
  EmptyRing();
  sem_->TryWait();
}

void IfaceClient::EmptyRing() {
  readIdx_ = writeIdx_ = count_ = 0;
  head_ = tail_ = 0;
  ReleaseBytes();
}

void IfaceClient::ReleaseBytes() {
  // An empty ring keeps a small buffer (the common case of short packets
  // never needs more) and gives the rest back.
  if (count_ != 0 || byteCap_ <= kRingBytesKept) return;
  bytes_.reset();
  byteCap_ = 0;
  head_ = tail_ = 0;
}

void IfaceClient::ReleaseIdleBytes() {
  if (!Receives()) return;
  std::lock_guard<vemo::platform::AdaptiveMutex> lock(*mutex_);
  ReleaseBytes();
}

size_t IfaceClient::HeldBytes() const {
  if (!Receives()) return 0;
  std::lock_guard<vemo::platform::AdaptiveMutex> lock(*mutex_);
  return byteCap_;
}

bool IfaceClient::GrowBytes(size_t need) {
  size_t cap = byteCap_ == 0 ? kRingBytesKept : byteCap_;
  while (cap < need + (head_ - tail_) && cap < kRingBytes) cap *= 2;
  if (cap > kRingBytes) cap = kRingBytes;
  if (cap <= byteCap_) return false;
  std::unique_ptr<uint8_t[]> fresh(new (std::nothrow) uint8_t[cap]);
  if (!fresh) return false;
  // The queued packets move to the front of the new buffer, oldest first.
  uint64_t at = 0;
  for (int k = 0, i = readIdx_; k < count_; ++k, i = (i + 1) & (capacity_ - 1)) {
    PacketRec& slot = slots_[static_cast<size_t>(i)];
    const uint64_t bytes = RoundUp(static_cast<uint64_t>(slot.len));
    if (slot.len > 0) std::memcpy(fresh.get() + at, slot.data, static_cast<size_t>(slot.len));
    slot.data = fresh.get() + at;
    starts_[static_cast<size_t>(i)] = at;
    at += bytes;
  }
  bytes_ = std::move(fresh);
  byteCap_ = cap;
  tail_ = 0;
  head_ = at;
  return true;
}

void IfaceClient::Push(const PacketRec* rec) {
  const QueuedCopy copy{rec, rec->tag, rec->flags & PacketRec::FLAG_TRIGGER};
  PushCopies(&copy, 1);
}

void IfaceClient::PushCopies(const QueuedCopy* copies, size_t n) {
  if (!Receives() || n == 0) return;
  const int takes = (flags_ & CLIENT_RX ? 1 : 0) | (flags_ & CLIENT_LOOP ? 2 : 0);  // bit d: direction d
  bool wake = false;
  {
    std::lock_guard<vemo::platform::AdaptiveMutex> lock(*mutex_);
    const int mask = capacity_ - 1;
    uint64_t dropped = 0;
    bool fromEmpty = false;
    for (size_t i = 0; i < n; ++i) {
      const QueuedCopy& c = copies[i];
      if (!(takes & (c.rec->direction == 1 ? 2 : 1))) continue;
      const int len = c.rec->len < 0 ? 0 : c.rec->len;
      const uint64_t bytes = RoundUp(static_cast<uint64_t>(len));
      // An empty ring starts again at its first slot and byte: while the
      // consumer keeps up, packets go through the same few slots and
      // bytes, which stay in the cache (and the rest of the buffer is
      // never touched).
      if (count_ == 0) {
        readIdx_ = writeIdx_ = 0;
        head_ = tail_ = 0;
        fromEmpty = true;
      }
      // A full set of slots drops its oldest packet.
      if (count_ == capacity_) DropOldest(&dropped);
      // Room for the bytes, in one piece (a packet never wraps round the
      // buffer's end): the buffer grows up to kRingBytes, then the oldest
      // packets make room.
      uint64_t at = 0;
      for (;;) {
        at = head_;
        if (byteCap_ > 0 && at % byteCap_ + bytes > byteCap_) at += byteCap_ - at % byteCap_;  // to the start
        if (byteCap_ > 0 && at + bytes - tail_ <= byteCap_) break;
        if (GrowBytes(bytes)) continue;
        if (count_ == 0) break;
        DropOldest(&dropped);
      }
      if (byteCap_ == 0 || at + bytes - tail_ > byteCap_) {
        ++dropped;  // no memory for even this one packet
        continue;
      }
      PacketRec& slot = slots_[static_cast<size_t>(writeIdx_)];
      slot.data = bytes_.get() + at % byteCap_;
      slot.capacity = PacketRec::BORROWED;
      if (len > 0) PacketRec::CopyBytes(slot.data, c.rec->data, static_cast<size_t>(len));
      slot.len = len;
      slot.timestamp = c.rec->timestamp;
      slot.direction = c.rec->direction;
      slot.ifaceIndex = c.rec->ifaceIndex;
      slot.tag = c.tag;
      slot.flags = c.trigger;
      slot.dest = this;
      starts_[static_cast<size_t>(writeIdx_)] = at;
      if (count_ == 0) tail_ = at;
      head_ = at + bytes;
      writeIdx_ = (writeIdx_ + 1) & mask;
      ++count_;
    }
    if (dropped > 0) dropped_.fetch_add(dropped, std::memory_order_relaxed);
    // The consumer sleeps only on an empty ring, so only a batch that
    // filled an empty ring needs to wake it, and only when it said it sleeps;
    // a consumer that lets a batch gather is woken once the ring is half full.
    wake = (fromEmpty && sleeping_) || (gathering_ && (count_ >= capacity_ / 2 || head_ - tail_ >= kRingBytes / 2));
    if (wake) {
      sleeping_ = false;
      gathering_ = false;
    }
  }
  if (wake) sem_->Post();
}

void IfaceClient::DropOldest(uint64_t* dropped) {
  readIdx_ = (readIdx_ + 1) & (capacity_ - 1);
  --count_;
  ++*dropped;
  tail_ = count_ > 0 ? starts_[static_cast<size_t>(readIdx_)] : head_;
}

bool IfaceClient::Pop(PacketRec* out, int wait_ms, int batch_ms) {
  if (!Receives()) return false;
  bool woken = false;
  for (;;) {
    {
      std::lock_guard<vemo::platform::AdaptiveMutex> lock(*mutex_);
      sleeping_ = false;
      gathering_ = false;
      while (count_ > 0) {
        const PacketRec& slot = slots_[static_cast<size_t>(readIdx_)];
        const bool copied = out->CopyFrom(slot);
        --count_;
        readIdx_ = (readIdx_ + 1) & (capacity_ - 1);
        tail_ = count_ > 0 ? starts_[static_cast<size_t>(readIdx_)] : head_;
        // A ring that nobody feeds any more gives back its bytes once empty.
        if (count_ == 0 && !subscribed_.load(std::memory_order_relaxed)) ReleaseBytes();
        if (copied) return true;
        dropped_.fetch_add(1, std::memory_order_relaxed);  // consumer buffer could not grow
      }
      if (woken || wait_ms <= 0) return false;  // woken, and found nothing
      // Pushes post the semaphore only to a consumer that said it sleeps,
      // under this mutex: a push either finds the flag or is found here.
      sleeping_ = true;
    }
    if (!sem_->WaitFor(wait_ms)) return false;
    if (wakeRequest_.exchange(false)) return false;
    woken = true;
    if (batch_ms <= 0) continue;
    bool gather;
    {
      std::lock_guard<vemo::platform::AdaptiveMutex> lock(*mutex_);
      sleeping_ = false;
      gathering_ = gather = count_ < capacity_ / 2 && head_ - tail_ < kRingBytes / 2;
    }
    // Ends early when the ring reaches half its capacity, or on Wake; a ring
    // that filled to half before the gathering began is taken at once (no
    // push would post for it).
    if (gather) sem_->WaitFor(batch_ms);
    if (wakeRequest_.exchange(false)) return false;
  }
}

void IfaceClient::Wake() {
  if (!Receives()) return;
  wakeRequest_.store(true);
  sem_->Post();
}

int IfaceClient::Send(const uint8_t* data, int len, const wxString& ifaceName) {
  const int n = GetChoiceCount();
  int choice = -1;
  for (int k = 0; k < n; ++k) {
    if (GetChoiceName(k) == ifaceName) {
      choice = k;
      break;
    }
  }
  if (choice < 0 || !(flags_ & CLIENT_SEND)) return -1;
  const bool twoPerIface = (flags_ & CLIENT_LOOP) && (flags_ & (CLIENT_SEND | CLIENT_RX));
  const int index = twoPerIface ? choice / 2 : choice;
  return mux_->Send(data, len, index);
}

int IfaceClient::GetChoiceCount() const {
  const int ifaces = mux_->GetIfaceCount();
  const bool both = (flags_ & CLIENT_LOOP) && (flags_ & (CLIENT_SEND | CLIENT_RX));
  return both ? ifaces * 2 : ifaces;
}

wxString IfaceClient::GetChoiceName(int choice) const { return mux_->GetChoiceName(choice, flags_); }

wxString IfaceClient::GetIfaceDisplayName(int index, int loop) const {
  return mux_->GetIfaceDisplayName(index, loop, flags_);
}

int IfaceClient::GetCapacity() const {
  if (!Receives()) return capacity_;
  std::lock_guard<vemo::platform::AdaptiveMutex> lock(*mutex_);
  return capacity_;
}

int IfaceClient::GetCount() const {
  if (!Receives()) return 0;
  std::lock_guard<vemo::platform::AdaptiveMutex> lock(*mutex_);
  return count_;
}

// ---------------------------------------------------------------------------
// IfaceMux

wxString FailedStartText(const wxString& ifaceName, const wxString& reason) {
  wxString text = "interface " + ifaceName + " failed..";
  if (!reason.empty()) text += "\n" + reason;
  return text;
}

IfaceMux::IfaceMux(wxWindow* parent) : parent_(parent) {}

IfaceMux::~IfaceMux() {
  std::lock_guard<std::mutex> tx(txLock_);
  std::lock_guard<std::mutex> rx(rxLock_);
  if (readers_.GetCount() > 0) StopReaders();
  for (IfaceClient* c : clients_) c->subscribed_.store(false);
  clients_.clear();
}

int IfaceMux::AddRemoveIface(Iface* iface, bool add) {
  std::lock_guard<std::mutex> rx(rxLock_);
  if (!clients_.empty() || iface == nullptr) return -1;
  auto it = std::find(ifaces_.begin(), ifaces_.end(), iface);
  if (add) {
    if (it != ifaces_.end()) return -1;
    ifaces_.push_back(iface);
  } else {
    if (it == ifaces_.end()) return -1;
    ifaces_.erase(it);
  }
  UpdateMaxPacketSize();
  return 0;
}

Iface* IfaceMux::GetIface(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= ifaces_.size()) return nullptr;
  return ifaces_[static_cast<size_t>(index)];
}

void IfaceMux::UpdateMaxPacketSize() {
  int m = 1;
  for (Iface* i : ifaces_) m = std::max(m, i->GetMaxPacketSize());
  maxPacketSize_.store(m, std::memory_order_relaxed);
}

IfaceClient* IfaceMux::NewClient(int flags, const wxString& name) { return new IfaceClient(flags, this, name); }

void IfaceMux::AddFilter(Filter* f) {
  std::lock_guard<std::mutex> tx(txLock_);
  std::lock_guard<std::mutex> rx(rxLock_);
  filters_.push_back(f);
  ++filterGeneration_;
}

void IfaceMux::RemoveFilter(Filter* f) {
  std::lock_guard<std::mutex> tx(txLock_);
  std::lock_guard<std::mutex> rx(rxLock_);
  auto it = std::find(filters_.begin(), filters_.end(), f);
  if (it != filters_.end()) filters_.erase(it);
  ++filterGeneration_;
}

int IfaceMux::Subscribe(IfaceClient* client) {
  int rc = 0;
  bool started = false;
  wxString failure;
  {
    std::lock_guard<std::mutex> tx(txLock_);
    std::lock_guard<std::mutex> rx(rxLock_);
    if (std::find(clients_.begin(), clients_.end(), client) == clients_.end()) {
      clients_.push_back(client);
      client->subscribed_.store(true);
      if (clients_.size() == 1) {
        ++filterGeneration_;  // filters may have changed while stopped
        rc = StartReaders(&failure);
        if (rc != 0) {
          clients_.clear();
          client->subscribed_.store(false);
        }
        started = true;
      }
    }
  }
  // The message is handed on after both locks are released: the reporter
  // may need the GUI thread, which may be waiting for one of them.
  if (rc != 0) ReportError(failure);
  else if (started) {
    std::lock_guard<std::mutex> lock(errorMutex_);
    lastError_.clear();
  }
  return rc;
}

void IfaceMux::Unsubscribe(IfaceClient* client) {
  std::lock_guard<std::mutex> tx(txLock_);
  std::lock_guard<std::mutex> rx(rxLock_);
  auto it = std::find(clients_.begin(), clients_.end(), client);
  if (it == clients_.end()) return;
  clients_.erase(it);
  if (clients_.empty()) StopReaders();
  // After the readers' last batches (dispatched under this hold when they
  // stop): from here on the ring is no longer fed, and once empty it gives
  // back its bytes.
  client->subscribed_.store(false);
  client->ReleaseIdleBytes();
}

bool IfaceMux::FindClient(IfaceClient* client, int* index) {
  std::lock_guard<std::mutex> tx(txLock_);
  auto it = std::find(clients_.begin(), clients_.end(), client);
  if (it == clients_.end()) return false;
  if (index) *index = static_cast<int>(it - clients_.begin());
  return true;
}

bool IfaceMux::IsRunning() {
  std::lock_guard<std::mutex> tx(txLock_);
  return !clients_.empty();
}

int IfaceMux::StartReaders(wxString* failure) {
  for (size_t i = 0; i < ifaces_.size(); ++i) {
    Iface* iface = ifaces_[i];
    int rc = iface->Open();
    // The driver's reason, taken before anything else is closed.
    wxString why;
    if (rc == 0) {
      auto reader = std::make_unique<ReaderThread>(iface, static_cast<int>(i), this, &rxLock_, iface->name);
      if (reader->Run()) {
        readers_.Add(std::move(reader));
        continue;
      }
      iface->Close();  // no thread to read it: undo this open as well
      rc = -1;
      why = "no reader thread could be started";
    } else {
      why = iface->GetOpenError();
    }
    // Undo this start: stop what runs, close what opened, newest first.
    StopReaderThreads();
    for (size_t k = i; k-- > 0;) ifaces_[k]->Close();
    *failure = FailedStartText(iface->name, why);
    return rc;
  }
  return 0;
}

void IfaceMux::StopReaderThreads() {
  const size_t count = readers_.GetCount();
  // Reader i reads interface i: a start that failed at interface k has
  // readers for 0..k-1 only, and only those are aborted.
  for (size_t i = 0; i < count; ++i) readers_.Item(i)->RequestStop();
  for (size_t i = 0; i < count && i < ifaces_.size(); ++i) ifaces_[i]->Abort();
  for (size_t i = 0; i < count; ++i) readers_.Item(i)->Join();
  readers_.Clear();
}

void IfaceMux::StopReaders() {
  StopReaderThreads();
  for (Iface* iface : ifaces_) iface->Close();
}

void IfaceMux::Dispatch(PacketRec* records, int count) { DispatchOn(&rxPath_, records, count); }

void IfaceMux::DispatchOn(DispatchPath* path, PacketRec* records, int count) {
  if (count <= 0) return;
  // The filters change only while no client is subscribed (the editors
  // change them only while acquisition is stopped), or through AddFilter and
  // RemoveFilter, which count a new generation. While stopped, every
  // dispatch compares the table with the filters; while running, only a new
  // generation does.
  const bool running = !clients_.empty();
  if (!running || path->generation != filterGeneration_) {
    if (!path->table.Matches(filters_)) path->table.Build(filters_);
    path->generation = running ? filterGeneration_ : 0;
  }
  // Copies wait in a bounded list: a batch that many filters pass is routed
  // and queued in parts.
  constexpr size_t kCopiesAtOnce = 4096;
  const std::vector<IfaceClient*>& dests = path->table.Destinations();
  const size_t room = kCopiesAtOnce + path->table.MaxCopiesPerRecord();
  if (path->lists.size() != dests.size() || (!dests.empty() && path->lists[0].size() < room)) {
    path->lists.assign(dests.size(), std::vector<QueuedCopy>(room));
    path->listData.clear();
    for (auto& l : path->lists) path->listData.push_back(l.data());
    path->counts.assign(dests.size(), 0);
  }
  for (int done = 0; done < count;) {
    std::fill(path->counts.begin(), path->counts.end(), 0);
    done += path->table.Route(records + done, count - done, path->listData.data(), path->counts.data(), kCopiesAtOnce);
    for (size_t d = 0; d < dests.size(); ++d) {
      // A client that is not subscribed has no consumer draining its ring:
      // it gets nothing (no memory held, no loss counted for it).
      if (dests[d]->subscribed_.load(std::memory_order_relaxed)) dests[d]->PushCopies(path->listData[d], path->counts[d]);
    }
  }
}

void IfaceMux::CountRead(int rc) {
  if (rc == IFACE_OK) rxOk_.fetch_add(1, std::memory_order_relaxed);
  else if (rc != IFACE_NO_DATA) rxBad_.fetch_add(1, std::memory_order_relaxed);
}

int IfaceMux::Send(const uint8_t* data, int len, int ifaceIndex) {
  Iface* iface = GetIface(ifaceIndex);
  if (iface == nullptr) return -1;
  const uint64_t ts = iface->GetTimestamp();
  const int rc = iface->Write(data, len);
  if (rc != 0) {
    txBad_.fetch_add(1, std::memory_order_relaxed);
    return rc;
  }
  txOk_.fetch_add(1, std::memory_order_relaxed);
  PacketRec loop;
  loop.Borrow(data, len);
  loop.timestamp = ts;
  loop.direction = 1;
  loop.ifaceIndex = ifaceIndex;
  std::lock_guard<std::mutex> tx(txLock_);
  DispatchOn(&txPath_, &loop, 1);
  return 0;
}

wxString IfaceMux::GetIfaceName(int index) const {
  Iface* iface = GetIface(index);
  return iface ? iface->name : wxString();
}

wxString IfaceMux::GetChoiceName(int choice, int clientFlags) const {
  const bool both = (clientFlags & CLIENT_LOOP) && (clientFlags & (CLIENT_SEND | CLIENT_RX));
  if (both) return GetIfaceDisplayName(choice / 2, choice & 1, clientFlags);
  return GetIfaceDisplayName(choice, (clientFlags & CLIENT_LOOP) ? 1 : 0, clientFlags);
}

wxString IfaceMux::GetIfaceDisplayName(int index, int loop, int clientFlags) const {
  if (loop == 1 && !(clientFlags & CLIENT_LOOP)) return "ERR_NOLOOP";
  if (loop == 0 && !(clientFlags & (CLIENT_SEND | CLIENT_RX))) return "ERR_NODIRECT";
  const bool both = (clientFlags & CLIENT_LOOP) && (clientFlags & (CLIENT_SEND | CLIENT_RX));
  if (loop == 1 && both) return "Lo: " + GetIfaceName(index);
  return GetIfaceName(index);
}

void IfaceMux::SetErrorReporter(ErrorReporter reporter) {
  std::lock_guard<std::mutex> lock(errorMutex_);
  reporter_ = std::move(reporter);
}

wxString IfaceMux::GetLastError() {
  std::lock_guard<std::mutex> lock(errorMutex_);
  return lastError_;
}

void IfaceMux::ReportError(const wxString& message) {
  ErrorReporter reporter;
  {
    std::lock_guard<std::mutex> lock(errorMutex_);
    lastError_ = message;
    reporter = reporter_;
  }
  if (reporter) {
    reporter(message);
    return;
  }
  PostUserError(message, parent_);
}
