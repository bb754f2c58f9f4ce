/*
 * Runs a serial line as a packet interface: settings come from a config text or the dialog, and
 * Open turns them into line parameters and framing rules. The settings are held mostly as texts,
 * and the framing numbers are checked only in Open. Read then lets the framer pull bytes from the
 * port and cut them into packets, while Write sends bytes unframed. A line that goes away is
 * reported by the Read that meets it, and later Reads just wait.
 */
#include "iface/serial/uart_iface.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "iface/serial/serial_cfg_dlg.h"
#include "iface/serial/serial_text.h"
#include "iface/user_error.h"
#include "platform/clock.h"

using serialtext::TakeSetting;

const char* const UartIface::kBaudRates[kBaudRateCount] = {"110",   "300",   "600",    "1200",   "2400",
                                                          "4800",  "9600",  "14400",  "19200",  "38400",
                                                          "57600", "115200", "128000", "250000", "256000"};
// The position of a name is the code stored in parity, both here and in the dialog, so the order
// must not change; the same holds for the stop bit names.
const char* const UartIface::kParityNames[3] = {"None", "Odd", "Even"};
const char* const UartIface::kStopBitNames[3] = {"1", "1.5", "2"};
const char* const UartIface::kLenTypeNames[3] = {"U8", "LE16", "BE16"};

namespace {
// Unknown or empty text gives code 0, the first name: "Even" is 2 in the parity table, "even" is
// 0.
uint8_t CodeOf(const wxString& text, const char* const names[3]) {
  for (uint8_t i = 0; i < 3; ++i)
    if (text == names[i]) return i;
  return 0;
}
}  // namespace

UartIface::UartIface() = default;

UartIface::~UartIface() = default;

wxString UartIface::GetDriverName() { return DriverNames[DRIVER_SERIAL]; }

// Keys are taken in the order GetConfig writes them. Since a key is found anywhere in the
// remaining text, taking the device first keeps a device name that contains a later key from being
// mistaken for that setting. A missing or empty setting leaves its field as it was.
void UartIface::SetConfig(const wxString& config) {
  wxString rest = config;
  wxString v;
  if (TakeSetting(&rest, "Device", &v)) device = v;
  if (TakeSetting(&rest, "Baud rate", &v)) {
    baudText = v;
    // Clamped before narrowing: 5000000000 becomes 4294967295 instead of wrapping to 705032704.
    baud = static_cast<uint32_t>(std::min<uint64_t>(serialtext::LeadingDecimal(v), UINT32_MAX));
  }
  if (TakeSetting(&rest, "Parity", &v)) parityText = v;
  if (TakeSetting(&rest, "Stop bits", &v)) stopBitsText = v;
  if (TakeSetting(&rest, "End char val", &v)) endCharText = v;
  if (TakeSetting(&rest, "End char enable", &v)) endCharEnable = serialtext::LeadingDecimal(v) != 0;
  if (TakeSetting(&rest, "Timeout val", &v)) timeoutText = v;
  if (TakeSetting(&rest, "Timeout enable", &v)) timeoutEnable = serialtext::LeadingDecimal(v) != 0;
  if (TakeSetting(&rest, "End len offs", &v)) lenOffsText = v;
  if (TakeSetting(&rest, "End len type", &v)) lenTypeText = v;
  if (TakeSetting(&rest, "End len enable", &v)) lenEnable = serialtext::LeadingDecimal(v) != 0;
  // The codes are derived after all keys are read, so they match the texts even when a setting was
  // absent and its old text stayed.
  parity = CodeOf(parityText, kParityNames);
  stopBits = CodeOf(stopBitsText, kStopBitNames);
  configured = 1;
}

wxString UartIface::GetConfig() {
  return wxString::Format(
      "Device %s, Baud rate %s, Parity %s, Stop bits %s, End char val %s, End char enable %d, Timeout val %s, "
      "Timeout enable %d, End len offs %s, End len type %s, End len enable %d",
      device, baudText, parityText, stopBitsText, endCharText, endCharEnable ? 1 : 0, timeoutText,
      timeoutEnable ? 1 : 0, lenOffsText, lenTypeText, lenEnable ? 1 : 0);
}

// The dialog writes straight into these fields through the pointers, and OK ends it with 1. Any
// other ending returns 0 and leaves configured alone, so a new interface gets its defaults again
// next time.
int UartIface::Configure(wxWindow* parent) {
  SerialCfgTargets t{&device,       &baud,          &baudText,    &parity,        &parityText,
                     &stopBits,     &stopBitsText,  &endCharText, &endCharEnable, &timeoutText,
                     &timeoutEnable, &lenOffsText,  &lenTypeText, &lenEnable};
  SerialCfgDlg dlg(parent, t, configured);
  dlg.SetSize(dlg.NeededWidth(), SerialCfgDlg::kHeight);
  if (dlg.ShowModal() != 1) return 0;
  configured = 1;
  return 1;
}

