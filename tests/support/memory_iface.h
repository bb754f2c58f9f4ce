#pragma once
// MemoryIface: an in-memory driver that tests feed with packets. Read blocks
// until a packet is queued, Abort is called or readTimeoutMs pass (then -3), like a
// device driver with a receive time-out. Open and Write results can be set.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "iface/iface.h"

namespace vemotest {

class MemoryIface : public Iface {
 public:
  explicit MemoryIface(const wxString& ifaceName = "M", int maxPacket = 64, int perRead = 1);

  // Queues one packet for Read.
  void Inject(const std::vector<uint8_t>& bytes, uint64_t timestamp = 0);
  // Packets queued and not read yet.
  size_t Queued();
  // Makes every Read fail with `rc` (0 restores normal reads).
  void FailReads(int rc) { failRc = rc; }

  int Read(PacketRec* recs, int* count) override;
  int Write(const uint8_t* data, int len) override;
  void SetConfig(const wxString& config) override { configText = config; }
  int Configure(wxWindow*) override { return 0; }
  int Open() override;
  void Close() override;
  void Abort() override;
  wxString GetConfig() override { return configText; }
  wxString GetDriverName() override { return "memory"; }
  uint64_t GetTimestamp() override { return timestampNow; }
  int GetMaxPacketSize() override { return maxPacket; }
  int GetMaxPacketsPerRead() override { return perRead; }
  uint64_t GetTimestampUnit() override { return 1; }

  std::atomic<int> readTimeoutMs{100};
  std::atomic<int> openResult{0};
  std::atomic<int> writeResult{0};
  std::atomic<int> failRc{0};
  // What a Read cut short by Abort returns (a driver whose Abort closes the
  // device reports the closed device).
  std::atomic<int> abortedReadRc{IFACE_NO_DATA};
  std::atomic<uint64_t> timestampNow{0};
  std::atomic<int> opens{0}, closes{0}, aborts{0}, reads{0};
  std::atomic<bool> open{false};
  wxString configText;
  const int maxPacket;
  const int perRead;

  std::vector<std::vector<uint8_t>> Written();

 private:
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::pair<std::vector<uint8_t>, uint64_t>> queue;
  std::vector<std::vector<uint8_t>> written;
  bool aborted = false;
};

}  // namespace vemotest
