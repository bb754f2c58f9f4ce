#pragma once
// ReaderThread: reads one open interface and dispatches its batches.
//
// The thread reads without any lock, then takes the multiplexer's rxLock by
// repeated non-blocking tries (yielding in between) and dispatches the whole
// batch under it. It sees its stop flag only while someone else holds
// rxLock: the stopper sets the flag under that lock and aborts the
// interface, so a reader blocked in Read returns, fails to take the lock and
// ends. The batch of that last read is dispatched (and counted) before the
// thread ends, under the stopper's hold of rxLock, which lasts until the
// stopper has joined the thread: a packet that was read is never dropped.
#include <wx/string.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "iface/route_table.h"

class Iface;
class IfaceMux;

class ReaderThread {
 public:
  ReaderThread(Iface* iface, int ifaceIndex, IfaceMux* mux, std::mutex* gate, const wxString& name);
  // Joins the thread if it still runs (after RequestStop and an Abort).
  ~ReaderThread();
  ReaderThread(const ReaderThread&) = delete;
  ReaderThread& operator=(const ReaderThread&) = delete;

  // Starts the thread; false when it cannot be created.
  bool Run();
  // Set under rxLock by the stopper.
  void RequestStop() { stop_.store(1); }
  // Waits for the thread to end.
  void Join();

 private:
  void Entry();

  Iface* const iface_;
  const int ifaceIndex_;
  IfaceMux* const mux_;
  std::mutex* const gate_;  // the multiplexer's rxLock
  std::atomic<int> stop_{0};
  const std::string name_;
  DispatchPath path_;  // this thread's compiled filters
  std::thread thread_;
};

// The multiplexer's owning list of reader threads, in interface order.
class ReaderThreadTable {
 public:
  size_t GetCount() const { return items_.size(); }
  ReaderThread* Item(size_t i) const { return items_[i].get(); }
  void Add(std::unique_ptr<ReaderThread> t) { items_.push_back(std::move(t)); }
  // Destroys the entry at `index` (its thread must have ended); a bad index
  // does nothing.
  void RemoveAt(int index);
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<ReaderThread>> items_;
};