// Closes the port so that a failed Open leaves nothing open, and keeps the message for later. The
// result is -1 so that Open can return it directly.
int UartIface::FailOpen(const wxString& message, bool show) {
  port.Close();
  lastOpenError = message;
  openErrorShown = show;
  if (show) {
    serialtext::ShowDriverError(message);
  } else {
    std::fprintf(stderr, "%s: %s\n", static_cast<const char*>(name.utf8_str()),
                 static_cast<const char*>(message.utf8_str()));
  }
  return -1;
}

// Returns an empty text on success, otherwise the reason. The text of a disabled rule is not
// parsed, so a bad number there does not stop Open.
wxString UartIface::ReadRules(FramingRules* rules) const {
  FramingRules r;
  uint64_t v = 0;
  if (endCharEnable) {
    if (!serialtext::ParseCNumber(endCharText, UINT32_MAX, &v)) return "End character is invalid";
    r.endCharEnable = true;
    // Only the low byte counts: "0x141" gives 0x41.
    r.endChar = static_cast<uint8_t>(v & 0xFF);
  }
  if (timeoutEnable) {
    if (!serialtext::ParseCNumber(timeoutText, INT32_MAX, &v)) return "timeout value is invalid";
    r.timeoutEnable = true;
    r.timeoutMs = static_cast<int32_t>(v);
  }
  if (lenEnable) {
    if (!serialtext::ParseCNumber(lenOffsText, UINT32_MAX, &v)) return "length field offset is invalid";
    r.lenEnable = true;
    r.lenOffs = static_cast<uint32_t>(v);
    r.lenType = lenTypeText == "U8" ? 0 : (lenTypeText == "BE16" ? 2 : 1);  // any other text reads as LE16
  }
  *rules = r;
  return wxString();
}

int UartIface::Open() {
  // Bytes left from the previous run belong to no packet of this one.
  framer.Reset();
  lastOpenError.clear();
  openErrorShown = false;
  if (port.Open(device.utf8_string()) != 0) return FailOpen(wxString::FromUTF8(port.LastError()), false);
  vemo::platform::SerialLine line;
  line.baud = baud;
  line.dataBits = 8;
  line.parity = parity;
  line.stopBits = stopBits;
  if (port.SetLine(line) != 0) return FailOpen(wxString::FromUTF8(port.LastError()), false);
  vemo::platform::SerialTimeouts t;  // reads return at once with what is there
  t.writeTotalMultiplier = 50;
  t.writeTotalConstant = 500;
  port.SetTimeouts(t);

  FramingRules rules;
  const wxString bad = ReadRules(&rules);
  // A bad rule is shown in an error box, while port failures above go to standard error.
  if (!bad.empty()) return FailOpen(bad, true);
  framer.SetRules(rules);
  port.Purge(true, false);
  return 0;
}

void UartIface::Close() { port.Close(); }

int UartIface::Read(PacketRec* recs, int* count) {
  *count = 1;
  // A line that has gone was reported once, with one failed read; until the
  // stop the reader only waits, without failing again and again on it.
  if (port.LineGone()) {
    port.WaitUnlessClosed(kGoneWaitMs);
    return IFACE_NO_DATA;
  }
  int waitMs = 0;
  int rc = framer.Next([this](uint8_t* buf, int n) { return port.Read(buf, n); },
                       [] { return vemo::platform::PerfMicroseconds(); }, &recs[0], &waitMs);
  // The wait follows a call that found nothing; bytes that arrive meanwhile are fetched by the
  // next Read. A failed wait counts as a failed read.
  if (rc == IFACE_NO_DATA && waitMs > 0 && port.WaitReadable(waitMs) < 0) rc = -1;
  // A -1 can also come from a full buffer without a packet; that posts no message, as the line is
  // still there.
  if (rc == -1 && port.LineGone()) {
    PostUserError(serialtext::LineGoneText(name, device, wxString::FromUTF8(port.GoneReason())));
  }
  return rc;
}

int UartIface::Write(const uint8_t* data, int len) {
  if (len < 0) return -1;
  // A packet only partly sent before the write time-out is a failed send.
  return port.Write(data, len) == len ? 0 : -1;
}

// The same clock stamps the packets in Read, so both times can be compared.
uint64_t UartIface::GetTimestamp() { return vemo::platform::PerfMicroseconds(); }
