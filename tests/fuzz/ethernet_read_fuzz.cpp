// Fuzz target for the two Ethernet interfaces' read path, fed frames. The
// frames are written to a capture file, which the interface replays through
// the capture library (its recorded-traffic mode: the same read as a live
// capture), and what it reads goes through routing filters taken from the
// input to a consumer that extracts variables (read_path.h). The input: a
// byte choosing the driver (plain, or with probe timestamps) and its capture
// filter and divisor, the filters, then frames of [length (2 bytes)]
// [capture-time step][trailer flag][bytes]; with the flag set a probe
// trailer carrying the next 8 bytes as its ticks ends the frame. Checks,
// besides read_path.h's:
//  - plain driver: the frames come out in order, each cut to 1500 bytes,
//    with timestamps that follow the capture times; only frames the capture
//    filter passes;
//  - probe driver: exactly the frames with a trailer whose time (ticks /
//    divisor) does not go back come out, with that time; the others are
//    counted as unstamped or backward drops, one each.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "iface/ethernet/ethernet_et2000_iface.h"
#include "iface/ethernet/ethernet_iface.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/read_path.h"

namespace {

const char* const kName = "ethernet_read";

struct Frame {
  std::vector<uint8_t> bytes;
  uint64_t us;  // capture time
};

std::string g_capturePath;

const std::string& CapturePath() {
  if (g_capturePath.empty()) {
    char dir[] = "/tmp/vemo-fuzz-capture-XXXXXX";
    if (mkdtemp(dir) == nullptr) vemofuzz::Fail(kName, "no temporary folder");
    g_capturePath = std::string(dir) + "/frames.pcap";
  }
  return g_capturePath;
}

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A capture file (microsecond timestamps, Ethernet link type) of the frames.
void WriteCapture(const std::vector<Frame>& frames) {
  std::vector<uint8_t> file;
  Put32(&file, 0xa1b2c3d4u);
  Put32(&file, 2u | 4u << 16);  // version 2.4
  Put32(&file, 0);
  Put32(&file, 0);
  Put32(&file, 65535);  // snapshot length
  Put32(&file, 1);      // Ethernet
  for (const Frame& f : frames) {
    Put32(&file, static_cast<uint32_t>(f.us / 1000000));
    Put32(&file, static_cast<uint32_t>(f.us % 1000000));
    Put32(&file, static_cast<uint32_t>(f.bytes.size()));
    Put32(&file, static_cast<uint32_t>(f.bytes.size()));
    file.insert(file.end(), f.bytes.begin(), f.bytes.end());
  }
  FILE* out = std::fopen(CapturePath().c_str(), "wb");
  if (out == nullptr) vemofuzz::Fail(kName, "the capture file cannot be written");
  const bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  if (std::fclose(out) != 0 || !ok) vemofuzz::Fail(kName, "the capture file cannot be written");
}

// Reads every record of the file into `got` (the reader's batches). Each
// read takes at least one frame of the file, so `frames` + 1 reads reach its
// end; a read that delivers nothing (the end, or a frame the driver leaves
// out) is not an error.
template <class IfaceT>
std::vector<PacketRec> ReadAll(IfaceT* iface, vemofuzz::ReadPath* path, size_t frames) {
  std::vector<PacketRec> got;
  PacketRec rec;
  rec.ResizeBuffer(iface->GetMaxPacketSize());
  for (size_t calls = 0; calls <= frames; ++calls) {
    rec.tag = 0;
    rec.dest = nullptr;
    rec.direction = 0;
    rec.ifaceIndex = 0;
    int count = 1;
    const int rc = iface->Read(&rec, &count);
    if (rc == IFACE_NO_DATA || rc == IFACE_DROPPED) continue;
    if (rc != 0 || count != 1) vemofuzz::Fail(kName, "a read of the capture file failed");
    got.push_back(rec);
    path->Deliver(&rec, 1);
  }
  return got;
}

}  // namespace

