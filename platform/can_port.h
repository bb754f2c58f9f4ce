#pragma once
// CanPort: one open CAN net behind the handle-based calls of ntcan.h. The
// SocketCAN backend and the user-space bus implement it.
//
// Threads: Read runs on one thread at a time; Write, FlushRx, SetBitrate,
// EnableId and NowUs may run on others at the same time. Abort (from any
// thread) makes a blocked Read return CAN_ERR_ABORTED at once and every
// later Read too.
#include <bitset>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/ntcan.h"

namespace vemo::platform {

// The identifiers a handle receives: a bitmap of the 2048 11-bit ones and
// one switch for all 29-bit ones.
struct CanIdFilter {
  std::bitset<2048> std11;
  bool all29 = false;

  bool Passes(uint32_t id, bool ext) const { return ext ? all29 : (id < 2048 && std11.test(id)); }
};

class CanPort {
 public:
  virtual ~CanPort() = default;

  // CAN_OK when the net runs at `bitrate` (bit/s) afterwards; otherwise an
  // error, with `error` saying why.
  virtual int SetBitrate(uint32_t bitrate, std::string* error) = 0;
  virtual int FlushRx() = 0;
  // Waits up to timeoutMs for the first frame that passes the filter, then
  // fills what is waiting, at most *count.
  virtual int Read(CanRxRecord* records, int32_t* count, int timeoutMs) = 0;
  // Sends *count frames, waiting at most timeoutMs where the path is full.
  virtual int Write(const CanTxRecord* records, int32_t* count, int timeoutMs) = 0;
  virtual void Abort() = 0;
  // Called after the filter changed (under no lock).
  virtual void FilterChanged() {}

  void EnableId(int32_t id) {
    {
      std::lock_guard<std::mutex> lock(filterMutex_);
      if ((id & CAN_ID_29BIT) != 0) filter_.all29 = true;
      else filter_.std11.set(static_cast<size_t>(id));
    }
    FilterChanged();
  }
  CanIdFilter Filter() const {
    std::lock_guard<std::mutex> lock(filterMutex_);
    return filter_;
  }

 protected:
  mutable std::mutex filterMutex_;
  CanIdFilter filter_;
};

// Microseconds of CLOCK_MONOTONIC: the timestamps of every backend.
uint64_t CanNowUs();

}  // namespace vemo::platform
