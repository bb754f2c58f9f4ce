#include "iface/can/can_iface.h"

#include "iface/can/can_header.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <thread>

#include "iface/can/can_avd.h"
#include "iface/can/can_cfg_dlg.h"
#include "iface/can/can_config_text.h"
#include "platform/clock.h"
#include "platform/numtext.h"

using namespace vemo::platform;

const char* const CanBaudTexts[kCanBaudCount] = {"10", "20", "50", "100", "125", "250", "500", "800", "1000"};
const uint32_t CanBaudNtcanIndex[kCanBaudCount] = {13, 11, 9, 7, 6, 4, 2, 14, 0};

namespace {

bool IsBusEntry(const wxString& entry, wxString* device) {
  wxString t = entry;
  t.Trim(false);
  if (!t.StartsWith("Bus ") && t != "Bus") return false;
  *device = t.Mid(3);
  device->Trim(true).Trim(false);
  return true;
}

}  // namespace

CanIface::CanIface() : rxRecords(new CanRxRecord[kMaxFramesPerRead]) {}

CanIface::~CanIface() = default;  // the owner closes first

wxString CanIface::GetDriverName() { return DriverNames[DRIVER_ESD_CAN]; }

void CanIface::SetConfig(const wxString& config) {
  wxString text = config;

  RemoveFirst(&text, "Device");
  ReadCanNumber(TakeField(&text), 10, &net);

  RemoveFirst(&text, "Baudrate");
  int32_t rate = 0;
  if (ReadCanNumber(TakeField(&text), 10, &rate)) {
    // An unknown rate keeps the index already set.
    for (int i = 0; i < kCanBaudCount; ++i) {
      if (std::to_string(rate) == CanBaudTexts[i]) {
        baudIndex = i;
        break;
      }
    }
  }

  RemoveFirst(&text, "ID len");
  ReadCanNumber(text, 10, &ext29);

  const int comma = text.Find(',');
  wxString rest = comma == wxNOT_FOUND ? wxString() : text.Mid(comma + 1);
  while (!rest.empty()) {
    const int next = rest.Find(',');
    const wxString entry = next == wxNOT_FOUND ? rest : rest.Left(next);
    rest = next == wxNOT_FOUND ? wxString() : rest.Mid(next + 1);
    wxString device;
    if (IsBusEntry(entry, &device)) bus = device;
    else ranges.Add(entry);
  }
}

wxString CanIface::GetConfig() {
  const int b = baudIndex >= 0 && baudIndex < kCanBaudCount ? baudIndex : 8;
  wxString out = wxString::Format("Device %d, Baudrate %s, ID len %d", static_cast<int>(net), CanBaudTexts[b],
                                  static_cast<int>(ext29));
  if (!bus.empty()) out += ", Bus " + bus;
  for (size_t i = 0; i < ranges.GetCount(); ++i) {
    wxString r = ranges[i];
    r.Trim(false);
    ranges[i] = r;
    out += ", " + r;
  }
  return out;
}

int CanIface::Configure(wxWindow* parent) {
  CanCfgDlg dlg(parent, &baudIndex, &net, &ext29, &ranges, &bus);
  dlg.SetSize(CanCfgDlg::kWidth, CanCfgDlg::kHeight);
  return dlg.ShowModal() == 1 ? 1 : 0;
}

void CanIface::ShowAVD(wxWindow* parent, int32_t* filterPos, int32_t* filterLen, uint32_t* filterMask,
                       uint32_t* filterValue, int32_t* varPos, uint32_t* varMask, int32_t* varType) {
  CanAVD dlg(parent, filterPos, filterLen, filterMask, filterValue, varPos, varMask, varType);
  dlg.ShowModal();
}

bool CanIface::ParseRange(const wxString& text, uint32_t* lower, uint32_t* higher) {
  const std::string s = text.ToStdString();
  const size_t dash = s.find('-');
  const size_t gt = s.find('>');
  uint64_t lo = 0, hi = 0;
  if (!ParseHexPrefix(s.substr(0, dash), &lo)) return false;
  if (gt == std::string::npos || !ParseHexPrefix(s.substr(gt + 1), &hi)) return false;
  // Identifiers above 0x7FF do not exist on an 11-bit net: a hand-edited
  // "0x0 -> 0xffffffff" enables the whole space, not four billion calls.
  hi = std::min<uint64_t>(hi, 0x7FF);
  if (lo > hi) return false;
  *lower = static_cast<uint32_t>(lo);
  *higher = static_cast<uint32_t>(hi);
  return true;
}

