/*
 * Maps plain integer handles to open CAN ports and forwards every call to the backend behind the
 * handle. canOpen picks the backend from the device text, opens the port with its two time-outs
 * stored beside it, and registers the pair in a process-wide table. The other handle calls look
 * the net up first and hold a shared reference until they return, so a close on another thread
 * cannot free a port in use. The table's mutex covers the lookup alone, so a read that waits never
 * holds up calls on other handles.
 */
#include "platform/ntcan.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/can_port.h"
#include "platform/can_socketcan.h"
#include "platform/can_userbus.h"
#include "platform/clock.h"

namespace vemo::platform {

namespace {

struct OpenNet {
  std::unique_ptr<CanPort> port;
  int rxTimeoutMs;
  int txTimeoutMs;
};

// Handles are never reused within a process, so a stale handle held by a
// racing caller finds nothing instead of another net.
class HandleTable {
 public:
  CanHandle Add(std::shared_ptr<OpenNet> net) {
    std::lock_guard<std::mutex> lock(mutex_);
    const CanHandle h = next_++;
    nets_.emplace(h, std::move(net));
    return h;
  }
  std::shared_ptr<OpenNet> Find(CanHandle h) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = nets_.find(h);
    return it == nets_.end() ? nullptr : it->second;
  }
  // Moves the reference out under the lock, so the net is destroyed in the caller and never while
  // the table is locked. Of two racing closes one gets the net and the other gets null.
  std::shared_ptr<OpenNet> Remove(CanHandle h) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = nets_.find(h);
    if (it == nets_.end()) return nullptr;
    std::shared_ptr<OpenNet> net = std::move(it->second);
    nets_.erase(it);
    return net;
  }

 private:
  std::mutex mutex_;
  CanHandle next_ = 1;
  std::unordered_map<CanHandle, std::shared_ptr<OpenNet>> nets_;
};

// Deliberately never deleted: threads still running while the process exits can go on using the
// table, which a static object with a destructor would not allow.
HandleTable& Handles() {
  static HandleTable* table = new HandleTable;  // lives as long as the process
  return *table;
}

// One text per thread, so a failure elsewhere cannot overwrite it; it must be read on the thread
// whose call failed.
thread_local std::string lastError;

struct BaudEntry {
  uint32_t index;
  uint32_t bitrate;
};
// The indices have gaps, so the table is searched by index and not subscripted. No entry may have
// rate 0, which CanBitrateOfIndex returns for an unknown index.
constexpr BaudEntry kBaudTable[] = {
    {0, 1000000}, {2, 500000}, {4, 250000}, {6, 125000}, {7, 100000},
    {9, 50000},   {11, 20000}, {13, 10000}, {14, 800000},
};

}  // namespace

uint64_t CanNowUs() { return PerfMicroseconds(); }

uint32_t CanBitrateOfIndex(uint32_t baudIndex) {
  for (const BaudEntry& e : kBaudTable)
    if (e.index == baudIndex) return e.bitrate;
  return 0;
}

std::string canLastError() { return lastError; }

int canOpen(int net, uint32_t flags, int32_t txQueueSize, int32_t rxQueueSize, int32_t txTimeoutMs,
            int32_t rxTimeoutMs, CanHandle* handle, const std::string& device) {
  (void)flags;
  (void)txQueueSize;  // a sent frame goes to the kernel at once
  if (handle == nullptr) return CAN_ERR_INVALID_PARAMETER;
  *handle = 0;
  lastError.clear();
  if (net < 0 || rxQueueSize <= 0 || txTimeoutMs < 0 || rxTimeoutMs < 0) {
    lastError = "invalid argument";
    return CAN_ERR_INVALID_PARAMETER;
  }
  auto open = std::make_shared<OpenNet>();
  open->rxTimeoutMs = rxTimeoutMs;
  open->txTimeoutMs = txTimeoutMs;
  int rc;
  if (device == "user") {
    rc = UserBusPort::Open("default", net, rxQueueSize, &open->port, &lastError);
  } else if (device.compare(0, 5, "user:") == 0) {
    rc = UserBusPort::Open(device.substr(5), net, rxQueueSize, &open->port, &lastError);
  } else {
    rc = SocketCanPort::Open(device.empty() ? "can" + std::to_string(net) : device, rxQueueSize, &open->port,
                             &lastError);
  }
  // A failed open never reaches the table: `open` is released on return and *handle keeps the 0
  // set at the start.
  if (rc != CAN_OK) return rc;
  *handle = Handles().Add(std::move(open));
  return CAN_OK;
}

