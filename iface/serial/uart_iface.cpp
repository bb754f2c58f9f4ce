#include "iface/serial/uart_iface.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "iface/serial/serial_cfg_dlg.h"
#include "iface/serial/serial_text.h"
#include "platform/clock.h"

using serialtext::TakeSetting;

const char* const UartIface::kBaudRates[kBaudRateCount] = {"110",   "300",   "600",    "1200",   "2400",
                                                          "4800",  "9600",  "14400",  "19200",  "38400",
                                                          "57600", "115200", "128000", "250000", "256000"};
const char* const UartIface::kParityNames[3] = {"None", "Odd", "Even"};
const char* const UartIface::kStopBitNames[3] = {"1", "1.5", "2"};
const char* const UartIface::kLenTypeNames[3] = {"U8", "LE16", "BE16"};

namespace {
uint8_t CodeOf(const wxString& text, const char* const names[3]) {
  for (uint8_t i = 0; i < 3; ++i)
    if (text == names[i]) return i;
  return 0;
}
}  // namespace

UartIface::UartIface() { std::memset(rxBuf, 0, sizeof rxBuf); }

UartIface::~UartIface() = default;

wxString UartIface::GetDriverName() { return DriverNames[DRIVER_SERIAL]; }

void UartIface::SetConfig(const wxString& config) {
  wxString rest = config;
  wxString v;
  if (TakeSetting(&rest, "Device", &v)) device = v;
  if (TakeSetting(&rest, "Baud rate", &v)) {
    baudText = v;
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

int UartIface::FailOpen(const wxString& message, bool show) {
  port.Close();
  lastOpenError = message;
  if (show) {
    serialtext::ShowDriverError(message);
  } else {
    std::fprintf(stderr, "%s: %s\n", static_cast<const char*>(name.utf8_str()),
                 static_cast<const char*>(message.utf8_str()));
  }
  return -1;
}

int UartIface::Open() {
  // Bytes left from the previous run belong to no packet of this one.
  rxLen = 0;
  lastOpenError.clear();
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
  counterFreq = static_cast<int64_t>(vemo::platform::PerfFrequency());

  uint64_t v = 0;
  if (endCharEnable) {
    if (!serialtext::ParseCNumber(endCharText, UINT32_MAX, &v)) return FailOpen("End character is invalid", true);
    endChar = static_cast<uint8_t>(v & 0xFF);
  }
  if (timeoutEnable) {
    if (!serialtext::ParseCNumber(timeoutText, INT32_MAX, &v)) return FailOpen("timeout value is invalid", true);
    timeoutMs = static_cast<int32_t>(v);
  }
  if (lenEnable) {
    if (!serialtext::ParseCNumber(lenOffsText, UINT32_MAX, &v))
      return FailOpen("length field offset is invalid", true);
    lenOffs = static_cast<uint32_t>(v);
    lenType = lenTypeText == "U8" ? 0 : (lenTypeText == "BE16" ? 2 : 1);  // any other text reads as LE16
  }
  port.Purge(true, false);
  return 0;
}

void UartIface::Close() { port.Close(); }

int UartIface::CutByContent() const {
  if (endCharEnable) {
    const void* hit = std::memchr(rxBuf, endChar, static_cast<size_t>(rxLen));
    if (hit != nullptr) return static_cast<int>(static_cast<const uint8_t*>(hit) - rxBuf) + 1;
  }
  if (lenEnable) {
    const bool u8 = lenType == 0;
    // 64-bit arithmetic: an offset near 2^32 from a settings file must not
    // wrap round into the buffer.
    const uint64_t fieldEnd = static_cast<uint64_t>(lenOffs) + (u8 ? 1 : 2);
    if (static_cast<uint64_t>(rxLen) >= fieldEnd) {
      const uint8_t* f = rxBuf + lenOffs;
      uint32_t len;
      if (u8) len = f[0];
      else if (lenType == 2) len = static_cast<uint32_t>(f[0]) << 8 | f[1];
      else len = static_cast<uint32_t>(f[1]) << 8 | f[0];
      if (len > 0 && len <= static_cast<uint32_t>(rxLen)) return static_cast<int>(len);
    }
  }
  return 0;
}

int UartIface::Deliver(PacketRec* rec, int size, uint64_t now) {
  if (rec->capacity < size && !rec->ResizeBuffer(kBufSize)) return -1;
  std::memcpy(rec->data, rxBuf, static_cast<size_t>(size));
  rec->len = size;
  rec->timestamp = now;
  rxLen -= size;
  if (rxLen > 0) std::memmove(rxBuf, rxBuf + size, static_cast<size_t>(rxLen));
  return 0;
}

int UartIface::Read(PacketRec* recs, int* count) {
  *count = 1;
  // A packet already complete in the buffer leaves before anything is read,
  // so a burst of short packets never fills the buffer and gets dropped.
  int size = CutByContent();
  if (size > 0) return Deliver(&recs[0], size, vemo::platform::PerfMicroseconds());

  if (rxLen == kBufSize) {  // no rule found a packet in a full buffer
    rxLen = 0;
    return -1;
  }
  const int want = std::min(kMaxReadChunk, kBufSize - rxLen);
  const int got = port.Read(rxBuf + rxLen, want);
  if (got < 0) return -1;
  const uint64_t now = vemo::platform::PerfMicroseconds();
  if (got > 0) {
    lastRxUs = now;
    rxLen += got;
    size = CutByContent();
  }
  if (size == 0 && timeoutEnable && rxLen > 0 && (now - lastRxUs) / 1000 > static_cast<uint64_t>(timeoutMs))
    size = rxLen;
  if (size > 0) return Deliver(&recs[0], size, now);

  if (got == 0) {
    // Nothing came: wait a little for the line instead of spinning, but no
    // longer than until the silence rule could cut the held bytes.
    int waitMs = kIdleWaitMs;
    if (timeoutEnable && rxLen > 0) {
      const uint64_t due = lastRxUs + (static_cast<uint64_t>(timeoutMs) + 1) * 1000;
      const uint64_t left = due > now ? (due - now + 999) / 1000 : 0;
      waitMs = static_cast<int>(std::min<uint64_t>(left, static_cast<uint64_t>(kIdleWaitMs)));
    }
    if (waitMs > 0 && port.WaitReadable(waitMs) < 0) return -1;
  }
  return IFACE_NO_DATA;
}

int UartIface::Write(const uint8_t* data, int len) {
  if (len < 0) return -1;
  // A packet only partly sent before the write time-out is a failed send.
  return port.Write(data, len) == len ? 0 : -1;
}

uint64_t UartIface::GetTimestamp() { return vemo::platform::PerfMicroseconds(); }
