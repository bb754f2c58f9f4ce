#pragma once
// EthernetEt2000Iface ("Ethernet PCAP + ETHERCAT timestamp"): captures
// Ethernet frames like EthernetIface but keeps only frames that end in the
// 16-byte trailer an EtherCAT probe appends, and stamps each with the probe's
// time:
//   offset n-16: 01 01 05 10 00 00   (n = captured length)
//   offset n-10: two bytes, not examined
//   offset n-8:  probe time in ticks, unsigned 64-bit little-endian
// timestamp = ticks / divisor (ticks per microsecond: 1000 for the ET2000
// probe, 73 for the KRV unit, or a custom value >= 1). Frames without the
// trailer (ordinary traffic on the port) are left out: Read reports nothing
// read (IFACE_NO_DATA), and UnstampedDrops() counts them. Frames whose
// timestamp runs backwards, a fault of the probe, are dropped and counted
// (BackwardDrops()); Read reports each as IFACE_DROPPED, which the
// multiplexer counts as a bad read. The packet is the whole captured frame,
// trailer included.
//
// Config text: "Device <name> ,<capture filter> ,<divisor>". The divisor is
// the number after the last comma, so a filter may contain commas.
//
// Threads: Read on the reader thread, Write on any sender thread, Abort and
// Close from the stopping thread (a waiting Read returns at once). The
// capture handle and the timestamp bookkeeping are guarded by the port's
// mutex; GetTimestamp reads lastTs as one atomic value without locking.
#include <atomic>
#include <string>

#include "iface/iface.h"
#include "platform/pcap_port.h"

class EthernetEt2000Iface : public Iface {
 public:
  static constexpr int kMaxPacket = 3000;   // also the snapshot length
  static constexpr int kReadTimeoutMs = 10;
  static constexpr int kBufferBytes = 4 * 1024 * 1024;
  static constexpr int kTrailerBytes = 16;
  static constexpr int kDefaultDivisor = 1000;
  static constexpr int kNotOpen = -120;     // Read while no capture is open

  EthernetEt2000Iface();
  ~EthernetEt2000Iface() override;

  // 0 when an accepted frame was put into recs[0]; -3 when no frame arrived
  // within the read time-out; IFACE_DROPPED when the frame has no trailer,
  // is too short or its timestamp runs backwards; -1 on a capture library
  // error (adapter down or gone); kNotOpen when no capture is open.
  int Read(PacketRec* recs, int* count) override;
  int Write(const uint8_t* data, int len) override;
  void SetConfig(const wxString& config) override;
  int Configure(wxWindow* parent) override;
  // 0 when open; -1 when the device cannot be opened or the filter does not
  // compile; -2 when the 4 MiB kernel buffer is refused. Nothing stays open
  // on failure.
  int Open() override;
  wxString GetOpenError() override { return openError; }
  void Close() override;
  // Closes and reopens the capture, discarding what the kernel buffered.
  void FlushRx() override;
  wxString GetConfig() override;
  wxString GetDriverName() override;
  uint64_t GetTimestamp() override { return lastTs.load(); }
  int GetMaxPacketSize() override { return kMaxPacket; }
  uint64_t GetTimestampUnit() override { return 1; }

  // The probe time of a frame: true and *ticks when the frame is at least
  // kTrailerBytes long and ends in the probe trailer.
  static bool ParseTrailer(const uint8_t* frame, int len, uint64_t* ticks);

  // Replays a capture file through Read instead of a live adapter.
  int OpenFile(const wxString& path);
  std::string LastError() { return port.LastError(); }
  uint64_t KernelDrops() { return port.KernelDrops(); }
  // Frames dropped since construction because their timestamp ran
  // backwards, and because they carried no probe trailer.
  uint64_t BackwardDrops() const { return backwardDrops.load(); }
  uint64_t UnstampedDrops() const { return unstampedDrops.load(); }

  wxString device;
  wxString pcapFilter;
  int32_t divisor = kDefaultDivisor;  // probe ticks per microsecond, >= 1

 private:
  wxString openError;  // why the last Open failed
  int OpenCapture();

  std::atomic<uint64_t> lastTs{1};  // last accepted timestamp; 1 after Open
  std::atomic<uint64_t> backwardDrops{0};
  std::atomic<uint64_t> unstampedDrops{0};
  vemo::pcapio::PcapPort port;
};
