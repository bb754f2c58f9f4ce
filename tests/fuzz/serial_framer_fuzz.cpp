// Fuzz target for the serial driver's packet cutting, fed byte streams. The
// first seven bytes choose the packet rules; they are written into the
// driver's config text and read back as its Open reads them. The rest is
// the line: chunks of [length][silence before it in ms][bytes]. The framer
// reads the line as the driver's Read does, on a clock that only moves when
// the line is quiet (by the wait each read asks for). Checks:
//  - every byte of the line leaves in order: the packets, the bytes of full
//    buffers dropped, and what is still held add up to the line;
//  - a packet holds 1 to 512 bytes, and the end character, when that rule
//    is on, only ever ends a packet;
//  - timestamps never go back.
#include <wx/string.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "iface/serial/serial_framer.h"
#include "iface/serial/uart_iface.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

const char* const kName = "serial_framer";

// The line: chunks that arrive at given times.
struct Line {
  struct Chunk {
    uint64_t at;  // µs
    std::vector<uint8_t> bytes;
    size_t taken = 0;
  };
  std::deque<Chunk> chunks;
  uint64_t now = 1000000;
  size_t read = 0;  // bytes handed to the framer

  int Read(uint8_t* buf, int n) {
    int got = 0;
    while (got < n && !chunks.empty() && chunks.front().at <= now) {
      Chunk& c = chunks.front();
      const size_t k = std::min(c.bytes.size() - c.taken, static_cast<size_t>(n - got));
      std::copy_n(c.bytes.begin() + static_cast<long>(c.taken), k, buf + got);
      c.taken += k;
      got += static_cast<int>(k);
      if (c.taken == c.bytes.size()) chunks.pop_front();
    }
    read += static_cast<size_t>(got);
    return got;
  }
  // The driver's wait for the line: until bytes arrive or the wait ends.
  void Wait(int ms) {
    const uint64_t until = now + static_cast<uint64_t>(ms) * 1000;
    now = !chunks.empty() && chunks.front().at > now ? std::min(until, chunks.front().at) : until;
  }
};

}  // namespace

void FuzzSerialFramer(const uint8_t* data, size_t size) {
  vemofuzz::Input in(data, size);
  static const char* const kTypes[] = {"U8", "LE16", "BE16", "W32"};
  const uint8_t switches = in.Byte();
  const uint8_t endChar = in.Byte();
  const uint16_t timeoutMs = in.U16() % 2000;
  const uint16_t lenOffs = in.U16() % 600;
  const char* type = kTypes[in.Byte() & 3];
  UartIface u;
  u.SetConfig(wxString::Format(
      "Device /dev/null, Baud rate 115200, Parity None, Stop bits 1, End char val 0x%x, End char enable %d, "
      "Timeout val %u, Timeout enable %d, End len offs %u, End len type %s, End len enable %d",
      endChar, switches & 1, timeoutMs, (switches >> 1) & 1, lenOffs, type, (switches >> 2) & 1));
  FramingRules rules;
  if (!u.ReadRules(&rules).empty()) vemofuzz::Fail(kName, "rules written as numbers were refused");

  Line line;
  std::vector<uint8_t> stream;
  uint64_t at = line.now;
  while (in.Left() > 0 && line.chunks.size() < 256) {
    const size_t n = in.Byte();
    at += static_cast<uint64_t>(in.Byte()) * 1000;
    Line::Chunk c;
    c.at = at;
    c.bytes = in.Bytes(n);
    stream.insert(stream.end(), c.bytes.begin(), c.bytes.end());
    if (!c.bytes.empty()) line.chunks.push_back(std::move(c));
  }

  SerialFramer framer;
  framer.SetRules(rules);
  std::vector<uint8_t> out;  // packets and dropped bytes, in line order
  size_t checked = 0;        // bytes of `out` compared with the line so far
  uint64_t lastTs = 0;
  PacketRec rec;
  rec.ResizeBuffer(SerialFramer::kBufSize);
  // Enough calls to read the line, cut every packet and wait out the
  // silence rule after the last byte.
  const size_t calls = stream.size() * 2 + line.chunks.size() * 4 + 64;
  for (size_t i = 0; i < calls; ++i) {
    const int held = framer.Buffered();
    const size_t readBefore = line.read;
    int waitMs = 0;
    const int rc = framer.Next([&](uint8_t* b, int n) { return line.Read(b, n); }, [&] { return line.now; }, &rec,
                               &waitMs);
    if (rc == 0) {
      if (rec.len < 1 || rec.len > SerialFramer::kBufSize) vemofuzz::Fail(kName, "packet length");
      if (rules.endCharEnable) {
        const auto* hit = std::find(rec.data, rec.data + rec.len, rules.endChar);
        if (hit != rec.data + rec.len && hit != rec.data + rec.len - 1)
          vemofuzz::Fail(kName, "the end character inside a packet");
      }
      if (rec.timestamp < lastTs) vemofuzz::Fail(kName, "a timestamp went back");
      lastTs = rec.timestamp;
      out.insert(out.end(), rec.data, rec.data + rec.len);
    } else if (rc == -1) {
      if (held != SerialFramer::kBufSize || line.read != readBefore)
        vemofuzz::Fail(kName, "a failed read that was no full buffer");
      out.insert(out.end(), stream.begin() + static_cast<long>(out.size()),
                 stream.begin() + static_cast<long>(out.size()) + held);
    } else if (rc == IFACE_NO_DATA) {
      if (waitMs < 0 || waitMs > SerialFramer::kIdleWaitMs) vemofuzz::Fail(kName, "wait out of range");
      if (waitMs > 0) line.Wait(waitMs);
      else if (line.read == readBefore) line.Wait(1);  // nothing came and nothing to wait for
    } else {
      vemofuzz::Fail(kName, "unknown result");
    }
    if (out.size() + static_cast<size_t>(framer.Buffered()) != line.read)
      vemofuzz::Fail(kName, "bytes lost or made up");
    if (!std::equal(out.begin() + static_cast<long>(checked), out.end(), stream.begin() + static_cast<long>(checked)))
      vemofuzz::Fail(kName, "bytes out of order");
    checked = out.size();
  }
}

VEMO_FUZZ_ENTRY(FuzzSerialFramer)
