#pragma once
// QelCanIface ("QEL001/QEL001A CAN driver"): one SJA1000 CAN controller
// (BasicCAN mode, 11-bit identifiers) of an I/O-port board, at the register
// block base + 32 x device. Open resets and programs it; Read polls it for
// waiting frames (it never waits); Write loads the transmit buffer.
// Packets: a 4-byte little-endian identifier header (identifier in bits
// 0..10, bit 30 for a received remote request) and the data bytes.
// Timestamps: performance-counter microseconds, taken when a frame is read.
//
// Config text: "Device <d>, Base 0x<hex>, Baudrate <index 0..4>, ID len 11".
//
// Threads: Read on the reader thread and Write on a sender thread touch
// different register buffers; each register access is one port access.
#include <atomic>
#include <cstdint>
#include <memory>

#include "iface/iface.h"
#include "platform/port_io.h"

constexpr int kQelBaudCount = 5;
extern const char* const QelBaudTexts[kQelBaudCount];
extern const uint8_t QelBusTiming0[kQelBaudCount];
extern const uint8_t QelBusTiming1[kQelBaudCount];
constexpr int kQelNetCount = 4;
extern const char* const QelNetNames[kQelNetCount];

class QelCanIface : public Iface {
 public:
  // Bases below this are the PC's own system ports (DMA, interrupt and
  // timer controllers, keyboard): never written to.
  static constexpr int32_t kMinBase = 0x100;
  static constexpr int kModeWaitReads = 65535;

  QelCanIface();
  ~QelCanIface() override;

  int Read(PacketRec* recs, int* count) override;
  int Write(const uint8_t* data, int len) override;
  void SetConfig(const wxString& config) override;
  int Configure(wxWindow* parent) override;
  int Open() override;
  wxString GetOpenError() override { return openError; }
  void Close() override {}
  wxString GetConfig() override;
  wxString GetDriverName() override;
  uint64_t GetTimestamp() override;
  int GetMaxPacketSize() override { return 16; }
  uint64_t GetTimestampUnit() override;

  // Resets and programs the controller at base + 32 x device: 0, or -1 when
  // the block is refused, its ports cannot be reached, or the controller did
  // not enter or leave reset (GetOpenError says which; a line on standard
  // error names the block).
  int InitController(int32_t device, int32_t base, int32_t baudIndex);

  // Replaces the port access (tests give a simulated board); initialised
  // here, once.
  void SetPortIo(std::shared_ptr<vemo::platform::PortIo> io);

  // Receive overruns seen and cleared since construction.
  uint64_t Overruns() const { return overruns.load(std::memory_order_relaxed); }

  int32_t device = 0;
  int32_t base = 0;
  int32_t idLen = 11;
  int32_t baudIndex = 0;

 private:
  uint8_t In(int offset);
  void Out(int offset, uint8_t value);

  std::shared_ptr<vemo::platform::PortIo> io;
  std::atomic<uint16_t> block{0};
  uint64_t ticksPerUs = 1;
  std::atomic<uint64_t> overruns{0};
  wxString openError;  // why the last Open failed
};