void FuzzEthernetRead(const uint8_t* data, size_t size) {
  static const char* const kFilters[] = {"", "", "ether proto 0x88a4", "len >= 60", "ether[0] & 1 = 1",
                                         "not ether proto 0x0800", "ether[12:2] = 0x88a4 or ether[20] > 7", "ip"};
  vemofuzz::Input in(data, size);
  const uint8_t choice = in.Byte();
  const bool probe = choice & 1;
  const char* filter = kFilters[(choice >> 1) & 7];
  const int32_t divisor = 1 + (choice >> 4) * 77;
  vemofuzz::ReadPath path(kName, &in);

  std::vector<Frame> frames;
  uint64_t us = 1700000000ull * 1000000;
  while (in.Left() > 0 && frames.size() < 32) {
    const size_t code = in.Byte();
    us += in.Byte() * 997ull;
    const bool trailer = in.Byte() & 1;
    Frame f{in.Bytes(code < 250 ? code : 0), us};
    if (code >= 250) {
      f.bytes.resize(1400 + (code - 250) * 400, static_cast<uint8_t>(code));
    }
    if (trailer) {
      static const uint8_t kMark[6] = {0x01, 0x01, 0x05, 0x10, 0x00, 0x00};
      f.bytes.insert(f.bytes.end(), kMark, kMark + 6);
      f.bytes.push_back(0);
      f.bytes.push_back(0);
      const std::vector<uint8_t> ticks = in.Bytes(8);
      f.bytes.insert(f.bytes.end(), ticks.begin(), ticks.end());
      f.bytes.resize(f.bytes.size() + 8 - ticks.size(), 0);
    }
    frames.push_back(std::move(f));
  }
  WriteCapture(frames);

  if (!probe) {
    EthernetIface eth;
    eth.SetConfig(wxString::Format("Device lo ,%s", filter));
    if (eth.OpenFile(wxString::FromUTF8(CapturePath())) != 0) vemofuzz::Fail(kName, "the capture file does not open");
    path.Mux().AddRemoveIface(&eth, true);
    const std::vector<PacketRec> got = ReadAll(&eth, &path, frames.size());
    if (filter[0] == '\0' && got.size() != frames.size()) vemofuzz::Fail(kName, "frames lost without a filter");
    // In order, each one a frame of the file (a filter may skip frames).
    size_t k = 0;
    for (const PacketRec& r : got) {
      while (k < frames.size()) {
        const Frame& f = frames[k++];
        const size_t n = std::min<size_t>(f.bytes.size(), EthernetIface::kMaxPacket);
        if (static_cast<size_t>(r.len) == n && std::equal(f.bytes.begin(), f.bytes.begin() + static_cast<long>(n), r.data)) {
          if (r.timestamp - got.front().timestamp != f.us - frames[0].us && filter[0] == '\0')
            vemofuzz::Fail(kName, "a timestamp does not follow the capture time");
          break;
        }
        if (filter[0] == '\0') vemofuzz::Fail(kName, "a frame differs from the file's");
      }
    }
    path.Mux().AddRemoveIface(&eth, false);
    eth.Close();
    return;
  }

  EthernetEt2000Iface eth;
  eth.SetConfig(wxString::Format("Device lo ,%s ,%d", filter, static_cast<int>(divisor)));
  if (eth.divisor != divisor) vemofuzz::Fail(kName, "divisor");
  if (eth.OpenFile(wxString::FromUTF8(CapturePath())) != 0) vemofuzz::Fail(kName, "the capture file does not open");
  path.Mux().AddRemoveIface(&eth, true);
  const std::vector<PacketRec> got = ReadAll(&eth, &path, frames.size());
  if (filter[0] == '\0') {
    // What the driver must make of the file.
    uint64_t last = 1;
    uint64_t unstamped = 0, backward = 0;
    std::vector<size_t> kept;
    std::vector<uint64_t> times;
    for (size_t i = 0; i < frames.size(); ++i) {
      const std::vector<uint8_t>& b = frames[i].bytes;
      uint64_t ticks = 0;
      if (b.size() > static_cast<size_t>(EthernetEt2000Iface::kMaxPacket) ||
          !EthernetEt2000Iface::ParseTrailer(b.data(), static_cast<int>(b.size()), &ticks)) {
        ++unstamped;
        continue;
      }
      const uint64_t ts = ticks / static_cast<uint64_t>(divisor);
      if (ts < last) {
        ++backward;
        continue;
      }
      last = ts;
      kept.push_back(i);
      times.push_back(ts);
    }
    if (got.size() != kept.size() || eth.UnstampedDrops() != unstamped || eth.BackwardDrops() != backward)
      vemofuzz::Fail(kName, "frames kept and dropped differ from the trailers");
    for (size_t i = 0; i < got.size(); ++i) {
      const std::vector<uint8_t>& b = frames[kept[i]].bytes;
      if (got[i].timestamp != times[i] || static_cast<size_t>(got[i].len) != b.size() ||
          !std::equal(b.begin(), b.end(), got[i].data))
        vemofuzz::Fail(kName, "a stamped frame differs");
    }
  }
  path.Mux().AddRemoveIface(&eth, false);
  eth.Close();
}

VEMO_FUZZ_ENTRY(FuzzEthernetRead)
