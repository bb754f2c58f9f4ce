#pragma once
// PcapPort: one packet-capture handle shared by a reader and senders, with
// the waiting done so that a stop never hangs.
//
// libpcap's read time-out does not fire on an idle Linux adapter (the kernel
// retires a capture block only when it holds frames), so a blocking
// pcap_next_ex can wait forever and a Close waiting for it would hang. The
// port therefore puts the capture into non-blocking mode and waits with poll
// on the capture's descriptor and an eventfd wake-up; the mutex is held only
// around the library calls, never around the wait.
//
// Threads: ReadOne runs on the reader thread; Send on any sender thread;
// Close (which first raises the wake-up, so a waiting ReadOne returns at
// once) on the thread that stops acquisition; Open on the owner's thread (a
// reader waiting meanwhile is woken first). Every operation takes the port's
// mutex, so the handle is never used after it was closed. A capture is
// closed only after every reader has left its wait: a descriptor still held
// by a poll would have the kernel's socket release (tens of milliseconds)
// run in the reader when its poll returns, delaying the reader instead of
// the closer. The `take` callback of ReadOne runs under the mutex: a driver
// keeps the state its frames update (time base, last timestamp) consistent
// with the handle that delivered them.
#include <sys/time.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wakeup.h"

typedef struct pcap pcap_t;

namespace vemo::pcapio {

// A capture device as the settings dialogs list it.
struct Device {
  std::string name;         // the library's device name ("eth0")
  std::string description;  // may be empty
};

// The capture devices whose link type is Ethernet, in the library's order.
// Pseudo-devices ("any", netfilter, USB, D-Bus and Bluetooth monitors) are
// left out. On failure the list is empty and `error` (optional) says why.
std::vector<Device> ListEthernetDevices(std::string* error = nullptr);

// How a live capture is opened.
struct LiveOptions {
  int snapLen = 1500;      // bytes kept of each frame
  bool promiscuous = true;
  int timeoutMs = 100;     // kernel hand-over time-out; also the wait of ReadOne
  int bufferBytes = 0;     // kernel capture buffer; 0 = the library's default
};

// Results of PcapPort operations beside 0.
enum PortResult : int {
  PORT_NO_DATA = -3,     // nothing arrived within the time-out, or the wait was cut short by Close
  PORT_ERROR = -1,       // the library reported an error (adapter gone, down...)
  PORT_BUFFER = -2,      // Open: the kernel buffer size was refused
  PORT_CLOSED = -120,    // no capture is open
};

// A ReadOne result as a driver's Read result: 0 with one record filled
// (*count = 1), PORT_NO_DATA (-3) nothing read, PORT_CLOSED (-120) no capture
// open, -1 any other failure.
inline int ToReadResult(int rc, int* count) {
  if (rc == 0) {
    *count = 1;
    return 0;
  }
  return rc == PORT_NO_DATA || rc == PORT_CLOSED ? rc : PORT_ERROR;
}

// A frame handed to ReadOne's callback; `data` is valid only during the call.
struct Frame {
  const uint8_t* data;
  uint32_t capLen;   // bytes captured (at most the snapshot length)
  timeval ts;        // capture time on the library's clock
};

// Frames shorter than this are padded with zero bytes when sent.
constexpr int kMinFrame = 64;

class PcapPort {
 public:
  PcapPort();
  ~PcapPort();  // closes the capture
  PcapPort(const PcapPort&) = delete;
  PcapPort& operator=(const PcapPort&) = delete;

  // Opens a live capture on `device` and applies the capture filter `filter`
  // (empty: every frame). Closes a capture still open first and lowers the
  // wake-up. 0 when open; PORT_ERROR when the device cannot be opened or the
  // filter does not compile or apply; PORT_BUFFER when the buffer size is
  // refused. Nothing stays open after a failure; LastError() says why.
  int OpenLive(const std::string& device, const LiveOptions& options, const std::string& filter);
  // Opens a capture file ("savefile") instead, read frame by frame without
  // waiting; its end reads as PORT_NO_DATA. For replaying recorded traffic.
  int OpenFile(const std::string& path, const std::string& filter);

  // Raises the wake-up (a waiting ReadOne returns) and closes the capture.
  // Harmless when closed.
  void Close();
  bool IsOpen();

  // Waits up to the open time-out for one frame. When one arrives, returns
  // take(frame) with the port's mutex held. Otherwise PORT_NO_DATA (time-out,
  // end of file, Close during the wait), PORT_ERROR (library error) or
  // PORT_CLOSED.
  template <class Take>
  int ReadOne(Take&& take);

  // Sends one frame, padded with zero bytes to kMinFrame bytes when shorter
  // (an empty one, whose `data` may be null, goes out as kMinFrame zero
  // bytes). 0 when the library accepted it; -1 otherwise (also when closed
  // and for a negative length).
  int Send(const uint8_t* data, int len);

  // Frames the kernel dropped for lack of buffer since the capture opened
  // (0 when unknown).
  uint64_t KernelDrops();

  std::string LastError();

 private:
  // Under mutex_: 1 a frame, 0 none yet, PORT_NO_DATA end of file,
  // PORT_ERROR library error, PORT_CLOSED no capture.
  int NextLocked(Frame* frame);
  int ApplyFilterLocked(const std::string& filter, uint32_t netmask);
  int FdLocked();
  void CloseLocked();
  // Waits for the descriptor taken under the mutex; PORT_NO_DATA on time-out
  // or wake-up, PORT_ERROR on a failed wait, 0 when readable.
  int Wait(int fd, int timeoutMs);

  // Waits, with `lock` on mutex_ held, until no reader polls the capture's
  // descriptor any more (the wake-up must be raised first).
  // Takes `lock` (on mutex_) once no reader is inside the port, closes an open
  // capture and clears the wake-up and the error: the start of every open.
  void BeginOpen(std::unique_lock<std::mutex>& lock);
  void WaitForIdle(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable idle_;  // signalled when waiters_ drops to 0
  int waiters_ = 0;               // readers polling the descriptor right now
  pcap_t* pcap_ = nullptr;
  bool file_ = false;
  int timeoutMs_ = 100;
  std::string error_;
  platform::Wakeup wakeup_;
};

template <class Take>
int PcapPort::ReadOne(Take&& take) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (int waited = 0;; ++waited) {
    Frame frame;
    const int rc = NextLocked(&frame);
    if (rc == 1) return take(frame);
    if (rc != 0) return rc;
    // One wait per call: a readable descriptor that still gives no frame
    // (a block of filtered frames) ends the call as "nothing read".
    if (waited > 0) return PORT_NO_DATA;
    const int fd = FdLocked();
    const int timeoutMs = timeoutMs_;
    ++waiters_;
    lock.unlock();
    const int w = Wait(fd, timeoutMs);
    lock.lock();
    if (--waiters_ == 0) idle_.notify_all();
    if (w != 0) return w;
  }
}

}  // namespace vemo::pcapio
