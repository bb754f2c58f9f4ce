#pragma once
// UartIface ("Generic COM Port serial driver"): one serial port with a chosen
// bit rate, parity and stop bits (always 8 data bits). Received bytes gather
// in a 512-byte buffer from which packets are cut by up to three rules: an
// end character, a length field at a fixed offset, and a silence time-out
// (SerialFramer). Written bytes go out unchanged.
//
// Config text: "Device %s, Baud rate %s, Parity %s, Stop bits %s, End char
// val %s, End char enable %d, Timeout val %s, Timeout enable %d, End len offs
// %s, End len type %s, End len enable %d". The rule numbers are kept as texts
// and read at Open ("0x" hexadecimal, leading 0 octal, else decimal).
//
// Threads: Read on the reader thread (it waits at most a few milliseconds
// for bytes, so an idle line costs no CPU); Write on any sender thread at
// the same time; Close (and Abort, which is Close) from the stopping thread
// wakes a Read or Write in progress and waits for it to leave before the
// port goes. rxBuf, rxLen and lastRxUs belong to Read alone. Settings change
// only while the interface is closed.
//
// A line that goes away while open (a USB adapter pulled, the other end of
// a pseudo-terminal closed) fails one Read, which posts the user one message
// (PostUserError); later Reads only wait for the stop and report nothing
// read, so RX bad counts the loss once, not every retry.
#include <cstdint>

#include "iface/iface.h"
#include "iface/serial/serial_framer.h"
#include "platform/serial_port.h"

class UartIface : public Iface {
 public:
  static constexpr int kBufSize = SerialFramer::kBufSize;
  // How long a Read waits, when the line has gone, before it returns
  // nothing read (Abort ends the wait at once).
  static constexpr int kGoneWaitMs = 100;

  // The dialog's choices and the texts the config carries.
  static constexpr int kBaudRateCount = 15;
  static const char* const kBaudRates[kBaudRateCount];
  static const char* const kParityNames[3];    // codes 0, 1, 2
  static const char* const kStopBitNames[3];   // codes 0, 1, 2
  static const char* const kLenTypeNames[3];

  UartIface();
  ~UartIface() override;

  int Read(PacketRec* recs, int* count) override;
  int Write(const uint8_t* data, int len) override;
  void SetConfig(const wxString& config) override;
  int Configure(wxWindow* parent) override;
  int Open() override;
  // The reason of a failed Open unless Open showed it in its own box.
  wxString GetOpenError() override { return openErrorShown ? wxString() : lastOpenError; }
  void Close() override;
  void SetWritesCancelled(bool cancelled) override { port.SetWritesCancelled(cancelled); }
  wxString GetConfig() override;
  wxString GetDriverName() override;
  uint64_t GetTimestamp() override;
  int GetMaxPacketSize() override { return kBufSize; }
  uint64_t GetTimestampUnit() override { return 1; }

  // The message of the last failed Open (also the one shown in the error
  // box, when there was one); empty after a successful Open.
  const wxString& LastOpenError() const { return lastOpenError; }
  // Bytes held that no rule has cut yet.
  int BufferedBytes() const { return framer.Buffered(); }
  // Reads the packet rules from their texts as Open does: the empty text, or
  // the message that fails Open ("End character is invalid", "timeout value
  // is invalid", "length field offset is invalid"). A rule that is off is
  // not read.
  wxString ReadRules(FramingRules* rules) const;

  int32_t configured = 0;
  wxString device;
  uint32_t baud = 110;     // a new interface has a defined line: the dialog's first rate,
  uint8_t stopBits = 0;    // one stop bit
  uint8_t parity = 0;      // and no parity
  wxString baudText;
  wxString parityText;
  wxString stopBitsText;
  wxString endCharText;
  bool endCharEnable = false;
  bool timeoutEnable = false;
  bool lenEnable = false;
  wxString lenOffsText;
  wxString lenTypeText;
  wxString timeoutText;

 private:
  int FailOpen(const wxString& message, bool show);

  SerialFramer framer;
  vemo::platform::SerialPort port;
  wxString lastOpenError;
  bool openErrorShown = false;
};
