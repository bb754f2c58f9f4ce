// Fuzz target for the UDP interface's read path, fed datagrams. A UDP
// interface bound on the loopback address sends each datagram to itself
// through the multiplexer (the command panel's way: written, then looped
// back to the consumer), and its reader's way reads it back and dispatches
// it through routing filters taken from the input to a consumer that
// extracts variables (read_path.h). The input: the filters, then datagrams
// of [length][bytes]; a length of 255 makes the largest datagram, its bytes
// repeating the ones given (once per input: most traffic is small). Checks,
// besides read_path.h's:
//  - every datagram is read back whole and unchanged, one per read, empty
//    ones included, with a timestamp that never goes back.
#include <algorithm>
#include <memory>
#include <vector>

#include "iface/udp/udp_iface.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/read_path.h"

namespace {

const char* const kName = "udp_read";
constexpr size_t kLargestDatagram = 65507;  // IPv4's limit

}  // namespace

void FuzzUdpRead(const uint8_t* data, size_t size) {
  vemofuzz::Input in(data, size);
  vemofuzz::ReadPath path(kName, &in);
  // One interface stays open for the whole run, as the program keeps its
  // interfaces open while it acquires: every input reads back all it sent,
  // so each starts with an empty socket.
  static UdpIface& udp = *[] {
    auto* u = new UdpIface;
    u->SetConfig("127.0.0.1,0,127.0.0.1,9,0");
    if (u->Open() != 0) vemofuzz::Fail(kName, "no loopback socket: " + u->LastError());
    u->dstPort = u->BoundPort();  // writes go to itself
    u->name = "udp";
    return u;
  }();
  path.Mux().AddRemoveIface(&udp, true);

  // The reader's records, as a reader thread makes them.
  std::vector<PacketRec> recs(static_cast<size_t>(std::max(1, udp.GetMaxPacketsPerRead())));
  for (PacketRec& r : recs) r.ResizeBuffer(udp.GetMaxPacketSize());
  uint64_t lastTs = 0;
  bool largest = false;
  for (int sent = 0; in.Left() > 0 && sent < 32; ++sent) {
    size_t want = in.Byte();
    std::vector<uint8_t> dgram = in.Bytes(want);
    if (want == 255 && !largest) {
      largest = true;
      if (dgram.empty()) dgram.push_back(0x5a);
      while (dgram.size() < kLargestDatagram)
        dgram.insert(dgram.end(), dgram.begin(),
                     dgram.begin() + static_cast<long>(std::min(dgram.size(), kLargestDatagram - dgram.size())));
    }
    if (!path.Send(dgram, 0)) vemofuzz::Fail(kName, "a datagram was not sent");

    for (PacketRec& r : recs) {
      r.tag = 0;
      r.flags &= ~PacketRec::FLAG_TRIGGER;
      r.dest = nullptr;
      r.direction = 0;
      r.ifaceIndex = 0;
    }
    int count = static_cast<int>(recs.size());
    const int rc = udp.Read(recs.data(), &count);
    if (rc != 0) vemofuzz::Fail(kName, "a datagram sent on the loopback was not read");
    if (count != 1) vemofuzz::Fail(kName, "one datagram, one packet");
    const PacketRec& r = recs[0];
    if (r.len != static_cast<int32_t>(dgram.size()) || !std::equal(dgram.begin(), dgram.end(), r.data))
      vemofuzz::Fail(kName, "the datagram read differs from the one sent");
    if (r.timestamp < lastTs) vemofuzz::Fail(kName, "a timestamp went back");
    lastTs = r.timestamp;
    path.Deliver(recs.data(), count);
  }
  path.Mux().AddRemoveIface(&udp, false);
}

VEMO_FUZZ_ENTRY(FuzzUdpRead)
