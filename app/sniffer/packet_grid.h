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

#include <cstdint>
#include <mutex>
#include <vector>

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
  // width the other columns leave (unless it is hidden), and recomputes the
  // number of rows that fit.
  void Resize(const wxSize& size);

  // Shows `count` packets of a ring array of `capacity` entries, starting at
  // index `start` and wrapping, oldest first, and brings the last row into
  // view. "TS REL" of the first row is 0. With no packet the grid shows no
  // rows. When the number of rows stays the same (a refresh while running,
  // once the grid is full), only the rows on the screen whose texts changed
  // are drawn again: a refresh that brings no packet draws nothing.
  void ShowRing(SniffedPacket* const* packets, int start, int count, int capacity);

  // Deletes every row.
  void Clear();

  // Room for the payload text of packets of `bytes` bytes, the largest the
  // interfaces give; set by the sniffer before each start. A cell makes only
  // the bytes that fit its width, so the buffer never needs more than that.
  void SetPayloadCapacity(int bytes);
  int GetPayloadCapacity() const;

  // The interface texts the "Iface" column is to show (each interface's
  // name, received and looped back); the column grows to hold the widest.
  void SetIfaceNames(const std::vector<wxString>& names);

  // Gives column `col` the width of its title, or of the texts it shows
  // where they need more (the timestamps' 20 digits, the interface names);
  // the payload column takes the rest of the width at the next Resize.
  void ResetColumnWidth(int col);

  // Rows that fit in the grid's client area (0 when none does); 1 before
  // the first Resize.
  int GetVisibleRows() const { return visibleRows; }

  // What the paints cost since construction, for tests: payload cells
  // drawn and payload bytes turned into text.
  int64_t PayloadCellsDrawn() const;
  int64_t PayloadBytesFormatted() const;

  wxGrid* grid;

 private:
  // Gives the payload column the rest of the width (mutex held).
  void FitPayloadColumn();
  // Widens the row labels to the capture numbers of `v` (mutex held);
  // true when their width changed.
  bool FitRowLabels(const RingView& v);
  // Draws again the rows on the screen whose texts differ from what they
  // showed (mutex held): a row changes with its packet, or with the packet
  // above it ("TS REL").
  void RefreshChangedRows(const RingView& v);
  // Notes the capture numbers of the rows on the screen (mutex held).
  void NoteShownRows();
  // The width column `col` needs for its texts (0: its title decides).
  int ContentWidth(int col);

  PacketTable* table;  // owned by the grid
  int visibleRows = 1;
  int labelDigits = 0;           // digits the row labels have room for
  std::vector<wxString> ifaceNames;
  // The capture numbers shown by rows shownFirst.. on the screen at the
  // last refresh (a number identifies its packet until the next clear).
  int shownFirst = 0;
  std::vector<uint32_t> shownSequences;
  std::mutex mutex;
};
