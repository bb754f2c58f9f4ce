#pragma once
// CanIface ("Esd USB-CAN driver"): one CAN net of a CAN adapter. Every
// received frame becomes one packet: a 4-byte little-endian identifier header
// (bits 0..28 the identifier, bit 30 a remote request, bit 31 a 29-bit
// identifier) followed by the frame's 0..8 data bytes. Up to 100 frames per
// Read; timestamps are the adapter's ticks (microseconds here). A read that
// times out on a quiet bus (100 ms) returns IFACE_NO_DATA, not an error.
//
// Config text: "Device <net>, Baudrate <kbit/s>, ID len <0|1>" followed by
// ", Bus <device>" when a device is chosen and by ", <range>" for every
// enabled 11-bit identifier range ("0x100 -> 0x1ff"). The bus device picks
// where net <net> lives: empty for the SocketCAN device can<net>, a network
// device name ("vcan0"), "user" or "user:<bus>" for the user-space CAN bus
// (see platform/ntcan.h). Readers that do not know the Bus field see it as a
// range that enables nothing.
//
// Threads: Read on the reader thread; Write and GetTimestamp on sender
// threads at the same time (the adapter layer serves them concurrently);
// Abort/Close from the stopping thread end a blocked Read at once.
#include <wx/arrstr.h>

#include <atomic>
#include <memory>
#include <string>

#include "iface/iface.h"
#include "platform/ntcan.h"

// The nine bit-rate texts (kbit/s), shared with the settings dialog.
constexpr int kCanBaudCount = 9;
extern const char* const CanBaudTexts[kCanBaudCount];
// The adapter's bit-rate index for each entry of CanBaudTexts.
extern const uint32_t CanBaudNtcanIndex[kCanBaudCount];

class CanIface : public Iface {
 public:
  static constexpr int kMaxFramesPerRead = 100;
  static constexpr int kTxQueue = 16383;
  static constexpr int kRxQueue = 4096;
  static constexpr int kTimeoutMs = 100;
  // How long Open waits for the adapter's clock to run.
  static constexpr int kClockWaitMs = 1000;

  CanIface();
  ~CanIface() override;

  int Read(PacketRec* recs, int* count) override;
  int Write(const uint8_t* data, int len) override;
  void SetConfig(const wxString& config) override;
  int Configure(wxWindow* parent) override;
  int Open() override;
  wxString GetOpenError() override { return wxString::FromUTF8(lastError); }
  void Close() override;
  void FlushRx() override;
  wxString GetConfig() override;
  wxString GetDriverName() override;
  uint64_t GetTimestamp() override;
  int GetMaxPacketSize() override { return 16; }
  int GetMaxPacketsPerRead() override { return kMaxFramesPerRead; }
  uint64_t GetTimestampUnit() override;
  void ShowAVD(wxWindow* parent, int32_t* filterPos, int32_t* filterLen, uint32_t* filterMask,
               uint32_t* filterValue, int32_t* varPos, uint32_t* varMask, int32_t* varType) override;

  // Turns adapter receive records into packets: events are skipped; returns
  // the number of packets filled (at most n).
  static int RecordsToPackets(const vemo::platform::CanRxRecord* rx, int n, PacketRec* recs);
  // Reads one range text "<lower> -> <higher>" (hexadecimal, "0x" allowed),
  // clamped to the 11-bit identifier space. False when it enables nothing.
  static bool ParseRange(const wxString& text, uint32_t* lower, uint32_t* higher);

  int32_t ext29 = 0;
  int32_t net = 0;
  int32_t baudIndex = 8;
  wxArrayString ranges;
  wxString bus;  // the device text handed to canOpen; empty: can<net>

  bool IsOpen() const { return handle.load() != 0; }
  // Why the last Open failed (empty after a successful one).
  const std::string& LastError() const { return lastError; }

 private:
  std::atomic<vemo::platform::CanHandle> handle{0};
  std::unique_ptr<vemo::platform::CanRxRecord[]> rxRecords;
  std::string lastError;
};
