#pragma once
// EthernetIface ("Ethernet PCAP driver"): captures whole Ethernet frames from
// one adapter in promiscuous mode and hands out each frame as one packet;
// a packet written is sent as one raw frame (padded to 64 bytes) on the same
// adapter.
//
// Config text: "Device <name> ,<capture filter>", for example
// "Device eth0 ,ether proto 0x88a4". The filter runs to the end of the text
// and may contain commas; it may be empty.
//
// Timestamps are microseconds on the capture clock, anchored at the tick
// count (milliseconds x 1000) when the first frame of a run is read, so that
// all interfaces stamped from the tick count share one time base.
//
// Threads: Read on the reader thread; Write and GetTimestamp on any sender
// thread at the same time; Abort/Close from the stopping thread make a
// waiting Read return at once (the wait happens outside the handle lock).
// The time fields are guarded by timeMutex; the capture handle by the
// port's own mutex.
#include <mutex>
#include <string>

#include "iface/iface.h"
#include "platform/pcap_port.h"

class EthernetIface : public Iface {
 public:
  static constexpr int kMaxPacket = 1500;   // also the snapshot length
  static constexpr int kReadTimeoutMs = 100;
  static constexpr int kNotOpen = -120;     // Read while no capture is open

  EthernetIface();
  ~EthernetIface() override;

  // 0 with *count 1 when a frame was read; -3 when none arrived within the
  // read time-out or the read was cut short by Abort/Close; -1 when the
  // capture library reports an error (the adapter went down or vanished);
  // kNotOpen when no capture is open.
  int Read(PacketRec* recs, int* count) override;
  int Write(const uint8_t* data, int len) override;
  void SetConfig(const wxString& config) override;
  // Splits "Device <name> ,<rest>": the device is the trimmed text before the
  // first comma (the word "Device" taken out), `rest` everything after it.
  static void SplitDeviceText(const wxString& config, wxString* device, wxString* rest);
  int Configure(wxWindow* parent) override;
  // 0 when open; -1 when the device cannot be opened or the capture filter
  // does not compile (LastError() says why). Nothing stays open on failure.
  int Open() override;
  wxString GetOpenError() override { return openError; }
  void Close() override;
  wxString GetConfig() override;
  wxString GetDriverName() override;
  uint64_t GetTimestamp() override;
  int GetMaxPacketSize() override { return kMaxPacket; }
  uint64_t GetTimestampUnit() override { return 1; }

  // Replays a capture file through Read instead of a live adapter (frames
  // as fast as they are read, then -3 at its end); the filter applies.
  int OpenFile(const wxString& path);
  std::string LastError() { return port.LastError(); }
  uint64_t KernelDrops() { return port.KernelDrops(); }

  wxString device;      // the capture library's device name
  wxString pcapFilter;  // capture filter expression; may be empty

 private:
  wxString openError;  // why the last Open failed
  void ResetTimeBase();

  std::mutex timeMutex;  // guards the four time fields below
  bool firstPacket = true;
  int64_t firstPcapUs = 0;
  int64_t baseUs = 0;
  uint64_t lastTs = 0;
  vemo::pcapio::PcapPort port;
};
