#pragma once
// A CAN adapter programming interface with the calls the CAN driver makes:
// open a net, set its bit rate, enable identifiers, read frames with a
// time-out and adapter timestamps, write frames, close.
//
// Backends, chosen by the device text given to canOpen:
//   ""              SocketCAN on the network device "can<net>"
//   "can0", "vcan1" SocketCAN on that network device (CAN_RAW)
//   "user"          the user-space CAN bus "default", net <net>
//   "user:<bus>"    the user-space CAN bus <bus> (letters, digits, '-', '_',
//                   '.'), net <net>
// The user-space bus connects every endpoint of the same user on this
// machine that opened the same bus name and net, over local sockets in a
// folder only that user can enter; it stands in for a CAN bus where the
// kernel has none (platform/can_userbus.h).
//
// Timestamps of both backends are microseconds of CLOCK_MONOTONIC (the
// timestamp frequency is 1 MHz), the same clock the program's other drivers
// stamp with.
//
// Threads: every call may run on any thread. canReadT may block on one
// thread while canWrite and canIoctl run on others with the same handle;
// canClose from another thread makes a blocked canReadT return at once
// (CAN_ERR_ABORTED) and invalidates the handle for later calls.
#include <cstdint>
#include <string>

namespace vemo::platform {

using CanHandle = intptr_t;  // 0 is never an open handle

enum CanResult : int {
  CAN_OK = 0,
  CAN_ERR_INVALID_HANDLE = 1,
  CAN_ERR_INVALID_PARAMETER = 2,
  CAN_ERR_NO_DEVICE = 3,       // the device or bus cannot be reached
  CAN_ERR_RX_TIMEOUT = 4,      // canReadT: nothing arrived within the time-out
  CAN_ERR_TX_TIMEOUT = 5,      // canWrite: the frame could not be queued in time
  CAN_ERR_ABORTED = 6,         // the handle was closed while the call waited
  CAN_ERR_IO = 7,              // an operating-system call failed
  CAN_ERR_NOT_SUPPORTED = 8,   // unknown ioctl command or bit-rate index
  CAN_ERR_BITRATE = 9,         // canSetBaudrate: the net does not run at that rate
  CAN_ERR_OVERRUN = 10,        // canReadT: frames were lost because the receive queue was full
};

// Identifier bits of the records.
constexpr int32_t CAN_ID_29BIT = 0x20000000;  // the identifier is a 29-bit one
constexpr int32_t CAN_ID_EVENT = 0x40000000;  // the record is an event, not a frame
// Length byte: bits 0..3 the DLC, bit 4 a remote request.
constexpr uint8_t CAN_LEN_RTR = 0x10;

// Ioctl commands.
enum CanIoctl : uint32_t {
  CAN_IOCTL_FLUSH_RX = 1,        // argument unused
  CAN_IOCTL_TIMESTAMP_FREQ = 7,  // uint64 Hz into *arg
  CAN_IOCTL_TIMESTAMP = 8,       // uint64 current timestamp into *arg
};

// The record canReadT fills (24 bytes).
struct CanRxRecord {
  int32_t id;
  uint8_t len;
  uint8_t reserved[3];
  uint8_t data[8];
  uint64_t timestamp;
};
static_assert(sizeof(CanRxRecord) == 24, "receive record layout");

// The record canWrite sends (16 bytes). Bit 4 of `len` sends a remote
// request.
struct CanTxRecord {
  int32_t id;
  uint8_t len;
  uint8_t reserved[3];
  uint8_t data[8];
};
static_assert(sizeof(CanTxRecord) == 16, "send record layout");

// Opens net `net` on `device` (see above). The queue sizes bound the frames
// held for this handle; the time-outs are those of canReadT and canWrite in
// milliseconds. Nothing is received until identifiers are enabled. On
// failure *handle is 0.
int canOpen(int net, uint32_t flags, int32_t txQueueSize, int32_t rxQueueSize, int32_t txTimeoutMs,
            int32_t rxTimeoutMs, CanHandle* handle, const std::string& device = std::string());

// Bit-rate indices 0 (1000 kbit/s), 2 (500), 4 (250), 6 (125), 7 (100),
// 9 (50), 11 (20), 13 (10), 14 (800). Other indices: CAN_ERR_NOT_SUPPORTED.
// CAN_OK only when the net runs at that rate afterwards: on SocketCAN a
// controller that is down is set and brought up, one that is up must run at
// the rate already, a virtual device must be up; otherwise CAN_ERR_BITRATE
// and canLastError() says why.
int canSetBaudrate(CanHandle handle, uint32_t baudIndex);

int canIoctl(CanHandle handle, uint32_t command, void* arg);

// Enables one 11-bit identifier (0..0x7FF), or with CAN_ID_29BIT set every
// 29-bit identifier.
int canIdAdd(CanHandle handle, int32_t id);

// In: *count records available. Waits up to the receive time-out for the
// first frame, then fills what is waiting. Out: *count records filled.
// `overlapped` must be null. After frames were lost to a full receive queue
// (user-space bus), one call reports CAN_ERR_OVERRUN with nothing filled;
// the frames that were queued come with the next calls.
int canReadT(CanHandle handle, CanRxRecord* records, int32_t* count, void* overlapped);

// Sends *count frames; out: *count frames sent. On the user-space bus this
// never waits: a receiver that cannot take a frame loses it (its overrun).
int canWrite(CanHandle handle, const CanTxRecord* records, int32_t* count, void* overlapped);

int canClose(CanHandle handle);

// A readable text of the last failure of canOpen or canSetBaudrate on this
// thread.
std::string canLastError();

// Bit rate in bit/s for a bit-rate index; 0 for an unknown index.
uint32_t CanBitrateOfIndex(uint32_t baudIndex);

}  // namespace vemo::platform
