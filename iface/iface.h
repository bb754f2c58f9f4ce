#pragma once
// Iface: the contract every device driver implements, and the factory that
// re-creates a driver from its persisted text.
//
// Calling order over an interface's life:
//   construction (defaults) -> SetConfig or Configure -> added to the
//   multiplexer -> Open -> Read on the reader thread, with Write and
//   GetTimestamp from senders at any time while open -> Abort -> Close ->
//   (Open again for the next run) -> Close by the owner -> destruction.
//
// Threads: Read runs on the interface's reader thread with no multiplexer
// lock held. Write and GetTimestamp run on sending threads (GUI thread, the
// command panel's timer thread) concurrently with Read. Abort and Close run
// on the thread that stops acquisition while Read may still be blocked;
// Abort must make a blocked Read return. GetConfig, GetDriverName and
// Configure run on the GUI thread, Configure only while acquisition is
// stopped. A driver whose handle cannot serve a reader and a writer at once
// guards it with a lock of its own, released on every path of Read.
#include <wx/string.h>

#include <cstdint>

#include "iface/packet_rec.h"

class wxWindow;

// Results shared by the drivers.
enum IfaceResult : int {
  IFACE_OK = 0,
  IFACE_FAIL = -1,
  IFACE_NO_DATA = -3,  // Read: nothing delivered this time, not an error
  // Read: a packet arrived and the driver threw it away (it failed the
  // driver's own checks). Counted as a bad read; the device itself is fine.
  IFACE_DROPPED = -4,
};

class Iface {
 public:
  Iface() = default;
  Iface(const Iface&) = delete;
  Iface& operator=(const Iface&) = delete;
  // Destroying an interface does not close it: the owner calls Close first.
  virtual ~Iface();

  // Fills records from recs[0] on. In: *count records offered, each with an
  // owned buffer of GetMaxPacketSize() bytes. Out: *count records filled
  // (len, bytes, timestamp). Returns 0 when records were delivered (possibly
  // none), IFACE_NO_DATA (-3) when nothing was read and nothing failed, any
  // other value on a read error.
  virtual int Read(PacketRec* recs, int* count) = 0;
  // Sends one packet: 0 when sent, any other value (as a rule -1) on failure.
  virtual int Write(const uint8_t* data, int len) = 0;
  // Parses the driver's config text (see GetConfig). Never fails: what does
  // not parse leaves a usable configuration.
  virtual void SetConfig(const wxString& config) = 0;
  // Runs the driver's modal settings dialog: 1 confirmed, 0 cancelled.
  virtual int Configure(wxWindow* parent) = 0;
  // Opens the device: 0 when open, any other value on failure.
  virtual int Open() = 0;
  // Why the last Open failed, in the user's words ("no device given",
  // "bind: Address already in use"); empty after an Open that worked, when
  // the driver knows no reason, or when it has already shown the reason in a
  // box of its own. The multiplexer adds it to the message of a failed start.
  virtual wxString GetOpenError();
  // Releases the device. Accepts a closed, never opened or aborted
  // interface and repeated calls.
  virtual void Close() = 0;
  // Makes a pending Read return; called from another thread.
  virtual void Abort();
  // While `cancelled`, a Write in progress returns at once (failed) and new
  // Writes fail without waiting; called from another thread by a sender
  // that has to stop now (the command panel's Stop) whatever the device
  // does. The base does nothing: drivers whose writes never wait long.
  virtual void SetWritesCancelled(bool cancelled);
  // Discards buffered received data.
  virtual void FlushRx();
  // The text SetConfig parses back into the same settings.
  virtual wxString GetConfig() = 0;
  // The driver's entry of DriverNames.
  virtual wxString GetDriverName() = 0;
  // Current time on the clock and in the unit of the packets' timestamps.
  virtual uint64_t GetTimestamp() = 0;
  // Bytes of buffer each reader record needs.
  virtual int GetMaxPacketSize() = 0;
  // Records the reader offers to each Read.
  virtual int GetMaxPacketsPerRead();
  // Packets lost before Read could take them (an operating-system queue
  // that overflowed) and not yet reported; the reader thread asks after
  // each Read and counts them as bad reads. The base reports none.
  virtual uint64_t TakeLost();
  // Microseconds per timestamp tick.
  virtual uint64_t GetTimestampUnit() = 0;
  // The driver's add-variable dialog. The base shows the error box
  // "This interface does not provide AVD!".
  virtual void ShowAVD(wxWindow* parent, int32_t* filterPos, int32_t* filterLen, uint32_t* filterMask,
                       uint32_t* filterValue, int32_t* varPos, uint32_t* varMask, int32_t* varType);

  wxString name;  // the name the user gave the interface
};

// The driver names, in factory order. They are part of the settings-file
// format and compared exactly.
constexpr int kDriverCount = 7;
extern const char* const DriverNames[kDriverCount];

enum DriverIndex {
  DRIVER_ESD_CAN = 0,
  DRIVER_SERIAL = 1,
  DRIVER_MAGTROL = 2,
  DRIVER_ETHERNET = 3,
  DRIVER_QEL_CAN = 4,
  DRIVER_ETHERNET_ET2000 = 5,
  DRIVER_UDP = 6,
};
