#pragma once
// ReaderThread: reads one open interface and dispatches its batches.
//
// The thread reads without any lock, then takes the multiplexer's rxLock by
// repeated non-blocking tries (yielding in between) and dispatches the whole
// batch under it. It sees its stop flag only while someone else holds
// rxLock: the stopper sets the flag under that lock and aborts the
// interface, so a reader blocked in Read returns, fails to take the lock and
// ends. The batch of that last read is dropped.
#include <wx/string.h>
#include <wx/thread.h>

#include <atomic>
#include <memory>
#include <vector>

class Iface;
class IfaceMux;

class ReaderThread : public wxThread {
 public:
  ReaderThread(Iface* iface, int ifaceIndex, IfaceMux* mux, wxMutex* gate, const wxString& name);

  // Set under rxLock by the stopper; read by the thread when it cannot take
  // rxLock.
  void RequestStop() { stop_.store(1); }

 protected:
  ExitCode Entry() override;

 private:
  Iface* const iface_;
  const int ifaceIndex_;
  IfaceMux* const mux_;
  wxMutex* const gate_;  // the multiplexer's rxLock
  std::atomic<int> stop_{0};
  const std::string name_;
};

// The multiplexer's owning list of reader threads, in interface order.
class ReaderThreadTable {
 public:
  size_t GetCount() const { return items_.size(); }
  ReaderThread* Item(size_t i) const { return items_[i].get(); }
  void Add(std::unique_ptr<ReaderThread> t) { items_.push_back(std::move(t)); }
  // Destroys the entry at `index` (the thread must have ended); a bad index
  // does nothing.
  void RemoveAt(int index);
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<ReaderThread>> items_;
};
