/*
 * Turns packets of a ring view into cell and label strings on request. PacketCellText finds the
 * packet through the view; payload text is built in the caller's PayloadText, whose buffer is
 * reused between cells and grows when a text needs more room.
 */
#include "app/sniffer/packet_rows.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace vemo::app {

namespace {
const char* const kTitles[kPacketColumns] = {"Iface", "R/T", "TS ABS", "TS REL", "Len", "payload"};

wxString Unsigned64(uint64_t v) {
  // The largest 64-bit value has 20 digits, so it fits with its terminating zero.
  char buf[24];
  const int n = std::snprintf(buf, sizeof buf, "%" PRIu64, v);
  return wxString::FromAscii(buf, static_cast<size_t>(n));
}
}  // namespace

const wxString kPayloadCutMark = wxString::FromUTF8("\xE2\x80\xA6");

wxString PacketColumnTitle(int col) {
  if (col < 0 || col >= kPacketColumns) return wxString();
  return kTitles[col];
}

void PayloadText::Reserve(int bytes) {
  if (bytes < 1) bytes = 1;
  text_.assign(static_cast<size_t>(bytes) * 3 + 1, '\0');
  capacity_ = bytes;
}

wxString PayloadText::Format(const SniffedPacket& p, int maxBytes) {
  if (p.len <= 0 || p.payload == nullptr) return wxString();
  // A negative maxBytes counts as 0, which leaves just the cut mark for a packet that has bytes.
  const int n = std::min<int>(p.len, std::max(maxBytes, 0));
  if (n > capacity_) Reserve(n);
  formatted_ += n;
  static const char kHex[] = "0123456789abcdef";
  // Bytes 0x0a 0xff become "0a ff ", six characters; with maxBytes 1 the result is "0a " and the
  // cut mark.
  char* out = text_.data();
  for (int i = 0; i < n; ++i) {
    const uint8_t b = p.payload[i];
    *out++ = kHex[b >> 4];
    *out++ = kHex[b & 15];
    *out++ = ' ';
  }
  *out = '\0';
  wxString text = wxString::FromAscii(text_.data(), static_cast<size_t>(out - text_.data()));
  if (n < p.len) text += kPayloadCutMark;
  return text;
}

wxString PacketCellText(const RingView& view, int row, int col, PayloadText* payload) {
  if (row < 0 || row >= view.count) return wxString();
  const SniffedPacket& p = *view.At(row);
  switch (col) {
    case 0:
      return p.ifaceName;
    case 1:
      return p.dirText != nullptr ? *p.dirText : wxString();
    case 2:
      return Unsigned64(p.timestamp);
    case 3:
      // A timestamp below the one above wraps around: 5 after 7 shows 18446744073709551614.
      return Unsigned64(row == 0 ? 0 : p.timestamp - view.At(row - 1)->timestamp);
    case 4:
      return wxString::Format("%d", static_cast<int>(p.len));
    case 5:
      return payload->Format(p);
    default:
      return wxString();
  }
}

wxString PacketRowLabel(const RingView& view, int row) {
  if (row < 0 || row >= view.count) return wxString();
  return wxString::Format("%lu", static_cast<unsigned long>(view.At(row)->sequence));
}

}  // namespace vemo::app
