#pragma once
// IPv4 UDP endpoint on BSD sockets.
//
// Thread contract: Receive() runs on one reader thread; SendTo() may run on any
// other thread at the same time; Abort() may be called from any thread and
// makes a blocked Receive() return at once. Close() must only be called once
// the reader has left Receive() (the multiplexer joins its reader first);
// SendTo() and Close() are serialised internally so a concurrent send never
// touches a descriptor number that was closed and reused.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/wakeup.h"

struct msghdr;

namespace vemo::platform {

// Reads a dotted IPv4 address "a.b.c.d", each part a decimal number 0 to 255.
// Leading zeros are decimal ("010" is 10, never octal). Surrounding blanks are
// not accepted. On success stores the address in network byte order.
bool ParseIPv4(const std::string& text, uint32_t* addr_net);

class UdpSocket {
 public:
  enum RecvResult : int { kTimedOut = -1, kAborted = -2, kFailed = -3 };

  UdpSocket() = default;
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Creates the socket, binds it to ip:port, asks for a receive buffer of
  // `rcvbuf_bytes` (the kernel may grant less: not an error) and a receive
  // time-out of `rcv_timeout_ms`. Returns 0, or -1 with nothing left open;
  // LastError() then names the failing call.
  int Open(const std::string& ip, uint16_t port, int rcvbuf_bytes, int rcv_timeout_ms);
  bool IsOpen() const { return fd_ >= 0; }
  // The address and port given to the last successful Open.
  const std::string& bound_ip() const { return bound_ip_; }
  uint16_t bound_port() const { return bound_port_; }
  // The port the kernel actually bound (differs from bound_port() for port 0).
  uint16_t LocalPort() const;

  // Waits up to the receive time-out for one datagram and copies at most
  // `cap` bytes of it into `buf`. Returns its length (0 for an empty
  // datagram), or kTimedOut, kAborted (Abort() was called) or kFailed.
  int Receive(uint8_t* buf, int cap);

  // Waits up to the receive time-out for datagrams and takes, with one
  // system call, up to `n` (at most kMaxBatch) of those waiting: datagram i
  // goes into bufs[i] (at most caps[i] bytes; the rest of a longer one is
  // cut off) and its length into lens[i]. Returns how many (at least 1), or
  // kTimedOut, kAborted or kFailed as Receive does. With `arrived_ns`, the
  // time each datagram arrived at the socket goes to arrived_ns[i], in
  // nanoseconds of the monotonic clock (PerfCounter's), from the kernel's
  // receive time stamp; the time of the call where the kernel gave none.
  static constexpr int kMaxBatch = 64;
  int ReceiveBatch(uint8_t* const* bufs, const int* caps, int* lens, int n, uint64_t* arrived_ns = nullptr);

  // Datagrams the kernel threw away because the socket's receive buffer
  // was full, since the last call (or Open), as far as the datagrams taken
  // by ReceiveBatch so far tell: the kernel hands its count over with each
  // datagram it queues. Reader thread only.
  uint64_t TakeKernelDrops() {
    const uint64_t n = kernel_drops_;
    kernel_drops_ = 0;
    return n;
  }

  // Sends one datagram to ip:port. Returns 0, or -1 when there is no socket,
  // the address does not parse or the kernel refuses the send.
  int SendTo(const std::string& ip, uint16_t port, const uint8_t* data, int len);

  // Wakes a blocked Receive; later receives return kAborted until Open() or
  // ClearAbort().
  void Abort() {
    aborted_.store(true);
    wakeup_.Signal();
  }
  void ClearAbort() {
    aborted_.store(false);
    wakeup_.Reset();
  }

  // Closes the socket; harmless when none is open.
  void Close();

  const std::string& LastError() const { return last_error_; }

 private:
  int Fail(const char* what);
  // Takes the kernel's drop count carried by a received datagram's
  // ancillary data (a 32-bit counter that wraps).
  void NoteDropCounter(const msghdr& msg);
  template <typename Take>
  int TakeOrWait(Take take);

  int fd_ = -1;
  int timeout_ms_ = 1000;
  std::string bound_ip_;
  uint16_t bound_port_ = 0;
  std::string last_error_;
  // The kernel's drop counter as the last datagram carried it, and the
  // drops it told of that TakeKernelDrops has not handed out yet.
  uint32_t drop_counter_ = 0;
  uint64_t kernel_drops_ = 0;
  std::mutex send_mutex_;
  std::atomic<bool> aborted_{false};
  Wakeup wakeup_;
};

}  // namespace vemo::platform
