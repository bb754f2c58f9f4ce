#pragma once
// MagtrolIface ("Magtrol serial driver"): polls a DSP6001 dynamometer
// controller on a serial line (8 data bits, no parity, one stop bit).
//
// Every Read sends "OD" CR LF and turns the answer line
//   "S" + 5 speed characters + "T" + 5 torque characters + "R"|"L" + CR LF
// into one 8-byte packet: speed (int32 LE), then torque x 1000 (int32 LE,
// truncated toward zero, negative for "L"). Write sends "Q" + value / 1000
// with three decimals + CR LF, the value being the first 4 packet bytes
// (signed LE; fewer bytes unsigned), and reads the 2-byte acknowledgement.
// Open requires an identification answer beginning with "DSP6001".
//
// Config text: "Device %s, Baud rate %s".
// Timestamps: milliseconds of the tick count (32 bits), unit 1000.
//
// Threads: the port lock is held for one whole exchange (a poll and its
// answer, or a "Q" command and its acknowledgement), so the reader's polls
// and a sender's writes never interleave on the line. The lock is handed
// over in the order it was asked for: the reader, which asks again as soon
// as a poll ends, queues behind a waiting sender, so a Write waits for the
// poll in progress and no more. An exchange ends after the line's time-outs
// even when the controller stays silent, so a sender never waits longer than
// one poll (about 2.5 s at worst; one answer time of the controller as a
// rule). Close (and Abort, which is Close) runs without the lock and wakes
// an exchange in progress. A line that goes away fails one poll and posts
// the user one message; later Reads only wait for the stop.
#include <mutex>
#include <string>

#include "iface/iface.h"
#include "platform/fair_mutex.h"
#include "platform/serial_port.h"

class MagtrolIface : public Iface {
 public:
  static constexpr int kAnswerLen = 15;
  static constexpr int kPacketLen = 8;
  // Bytes a poll reads at most while looking for its answer line; beyond
  // them the answer counts as garbled.
  static constexpr int kMaxLine = 64;
  // A poll whose answer keeps trickling in ends after this long (plus the
  // read in progress), so the port lock is never held for long.
  static constexpr int kPollLimitMs = 3000;
  // How long a Read waits, when the line has gone, before it returns
  // nothing read (Abort ends the wait at once).
  static constexpr int kGoneWaitMs = 100;

  MagtrolIface();
  ~MagtrolIface() override;

  int Read(PacketRec* recs, int* count) override;
  int Write(const uint8_t* data, int len) override;
  void SetConfig(const wxString& config) override;
  int Configure(wxWindow* parent) override;
  int Open() override;
  wxString GetOpenError() override { return openError; }
  void Close() override;
  void SetWritesCancelled(bool cancelled) override { port.SetWritesCancelled(cancelled); }
  wxString GetConfig() override;
  wxString GetDriverName() override;
  uint64_t GetTimestamp() override;
  int GetMaxPacketSize() override { return 15; }
  uint64_t GetTimestampUnit() override { return 1000; }

  // Parses one 15-byte answer into an 8-byte packet; false when it does not
  // have the answer's shape.
  static bool ParseAnswer(const uint8_t answer[kAnswerLen], uint8_t packet[kPacketLen]);
  // The "Q" command for a packet (without CR LF); empty for length 0.
  static std::string QCommand(const uint8_t* data, int len);

  int32_t configured = 0;
  wxString device;
  int32_t baud = 0;
  wxString baudText;

 private:
  int Poll(PacketRec* recs, int* count);  // one "OD" exchange
  void DrainInput();
  int FailOpen(const wxString& why);

  wxString openError;  // why the last Open failed

  vemo::platform::FairMutex portLock;
  vemo::platform::SerialPort port;
};