int CanIface::Open() {
  Close();  // a net left open by an earlier run is released, not leaked
  lastError.clear();
  const int b = baudIndex >= 0 && baudIndex < kCanBaudCount ? baudIndex : 8;
  CanHandle h = 0;
  int rc = canOpen(net, 0, kTxQueue, kRxQueue, kTimeoutMs, kTimeoutMs, &h, bus.ToStdString());
  if (rc != CAN_OK) {
    // Named as the user chose it: the "Bus" setting, or the net's SocketCAN device.
    const std::string device = bus.empty() ? "can" + std::to_string(net) : bus.ToStdString();
    lastError = "CAN bus " + device + " cannot be opened: " + canLastError();
    return -1;
  }
  auto fail = [&](const std::string& what) {
    canClose(h);
    lastError = what;
    return -1;
  };
  // The net must run at the configured rate: a net that cannot be brought
  // to it fails the open instead of failing every write later.
  if (canSetBaudrate(h, CanBaudNtcanIndex[b] & 0xFFFF) != CAN_OK) return fail("canSetBaudrate: " + canLastError());
  if (canIoctl(h, CAN_IOCTL_FLUSH_RX, nullptr) != CAN_OK) return fail("flushing the receive queue failed");
  for (size_t i = 0; i < ranges.GetCount(); ++i) {
    uint32_t lo = 0, hi = 0;
    if (!ParseRange(ranges[i], &lo, &hi)) continue;
    for (uint32_t id = lo; id <= hi; ++id) canIdAdd(h, static_cast<int32_t>(id));
  }
  if (ext29 != 0) canIdAdd(h, CAN_ID_29BIT);
  // The adapter's clock must run before timestamps mean anything; one that
  // never starts fails the open instead of hanging it.
  const uint64_t deadline = TickCountMs() + kClockWaitMs;
  for (;;) {
    uint64_t ts = 0;
    canIoctl(h, CAN_IOCTL_TIMESTAMP, &ts);
    if (ts != 0) break;
    if (TickCountMs() > deadline) return fail("the adapter's timestamp clock does not run");
    std::this_thread::yield();
  }
  handle.store(h);
  return 0;
}

void CanIface::Close() {
  const CanHandle h = handle.exchange(0);
  if (h != 0) canClose(h);
}

void CanIface::FlushRx() { canIoctl(handle.load(), CAN_IOCTL_FLUSH_RX, nullptr); }

uint64_t CanIface::GetTimestamp() {
  uint64_t ts = 0;
  canIoctl(handle.load(), CAN_IOCTL_TIMESTAMP, &ts);
  return ts;
}

uint64_t CanIface::GetTimestampUnit() {
  uint64_t freq = 0;
  canIoctl(handle.load(), CAN_IOCTL_TIMESTAMP_FREQ, &freq);
  if (freq == 0) return 1;  // closed: no frequency to divide by
  return static_cast<uint64_t>(1000000.0 / static_cast<double>(freq));
}

int CanIface::RecordsToPackets(const CanRxRecord* rx, int n, PacketRec* recs) {
  int filled = 0;
  for (int i = 0; i < n; ++i) {
    const CanRxRecord& r = rx[i];
    if ((r.id & CAN_ID_EVENT) != 0) continue;
    const int dlc = std::min(r.len & 0x0F, 8);
    PacketRec& p = recs[filled];
    if (p.data == nullptr || p.capacity < 4 + dlc) continue;  // the reader's buffers hold 16 bytes
    uint32_t header;
    if ((r.id & CAN_ID_29BIT) != 0) header = (static_cast<uint32_t>(r.id) & 0x1FFFFFFFu) | kCanHeader29Bit;
    else header = static_cast<uint32_t>(r.id) & 0xFFFFu;
    if ((r.len & CAN_LEN_RTR) != 0) header |= kCanHeaderRemote;
    PutCanHeader(p.data, header);
    std::memcpy(p.data + 4, r.data, static_cast<size_t>(dlc));
    p.len = 4 + dlc;
    p.timestamp = r.timestamp;
    ++filled;
  }
  return filled;
}

int CanIface::Read(PacketRec* recs, int* count) {
  int32_t n = std::min(*count, kMaxFramesPerRead);
  if (n <= 0) {
    *count = 0;
    return 0;
  }
  const int rc = canReadT(handle.load(), rxRecords.get(), &n, nullptr);
  // The receive time-out only says that the bus was quiet for 100 ms: a
  // read that found nothing, not a failed one.
  if (rc == CAN_ERR_RX_TIMEOUT) return IFACE_NO_DATA;
  if (rc != CAN_OK) return rc;
  *count = RecordsToPackets(rxRecords.get(), n, recs);
  return 0;
}

int CanIface::Write(const uint8_t* data, int len) {
  if (data == nullptr || len < 4 || len > 12) return -1;
  CanTxRecord t;
  std::memset(&t, 0, sizeof t);
  const uint32_t header = GetCanHeader(data);
  if ((data[3] & 0x80) != 0) {
    const uint32_t id = header & 0x7FFFFFFFu;
    if (id > 0x1FFFFFFFu) return -1;  // a remote request or bit 29
    t.id = static_cast<int32_t>(id | static_cast<uint32_t>(CAN_ID_29BIT));
  } else {
    const uint32_t id = header & 0xFFFFu;
    if (data[1] > 7 || data[2] != 0 || data[3] != 0 || id == 0) return -1;
    t.id = static_cast<int32_t>(id);
  }
  t.len = static_cast<uint8_t>(len - 4);
  std::memcpy(t.data, data + 4, static_cast<size_t>(len - 4));
  int32_t one = 1;
  return canWrite(handle.load(), &t, &one, nullptr) == CAN_OK ? 0 : -1;
}
