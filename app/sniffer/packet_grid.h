#pragma once
// PacketGrid: the sniffer's table, a panel holding a grid with one row per
// captured packet: interface, direction, absolute and relative timestamps,
// length and the bytes in hexadecimal (texts: app/sniffer/packet_rows.h).
//
// The grid does not collect packets: once a second the sniffer hands it a
// view of its display ring (ShowRing). The rows are not copied into cells:
// the grid's table makes a row's texts when the grid draws that row, so
// showing a ring of a million packets costs as much as showing the rows that
// fit in the window. The view borrows the ring's packets: the sniffer clears
// the grid before it drops packets it may show (PacketRing).
//
// Threads: GUI thread only. `mutex` orders the resizing with the refreshes;
// the sniffer holds its panel mutex around every call (panel mutex -> this
// mutex; the ring's mutexes are never held while this one is taken).
#include <wx/panel.h>

#include <mutex>

#include "app/sniffer/packet_ring.h"

class wxGrid;
class PacketTable;

class PacketGrid : public wxPanel {
 public:
  static constexpr int kRowLabelWidth = 50;
  static constexpr int kRowHeight = 20;

  PacketGrid(wxWindow* parent, const wxPoint& pos, const wxSize& size);
  ~PacketGrid() override;

  // Sizes the panel and the grid to `size`, gives the payload column the
  // width the other columns leave, or the width of the longest payload shown
  // where that is more (unless it is hidden), and recomputes the number of
  // rows that fit.
  void Resize(const wxSize& size);

  // Shows `count` packets of a ring array of `capacity` entries, starting at
  // index `start` and wrapping, oldest first, and brings the last row into
  // view; the grid redraws once. "TS REL" of the first row is 0. With no
  // packet the grid shows no rows.
  void ShowRing(SniffedPacket* const* packets, int start, int count, int capacity);

  // Deletes every row.
  void Clear();

  // Room for the payload text of packets of `bytes` bytes, the largest the
  // interfaces give; set by the sniffer before each start. A longer packet
  // (a looped-back command) grows the buffer when it is shown.
  void SetPayloadCapacity(int bytes);
  int GetPayloadCapacity() const;

  // Rows that fit in the grid's client area (0 when none does); 1 before
  // the first Resize.
  int GetVisibleRows() const { return visibleRows; }

  wxGrid* grid;

 private:
  // Widens the payload column to the rest of the width, or to the longest
  // payload seen since the last clear where that is wider (mutex held).
  void FitPayloadColumn();
  // Takes the longest payload among the packets of `v` not seen yet.
  void NoteLongestPayload(const RingView& v);

  PacketTable* table;  // owned by the grid
  int visibleRows = 1;
  int longestPayload = 0;     // bytes, since the last clear
  uint32_t lastSequence = 0;  // capture number of the newest packet seen
  int payloadWidth = 0;       // the column width for payloads of payloadWidthBytes
  int payloadWidthBytes = 0;
  std::mutex mutex;
};
