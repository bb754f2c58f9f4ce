#include "iface/ethernet/ethernet_et2000_iface.h"

#include "iface/ethernet/ethernet_iface.h"

#include <cstdio>
#include <cstring>

#include "iface/ethernet/ethernet_et2000_cfg_dlg.h"
#include "platform/numtext.h"

using vemo::pcapio::Frame;

namespace {

// A whole decimal integer with optional blanks around it and an optional
// sign; false for anything else.
bool ParseWholeInt(wxString text, int64_t* value) {
  text.Trim(true).Trim(false);
  std::string s = text.ToStdString();
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.erase(0, 1);
  }
  uint64_t v = 0;
  if (!vemo::platform::ParseDigits(s, 0x7FFFFFFFull, &v)) return false;
  *value = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  return true;
}

}  // namespace

EthernetEt2000Iface::EthernetEt2000Iface() = default;

EthernetEt2000Iface::~EthernetEt2000Iface() = default;

wxString EthernetEt2000Iface::GetDriverName() { return DriverNames[DRIVER_ETHERNET_ET2000]; }

void EthernetEt2000Iface::SetConfig(const wxString& config) {
  wxString rest;
  EthernetIface::SplitDeviceText(config, &device, &rest);
  // The divisor follows the last comma, so commas inside the filter survive.
  // When that last part is no number the whole rest is the filter; a
  // divisor below 1 (which would divide by zero or wrap) is not taken.
  const int last = rest.Find(',', true);
  int64_t value = 0;
  if (last != wxNOT_FOUND && ParseWholeInt(rest.Mid(last + 1), &value)) {
    if (value >= 1) divisor = static_cast<int32_t>(value);
    rest = rest.Left(last);
  }
  rest.Trim(true);
  pcapFilter = rest;
}

wxString EthernetEt2000Iface::GetConfig() {
  return wxString::Format("Device %s ,%s ,%d", device, pcapFilter, static_cast<int>(divisor));
}

int EthernetEt2000Iface::Configure(wxWindow* parent) {
  EthernetEt2000CfgDlg dlg(parent, &device, &pcapFilter, &divisor);
  dlg.SetSize(450, 250);
  return dlg.ShowModal() == 1 ? 1 : 0;
}

int EthernetEt2000Iface::OpenCapture() {
  lastTs.store(1);
  vemo::pcapio::LiveOptions options;
  options.snapLen = kMaxPacket;
  options.promiscuous = true;
  options.timeoutMs = kReadTimeoutMs;
  options.bufferBytes = kBufferBytes;
  openError.clear();
  const int rc = port.OpenLive(device.utf8_string(), options, pcapFilter.utf8_string());
  if (rc == 0) return 0;
  openError = device.empty() ? wxString("no device given") : wxString::FromUTF8(port.LastError());
  std::fprintf(stderr, "Ethernet interface %s: %s\n", static_cast<const char*>(name.utf8_str()),
               port.LastError().c_str());
  return rc == vemo::pcapio::PORT_BUFFER ? -2 : -1;
}

int EthernetEt2000Iface::Open() { return OpenCapture(); }

int EthernetEt2000Iface::OpenFile(const wxString& path) {
  lastTs.store(1);
  return port.OpenFile(path.utf8_string(), pcapFilter.utf8_string()) == 0 ? 0 : -1;
}

void EthernetEt2000Iface::Close() { port.Close(); }

void EthernetEt2000Iface::FlushRx() {
  // OpenLive replaces the capture under the port's mutex; a failure leaves
  // it closed, which the next Read reports.
  OpenCapture();
}

bool EthernetEt2000Iface::ParseTrailer(const uint8_t* frame, int len, uint64_t* ticks) {
  static const uint8_t kMark[6] = {0x01, 0x01, 0x05, 0x10, 0x00, 0x00};
  if (frame == nullptr || len < kTrailerBytes) return false;
  if (std::memcmp(frame + len - kTrailerBytes, kMark, sizeof kMark) != 0) return false;
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | frame[len - 8 + i];
  *ticks = v;
  return true;
}

int EthernetEt2000Iface::Read(PacketRec* recs, int* count) {
  PacketRec& r = recs[0];
  const int rc = port.ReadOne([&](const Frame& f) {
    // A frame longer than the snapshot length lost its trailer in a live
    // capture; treat one from a file the same way.
    const int n = static_cast<int>(f.capLen);
    uint64_t ticks = 0;
    // A frame without a probe trailer is ordinary traffic on the port, not
    // a fault: it is left out without counting as a bad read.
    if (n > kMaxPacket || !ParseTrailer(f.data, n, &ticks)) {
      unstampedDrops.fetch_add(1);
      return static_cast<int>(IFACE_NO_DATA);
    }
    const uint64_t d = divisor >= 1 ? static_cast<uint64_t>(divisor) : 1u;
    const uint64_t ts = ticks / d;
    if (ts < lastTs.load()) {
      backwardDrops.fetch_add(1);
      return static_cast<int>(IFACE_DROPPED);
    }
    if (r.capacity < n && !r.ResizeBuffer(n)) return -1;
    std::memcpy(r.data, f.data, static_cast<size_t>(n));
    r.len = n;
    r.timestamp = ts;
    lastTs.store(ts);
    return 0;
  });
  // A stamped frame whose probe time ran backwards was read and thrown
  // away: the multiplexer counts it as a bad read, so the user sees that the
  // probe's frames are being lost.
  if (rc == IFACE_DROPPED) return IFACE_DROPPED;
  return vemo::pcapio::ToReadResult(rc, count);
}

int EthernetEt2000Iface::Write(const uint8_t* data, int len) { return port.Send(data, len) == 0 ? 0 : -1; }
