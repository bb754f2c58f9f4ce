#include "iface/serial/magtrol_iface.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "iface/serial/magtrol_cfg_dlg.h"
#include "iface/serial/serial_text.h"
#include "iface/user_error.h"
#include "platform/clock.h"

namespace {
constexpr char kIdentify[] = "*IDN?\r\n";
constexpr char kPoll[] = "OD\r\n";
constexpr char kIdentity[] = "DSP6001";

// The line time-outs of every exchange: a read waits at most 700 ms plus
// 100 ms per byte asked for, or 300 ms after a byte for the next one.
vemo::platform::SerialTimeouts LineTimeouts() {
  vemo::platform::SerialTimeouts t;
  t.readInterval = 300;
  t.readTotalMultiplier = 100;
  t.readTotalConstant = 700;
  t.writeTotalMultiplier = 50;
  t.writeTotalConstant = 2000;
  return t;
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

void PutLE32(uint8_t* p, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
}

uint64_t Tick32() { return vemo::platform::TickCountMs() & 0xFFFFFFFFull; }
}  // namespace

MagtrolIface::MagtrolIface() = default;

MagtrolIface::~MagtrolIface() = default;

wxString MagtrolIface::GetDriverName() { return DriverNames[DRIVER_MAGTROL]; }

void MagtrolIface::SetConfig(const wxString& config) {
  wxString rest = config;
  rest.Replace("Device", "", false);
  rest.Trim(false);
  const int comma = rest.Find(',');
  device = comma == wxNOT_FOUND ? rest : rest.Left(static_cast<size_t>(comma));
  if (!device.empty()) rest.Replace(device, "", false);
  rest.Replace(",", "", false);
  rest.Replace("Baud rate", "", false);
  rest.Trim(false);
  const int next = rest.Find(',');
  baudText = next == wxNOT_FOUND ? rest : rest.Left(static_cast<size_t>(next));
  baud = static_cast<int32_t>(std::min<uint64_t>(serialtext::LeadingDecimal(baudText), INT32_MAX));
  configured = 1;
}

wxString MagtrolIface::GetConfig() { return wxString::Format("Device %s, Baud rate %s", device, baudText); }

int MagtrolIface::Configure(wxWindow* parent) {
  MagtrolCfgDlg dlg(parent, &baud, &device, &baudText, configured);
  dlg.SetSize(MagtrolCfgDlg::kWidth, MagtrolCfgDlg::kHeight);
  if (dlg.ShowModal() != 1) return 0;
  configured = 1;
  return 1;
}

void MagtrolIface::DrainInput() {
  // Whatever follows the first 16 bytes of the identification (a longer
  // answer, its line end) must not be taken for the start of a poll answer:
  // discard input until the line has been quiet for 100 ms (at most 1 s).
  uint8_t junk[64];
  vemo::platform::SerialTimeouts quick;  // reads return at once
  port.SetTimeouts(quick);
  const uint64_t until = vemo::platform::TickCountMs() + 1000;
  while (vemo::platform::TickCountMs() < until && port.WaitReadable(100) > 0) {
    if (port.Read(junk, sizeof junk) < 0) break;
  }
  port.Purge(true, false);
  port.SetTimeouts(LineTimeouts());
}

int MagtrolIface::FailOpen(const wxString& why) {
  openError = why;
  std::fprintf(stderr, "%s: %s\n", static_cast<const char*>(name.utf8_str()), static_cast<const char*>(why.utf8_str()));
  port.Close();
  return -1;
}

int MagtrolIface::Open() {
  openError.clear();
  if (port.Open(device.utf8_string()) != 0) return FailOpen(wxString::FromUTF8(port.LastError()));
  vemo::platform::SerialLine line;
  line.baud = static_cast<uint32_t>(baud);
  line.dataBits = 8;
  line.parity = 0;
  line.stopBits = 0;
  line.clearHwFlow = true;
  if (port.SetLine(line) != 0) return FailOpen(wxString::FromUTF8(port.LastError()));
  port.SetTimeouts(LineTimeouts());
  std::lock_guard<vemo::platform::FairMutex> lock(portLock);
  uint8_t answer[16];
  const int n = port.Write(reinterpret_cast<const uint8_t*>(kIdentify), 7) == 7 ? port.Read(answer, 16) : -1;
  if (n < 7 || std::memcmp(answer, kIdentity, 7) != 0) return FailOpen("no DSP6001 answered on " + device);
  DrainInput();
  return 0;
}

void MagtrolIface::Close() { port.Close(); }

bool MagtrolIface::ParseAnswer(const uint8_t a[kAnswerLen], uint8_t packet[kPacketLen]) {
  if (a[0] != 'S' || a[6] != 'T' || (a[12] != 'R' && a[12] != 'L') || a[13] != '\r' || a[14] != '\n') return false;
  for (int i = 1; i <= 5; ++i)
    if (a[i] != ' ' && !IsDigit(a[i])) return false;
  int dots = 0;
  for (int i = 7; i <= 11; ++i) {
    if (a[i] == '.') ++dots;
    else if (!IsDigit(a[i])) return false;
  }
  if (dots > 1) return false;

  int i = 1;
  while (i <= 5 && a[i] == ' ') ++i;
  int32_t speed = 0;
  for (; i <= 5 && IsDigit(a[i]); ++i) speed = speed * 10 + (a[i] - '0');

  // Torque x 1000 from the digits themselves: "1.005" is exactly 1005, and
  // digits beyond the third decimal are cut off (truncation toward zero).
  int32_t whole = 0, milli = 0;
  int decimals = -1;  // -1 before the point
  for (int k = 7; k <= 11; ++k) {
    if (a[k] == '.') {
      decimals = 0;
    } else if (decimals < 0) {
      whole = whole * 10 + (a[k] - '0');
    } else if (decimals < 3) {
      milli = milli * 10 + (a[k] - '0');
      ++decimals;
    }
  }
  for (int d = decimals < 0 ? 0 : decimals; d < 3; ++d) milli *= 10;
  int32_t torque = whole * 1000 + milli;
  if (a[12] == 'L') torque = -torque;
  PutLE32(packet, speed);
  PutLE32(packet + 4, torque);
  return true;
}

int MagtrolIface::Read(PacketRec* recs, int* count) {
  // A line that has gone was reported once, with one failed poll; until the
  // stop the reader only waits, without polling it again and again.
  if (port.LineGone()) {
    port.WaitUnlessClosed(kGoneWaitMs);
    return IFACE_NO_DATA;
  }
  const int rc = Poll(recs, count);
  if (rc == -1 && port.LineGone())
    PostUserError(serialtext::LineGoneText(name, device, wxString::FromUTF8(port.GoneReason())));
  return rc;
}

int MagtrolIface::Poll(PacketRec* recs, int* count) {
  std::lock_guard<vemo::platform::FairMutex> lock(portLock);
  // Anything received before the poll (a late acknowledgement, the tail of
  // an answer that came too late) belongs to no answer of this poll.
  port.Purge(true, false);
  port.Write(reinterpret_cast<const uint8_t*>(kPoll), 4);  // a lost poll shows as a missing answer

  // Collect bytes up to the line end that completes a 15-byte answer. A line
  // end that comes earlier closes stray bytes, which are dropped, so one
  // stray byte never shifts every later answer.
  uint8_t line[kMaxLine];
  const uint64_t giveUp = vemo::platform::TickCountMs() + kPollLimitMs;
  int have = 0;
  int consumed = 0;
  uint64_t tick = 0;
  for (;;) {
    const int want = have < kAnswerLen ? kAnswerLen - have : 1;
    const int n = port.Read(line + have, want);
    if (n < 0) return -1;                 // closed by Abort, or a line error
    if (n == 0) return -1;                // no (complete) answer within the time-outs
    tick = Tick32();
    have += n;
    consumed += n;
    const void* lf = std::memchr(line, '\n', static_cast<size_t>(have));
    if (lf != nullptr) {
      const int end = static_cast<int>(static_cast<const uint8_t*>(lf) - line) + 1;
      if (end >= kAnswerLen) {
        PacketRec& r = recs[0];
        if (r.capacity < kPacketLen && !r.ResizeBuffer(GetMaxPacketSize())) return -1;
        if (!ParseAnswer(line + end - kAnswerLen, r.data)) return IFACE_NO_DATA;
        r.len = kPacketLen;
        r.timestamp = tick;
        *count = 1;
        return 0;
      }
      have -= end;
      std::memmove(line, line + end, static_cast<size_t>(have));
    } else if (have == kMaxLine) {
      // No line end in sight: keep the newest bytes, which may still begin
      // the answer.
      std::memmove(line, line + have - (kAnswerLen - 1), kAnswerLen - 1);
      have = kAnswerLen - 1;
    }
    if (consumed >= kMaxLine) return IFACE_NO_DATA;  // a garbled controller
    if (vemo::platform::TickCountMs() >= giveUp) return -1;  // one trickling byte at a time
  }
}

std::string MagtrolIface::QCommand(const uint8_t* data, int len) {
  if (len <= 0) return std::string();
  int64_t value = 0;
  if (len >= 4) {
    value = static_cast<int32_t>(static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                                 static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24);
  } else {
    for (int i = len - 1; i >= 0; --i) value = value << 8 | data[i];
  }
  // value / 1000 with three decimals: the text "%1.3f" gives for
  // value / 1000.0, printed from the integer without a detour through a
  // double.
  const bool negative = value < 0;
  const uint64_t a = static_cast<uint64_t>(negative ? -value : value);
  char frac[8];
  std::snprintf(frac, sizeof frac, "%03u", static_cast<unsigned>(a % 1000));
  return std::string("Q") + (negative ? "-" : "") + std::to_string(a / 1000) + "." + frac;
}

int MagtrolIface::Write(const uint8_t* data, int len) {
  if (len <= 0) return len == 0 ? 0 : -1;
  const std::string text = QCommand(data, len) + "\r\n";
  std::lock_guard<vemo::platform::FairMutex> lock(portLock);
  const int n = static_cast<int>(text.size());
  if (port.Write(reinterpret_cast<const uint8_t*>(text.data()), n) != n) return -1;
  uint8_t ack[2];
  // The acknowledgement is not inspected; one that comes too late is
  // discarded by the next poll.
  return port.Read(ack, 2) < 0 ? -1 : 0;
}

uint64_t MagtrolIface::GetTimestamp() { return Tick32(); }
