/*
 * Captures Ethernet frames through the pcap port and stamps them in microseconds on the scale of
 * the system tick clock. Open or OpenFile starts the capture and resets the time base; the first
 * frame Read accepts then ties capture time to the tick clock, and later frames are placed by
 * their distance from it. The time fields are shared between Read and GetTimestamp and guarded by
 * timeMutex.
 */
#include "iface/ethernet/ethernet_iface.h"

#include <cstdio>
#include <cstring>

#include "iface/ethernet/ethernet_cfg_dlg.h"
#include "platform/clock.h"

using vemo::pcapio::Frame;

EthernetIface::EthernetIface() = default;

// The capture is normally closed by the owner before; the port closes a
// forgotten one itself.
EthernetIface::~EthernetIface() = default;

wxString EthernetIface::GetDriverName() { return DriverNames[DRIVER_ETHERNET]; }

void EthernetIface::SplitDeviceText(const wxString& config, wxString* dev, wxString* rest) {
  wxString text = config;
  // Replaces the first match only, so a device name that itself contains "Device", such as
  // "\Device\NPF_...", survives behind the prefix GetConfig writes.
  text.Replace("Device", "", false);
  // Splitting at the first comma leaves later commas in the rest, which may be a filter.
  const int comma = text.Find(',');
  *dev = comma == wxNOT_FOUND ? text : text.Left(comma);
  dev->Trim(true).Trim(false);
  *rest = comma == wxNOT_FOUND ? wxString() : text.Mid(comma + 1);
}

void EthernetIface::SetConfig(const wxString& config) { SplitDeviceText(config, &device, &pcapFilter); }

wxString EthernetIface::GetConfig() { return wxString::Format("Device %s ,%s", device, pcapFilter); }

int EthernetIface::Configure(wxWindow* parent) {
  // The dialog writes straight into the members, but the port sees a new device or filter only at
  // the next Open or OpenFile.
  EthernetCfgDlg dlg(parent, &device, &pcapFilter);
  dlg.SetSize(450, 200);
  return dlg.ShowModal() == 1 ? 1 : 0;
}

void EthernetIface::ResetTimeBase() {
  std::lock_guard<std::mutex> lock(timeMutex);
  firstPacket = true;
  firstPcapUs = 0;
  baseUs = 0;
  lastTs = 0;
}

int EthernetIface::Open() {
  vemo::pcapio::LiveOptions options;
  options.snapLen = kMaxPacket;
  options.promiscuous = true;
  options.timeoutMs = kReadTimeoutMs;
  openError.clear();
  const int rc = port.OpenLive(device.utf8_string(), options, pcapFilter.utf8_string());
  if (rc != 0) {
    openError = device.empty() ? wxString("no device given") : wxString::FromUTF8(port.LastError());
    std::fprintf(stderr, "Ethernet interface %s: %s\n", static_cast<const char*>(name.utf8_str()),
                 port.LastError().c_str());
    return -1;
  }
  // Reached only on success, so a failed open leaves the time base as it was.
  ResetTimeBase();
  return 0;
}

int EthernetIface::OpenFile(const wxString& path) {
  const int rc = port.OpenFile(path.utf8_string(), pcapFilter.utf8_string());
  if (rc != 0) return -1;
  ResetTimeBase();
  return 0;
}

void EthernetIface::Close() { port.Close(); }

int EthernetIface::Read(PacketRec* recs, int* count) {
  PacketRec& r = recs[0];
  const int rc = port.ReadOne([&](const Frame& f) {
    // Longer frames are cut to kMaxPacket bytes, and r.len then holds the cut length.
    int n = f.capLen < static_cast<uint32_t>(kMaxPacket) ? static_cast<int>(f.capLen) : kMaxPacket;
    if (r.capacity < n && !r.ResizeBuffer(n)) return -1;
    std::memcpy(r.data, f.data, static_cast<size_t>(n));
    const int64_t t = static_cast<int64_t>(f.ts.tv_sec) * 1000000 + f.ts.tv_usec;
    uint64_t ts;
    {
      std::lock_guard<std::mutex> lock(timeMutex);
      // If the tick clock reads 5000 ms at the first frame, that frame gets 5000000, and one
      // captured 250 us later gets 5000250.
      if (firstPacket) {
        firstPacket = false;
        baseUs = static_cast<int64_t>(vemo::platform::TickCountMs()) * 1000;
        firstPcapUs = t;
      }
      ts = static_cast<uint64_t>(baseUs + (t - firstPcapUs));
      lastTs = ts;
    }
    r.timestamp = ts;
    r.len = n;
    return 0;
  });
  return vemo::pcapio::ToReadResult(rc, count);
}

int EthernetIface::Write(const uint8_t* data, int len) { return port.Send(data, len) == 0 ? 0 : -1; }

uint64_t EthernetIface::GetTimestamp() {
  std::lock_guard<std::mutex> lock(timeMutex);
  // Before the first frame there is no lastTs to report, so the running clock stands in, in the
  // same unit and on the same scale as the base Read will set.
  if (firstPacket) return vemo::platform::TickCountMs() * 1000;
  return lastTs;
}
