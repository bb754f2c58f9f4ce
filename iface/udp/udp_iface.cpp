#include "iface/udp/udp_iface.h"

#include <algorithm>
#include <new>

#include "iface/udp/udp_cfg_dlg.h"
#include "platform/clock.h"
#include "platform/numtext.h"

namespace {

// Addresses are converted to ASCII, characters above 127 becoming '_'.
std::string ToAscii(const wxString& s) {
  std::string out;
  out.reserve(s.length());
  for (wxUniChar c : s) out.push_back(c.GetValue() < 128 ? static_cast<char>(c.GetValue()) : '_');
  return out;
}

// Splits `rest` at its first ',': returns the part before it (all of it when
// there is none) and leaves the part after it in `rest`.
wxString NextField(wxString* rest) {
  const int comma = rest->Find(',');
  wxString field;
  if (comma == wxNOT_FOUND) {
    field = *rest;
    rest->clear();
  } else {
    field = rest->Left(comma);
    *rest = rest->Mid(comma + 1);
  }
  return field;
}

}  // namespace

void UdpIface::ReadPort(const wxString& field, uint32_t* port) {
  uint64_t v = 0;
  const std::string text = field.ToStdString();
  if (text.empty() || text[0] < '0' || text[0] > '9') return;
  if (vemo::platform::ParseUnsignedPrefix(text, &v) && v <= 65535) *port = static_cast<uint32_t>(v);
}

UdpIface::UdpIface() : ticksPerUs(vemo::platform::PerfTicksPerUs()) {}

UdpIface::~UdpIface() { sock.Close(); }

wxString UdpIface::GetDriverName() { return DriverNames[DRIVER_UDP]; }

void UdpIface::SetConfig(const wxString& config) {
  wxString rest = config;
  const wxString src = NextField(&rest);
  const wxString srcPortText = NextField(&rest);
  const wxString dst = NextField(&rest);
  const wxString dstPortText = NextField(&rest);
  wxString keep = rest;
  keep.Trim(true).Trim(false);
  // An empty address would never bind or send: keep the current one.
  if (!src.empty()) srcIp = src;
  ReadPort(srcPortText, &srcPort);
  if (!dst.empty()) dstIp = dst;
  ReadPort(dstPortText, &dstPort);
  keepOpen = (keep == "1");
}

wxString UdpIface::GetConfig() {
  return wxString::Format("%s,%d,%s,%d,%s", srcIp, static_cast<int>(srcPort), dstIp, static_cast<int>(dstPort),
                          keepOpen ? "1" : "0");
}

int UdpIface::Configure(wxWindow* parent) {
  UdpCfgDlg dlg(parent, srcIp, srcPort, dstIp, dstPort, keepOpen);
  dlg.SetSize(450, 200);
  const int rc = dlg.ShowModal();
  // The caller gets the fields back however the dialog was closed.
  dlg.GetValues(&srcIp, &srcPort, &dstIp, &dstPort, &keepOpen);
  return rc == 1 ? 1 : 0;
}

int UdpIface::Open() {
  ticksPerUs = vemo::platform::PerfTicksPerUs();
  const std::string ip = ToAscii(srcIp);
  const uint16_t port = static_cast<uint16_t>(srcPort & 0xFFFF);
  if (sock.IsOpen()) {
    // A socket kept from the last run is reused unless its address or port
    // has been changed since.
    if (sock.bound_ip() == ip && sock.bound_port() == port) {
      sock.ClearAbort();
      return 0;
    }
    sock.Close();
  }
  openError.clear();
  if (sock.Open(ip, port, kRecvBufferBytes, kRecvTimeoutMs) == 0) return 0;
  openError = wxString::Format("%s:%u: ", ip, static_cast<unsigned>(port)) + wxString::FromUTF8(sock.LastError());
  return -1;
}

void UdpIface::Close() {
  if (keepOpen) return;
  sock.Close();
}

void UdpIface::Abort() {
  // Wake the reader without closing: the descriptor is released by Close,
  // after the reader has been joined, and a kept socket keeps its queue.
  sock.Abort();
}

int UdpIface::Read(PacketRec* recs, int* count) {
  const int n = std::min(*count, kBurst);
  if (n < 1) return IFACE_NO_DATA;
  uint8_t* bufs[kBurst];
  int caps[kBurst];
  int lens[kBurst];
  for (int i = 0; i < n; ++i) {
    bufs[i] = recs[i].data;
    caps[i] = std::max(0, std::min(recs[i].capacity, kMaxPacket));
  }
  uint64_t arrivedNs[kBurst];
  const int got = sock.ReceiveBatch(bufs, caps, lens, n, arrivedNs);
  if (got < 1) return IFACE_NO_DATA;
  // Each datagram carries the time it arrived (PerfCounter's clock), not
  // the time its burst was taken.
  for (int i = 0; i < got; ++i) {
    // Arrival order is the order of the queue: a stamp never goes back
    // (the two clocks the kernel's stamp is converted between drift apart
    // by a few microseconds at most).
    lastTs_ = std::max(lastTs_, arrivedNs[i] / ticksPerUs);
    recs[i].timestamp = lastTs_;
    recs[i].len = std::max(0, std::min(lens[i], caps[i]));
  }
  *count = got;
  return 0;
}

int UdpIface::Write(const uint8_t* data, int len) {
  return sock.SendTo(ToAscii(dstIp), static_cast<uint16_t>(dstPort & 0xFFFF), data, len) == 0 ? 0 : -1;
}

uint64_t UdpIface::GetTimestamp() { return vemo::platform::PerfCounter() / ticksPerUs; }

uint64_t UdpIface::GetTimestampUnit() {
  const uint64_t f = vemo::platform::PerfFrequency();
  return f > 1000000ull ? 1 : 1000000ull / f;
}
