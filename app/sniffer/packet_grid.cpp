#include "app/sniffer/packet_grid.h"

#include <wx/grid.h>

#include <algorithm>

#include "app/sniffer/packet_rows.h"
#include "gui/fixed_layout.h"

using vemo::app::kPacketColumns;
using vemo::app::kPayloadColumn;

// The grid's rows, made from a view of the display ring when the grid asks.
class PacketTable : public wxGridTableBase {
 public:
  int GetNumberRows() override { return view.count; }
  int GetNumberCols() override { return kPacketColumns; }
  wxString GetValue(int row, int col) override { return vemo::app::PacketCellText(view, row, col, &payload); }
  void SetValue(int, int, const wxString&) override {}  // the rows are read-only
  // Never asked to let a neighbour's text flow over: cell overflow is off.
  bool IsEmptyCell(int, int) override { return false; }
  wxString GetColLabelValue(int col) override { return vemo::app::PacketColumnTitle(col); }
  wxString GetRowLabelValue(int row) override { return vemo::app::PacketRowLabel(view, row); }

  // Shows `v` and tells the grid how many rows it gained or lost.
  void SetView(const RingView& v) {
    const int old = view.count;
    view = v;
    wxGrid* g = GetView();
    if (g == nullptr) return;
    if (v.count > old) {
      wxGridTableMessage msg(this, wxGRIDTABLE_NOTIFY_ROWS_APPENDED, v.count - old);
      g->ProcessTableMessage(msg);
    } else if (v.count < old) {
      wxGridTableMessage msg(this, wxGRIDTABLE_NOTIFY_ROWS_DELETED, v.count, old - v.count);
      g->ProcessTableMessage(msg);
    }
  }

  RingView view;
  vemo::app::PayloadText payload;
};

PacketGrid::PacketGrid(wxWindow* parent, const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, wxID_ANY, pos, size, wxTAB_TRAVERSAL | wxNO_BORDER, "panel") {
  grid = new wxGrid(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
  table = new PacketTable;
  grid->SetTable(table, true, wxGrid::wxGridSelectRows);
  grid->SetRowLabelSize(kRowLabelWidth);
  grid->SetDefaultRowSize(kRowHeight);
  grid->EnableEditing(false);
  // A long payload is clipped at its cell: measuring it for overflow would
  // cost as much as drawing it.
  grid->SetDefaultCellOverflow(false);
  // The timestamp columns start wide enough for every 64-bit number.
  for (int col : {2, 3}) FitColumn(grid, col, {WidestCellText(grid, "0123456789", 20)});
}

PacketGrid::~PacketGrid() {
  // The view borrows the ring's packets, which may go before the grid does.
  table->view = RingView();
}

void PacketGrid::Resize(const wxSize& size) {
  std::lock_guard<std::mutex> lock(mutex);
  // Never a negative size (which the toolkit reads as "keep the old one").
  const wxSize s(std::max(size.x, 0), std::max(size.y, 0));
  SetSize(s);
  grid->SetSize(s);
  FitPayloadColumn();
  visibleRows = std::max(0, (grid->GetClientSize().y - grid->GetColLabelSize()) / grid->GetDefaultRowSize());
}

void PacketGrid::FitPayloadColumn() {
  if (grid->GetColSize(kPayloadColumn) == 0) return;  // a hidden payload column stays hidden
  int rest = grid->GetClientSize().x - grid->GetRowLabelSize();
  for (int c = 0; c < kPayloadColumn; ++c) rest -= grid->GetColSize(c);
  // A payload longer than the rest shows gets its whole width, and the grid
  // scrolls sideways.
  if (longestPayload > 0 && payloadWidthBytes != longestPayload) {
    wxString sample;
    const wxString byte = WidestCellText(grid, "0123456789abcdef", 2) + " ";
    for (int i = 0; i < longestPayload; ++i) sample += byte;
    payloadWidth = ColumnWidthFor(grid, kPayloadColumn, {sample});
    payloadWidthBytes = longestPayload;
  }
  if (longestPayload > 0) rest = std::max(rest, payloadWidth);
  // No room left: the column keeps the width of its title.
  grid->SetColSize(kPayloadColumn, rest >= 0 ? rest : wxGRID_AUTOSIZE);
}

void PacketGrid::ShowRing(SniffedPacket* const* packets, int start, int count, int capacity) {
  std::lock_guard<std::mutex> lock(mutex);
  RingView v;
  if (packets != nullptr && capacity > 0 && count > 0) {
    v.packets = packets;
    v.capacity = capacity;
    v.start = ((start % capacity) + capacity) % capacity;
    v.count = std::min(count, capacity);
  }
  NoteLongestPayload(v);
  grid->BeginBatch();
  table->SetView(v);
  FitPayloadColumn();
  grid->EndBatch();
  if (v.count > 0) grid->MakeCellVisible(v.count - 1, -1);  // scrolls only vertically
}

void PacketGrid::NoteLongestPayload(const RingView& v) {
  // Only the packets not seen yet, newest first: their capture numbers are
  // above the last one seen (numbering starts again after a clear or a
  // start, and then every packet is new).
  if (v.count == 0) return;
  const uint32_t newest = v.packets[(v.start + v.count - 1) % v.capacity]->sequence;
  if (newest < lastSequence) lastSequence = 0;
  for (int i = v.count - 1; i >= 0; --i) {
    const SniffedPacket* p = v.packets[(v.start + i) % v.capacity];
    if (p->sequence <= lastSequence) break;
    longestPayload = std::max(longestPayload, static_cast<int>(p->len));
  }
  lastSequence = newest;
}

void PacketGrid::Clear() {
  std::lock_guard<std::mutex> lock(mutex);
  longestPayload = 0;
  lastSequence = 0;
  grid->BeginBatch();
  table->SetView(RingView());
  FitPayloadColumn();
  grid->EndBatch();
}

void PacketGrid::SetPayloadCapacity(int bytes) {
  std::lock_guard<std::mutex> lock(mutex);
  table->payload.Reserve(bytes);
}

int PacketGrid::GetPayloadCapacity() const { return table->payload.Capacity(); }