int canSetBaudrate(CanHandle handle, uint32_t baudIndex) {
  auto net = Handles().Find(handle);
  if (!net) return CAN_ERR_INVALID_HANDLE;
  // Only the low 16 bits select the rate, so 0x10002 is looked up as index 2 and gives 500000.
  const uint32_t bitrate = CanBitrateOfIndex(baudIndex & 0xFFFF);
  if (bitrate == 0) return CAN_ERR_NOT_SUPPORTED;
  lastError.clear();
  return net->port->SetBitrate(bitrate, &lastError);
}

int canIoctl(CanHandle handle, uint32_t command, void* arg) {
  auto net = Handles().Find(handle);
  if (!net) return CAN_ERR_INVALID_HANDLE;
  switch (command) {
    case CAN_IOCTL_FLUSH_RX:
      return net->port->FlushRx();
    // The frequency must match the unit of CanNowUs, which the next command returns: 1000000 ticks
    // a second for microseconds.
    case CAN_IOCTL_TIMESTAMP_FREQ:
      if (arg == nullptr) return CAN_ERR_INVALID_PARAMETER;
      *static_cast<uint64_t*>(arg) = 1000000;
      return CAN_OK;
    case CAN_IOCTL_TIMESTAMP:
      if (arg == nullptr) return CAN_ERR_INVALID_PARAMETER;
      *static_cast<uint64_t*>(arg) = CanNowUs();
      return CAN_OK;
    default:
      return CAN_ERR_NOT_SUPPORTED;
  }
}

int canIdAdd(CanHandle handle, int32_t id) {
  auto net = Handles().Find(handle);
  if (!net) return CAN_ERR_INVALID_HANDLE;
  const uint32_t u = static_cast<uint32_t>(id);
  // With the 29-bit flag set, just bits 30 and 31 must be clear; without it the value must fit 11
  // bits. So 0x7FF and 0x20000000 pass, while 0x800 fails, and so does -1, which has all three top
  // bits set.
  if ((u & CAN_ID_29BIT) != 0 ? (u & 0xC0000000u) != 0 : u > 0x7FF) return CAN_ERR_INVALID_PARAMETER;
  net->port->EnableId(id);
  return CAN_OK;
}

int canReadT(CanHandle handle, CanRxRecord* records, int32_t* count, void* overlapped) {
  if (records == nullptr || count == nullptr || overlapped != nullptr) return CAN_ERR_INVALID_PARAMETER;
  // The reference keeps the net alive while this call waits, also when
  // another thread closes the handle meanwhile.
  auto net = Handles().Find(handle);
  if (!net) return CAN_ERR_INVALID_HANDLE;
  return net->port->Read(records, count, net->rxTimeoutMs);
}

int canWrite(CanHandle handle, const CanTxRecord* records, int32_t* count, void* overlapped) {
  if (records == nullptr || count == nullptr || overlapped != nullptr) return CAN_ERR_INVALID_PARAMETER;
  auto net = Handles().Find(handle);
  if (!net) return CAN_ERR_INVALID_HANDLE;
  return net->port->Write(records, count, net->txTimeoutMs);
}

int canClose(CanHandle handle) {
  auto net = Handles().Remove(handle);
  if (!net) return CAN_ERR_INVALID_HANDLE;
  // The handle has already left the table, so no new call can find this port while the calls in
  // progress are being aborted.
  net->port->Abort();  // a reader still waiting returns now; the last reference frees the net
  return CAN_OK;
}

}  // namespace vemo::platform
