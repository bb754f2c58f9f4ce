#pragma once
// The texts of the packet grid's rows, made on demand from a view of the
// sniffer's display ring: the grid asks only for the rows it draws, so a
// ring of a million packets costs nothing until it is scrolled to.
//
// Columns: 0 "Iface" (interface name), 1 "R/T" ("RX"/"TX"), 2 "TS ABS"
// (timestamp), 3 "TS REL" (timestamp minus the row above's, unsigned 64-bit;
// 0 for the first row), 4 "Len", 5 "payload" (each byte as "%02x ").
// The row label is the packet's capture number.
//
// GUI thread only (the view borrows the ring's packets; see PacketRing).
#include <wx/string.h>

#include <cstdint>
#include <climits>
#include <vector>

#include "app/sniffer/packet_ring.h"

namespace vemo::app {

constexpr int kPacketColumns = 6;
constexpr int kPayloadColumn = 5;

// "Iface", "R/T", "TS ABS", "TS REL", "Len", "payload"; empty outside 0..5.
wxString PacketColumnTitle(int col);

// The mark at the end of a payload text that shows only the first bytes of
// its packet: "\u2026" (an ellipsis).
extern const wxString kPayloadCutMark;

// The payload column's text buffer: room for `capacity` bytes as text
// (3 characters each and a terminating zero), allocated once per start.
class PayloadText {
 public:
  PayloadText() { Reserve(1); }
  // Makes room for `bytes` bytes (at least 1); the buffer is replaced.
  void Reserve(int bytes);
  int Capacity() const { return capacity_; }
  // The payload of `p` as text: "%02x " per byte, lower-case, a blank after
  // every byte; empty for len 0. With `maxBytes` below the packet's length
  // only its first `maxBytes` bytes are made, followed by kPayloadCutMark:
  // a cell shows what fits its width, never a text it would cut itself.
  // A packet longer than the capacity (a looped-back command longer than
  // every interface's largest packet) grows the buffer to what is made, so
  // the text never overruns.
  wxString Format(const SniffedPacket& p, int maxBytes = INT32_MAX);

  // Bytes turned into text since construction: what the grid's paints cost.
  int64_t FormattedBytes() const { return formatted_; }

 private:
  int capacity_ = 0;
  int64_t formatted_ = 0;
  std::vector<char> text_;
};

// The text of cell (row, col) of `view`; empty outside the view.
wxString PacketCellText(const RingView& view, int row, int col, PayloadText* payload);

// The label of `row`: the packet's capture number ("%lu").
wxString PacketRowLabel(const RingView& view, int row);

}  // namespace vemo::app
