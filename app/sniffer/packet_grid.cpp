#include "app/sniffer/packet_grid.h"

#include <wx/dcclient.h>
#include <wx/grid.h>

#include <algorithm>

#include "app/sniffer/packet_rows.h"
#include "gui/fixed_layout.h"

using vemo::app::kPacketColumns;
using vemo::app::kPayloadColumn;

namespace {

// Room a cell keeps beside its text: the renderer's one-pixel inset on each
// side and the grid's text margin.
constexpr int kCellTextRoom = 6;

int Digits(uint64_t v) {
  int n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

}  // namespace

// The grid's rows, made from a view of the display ring when the grid asks.
class PacketTable : public wxGridTableBase {
 public:
  int GetNumberRows() override { return view.count; }
  int GetNumberCols() override { return kPacketColumns; }
  // The whole text of a cell (for a payload, every byte): what a copy of
  // the cell gives. The grid's paints never ask for it: the payload column
  // draws through PayloadRenderer, which makes only what fits.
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

  // The payload of `row` as far as `width` pixels of `dc`'s font hold it,
  // with the cut mark when the packet has more bytes.
  wxString FittingPayload(int row, int width, wxDC& dc) {
    if (row < 0 || row >= view.count) return wxString();
    const SniffedPacket& p = *view.At(row);
    if (p.len <= 0) return wxString();
    // Every byte is at most as wide as the widest hexadecimal pair and a
    // blank, measured once per font; a text of n bytes needs no more than n
    // times that.
    if (!(dc.GetFont() == byteFont) || byteWidth <= 0) {
      byteFont = dc.GetFont();
      int widest = 0;
      for (const char* c = "0123456789abcdef"; *c != '\0'; ++c)
        widest = std::max(widest, dc.GetTextExtent(wxString(*c)).x);
      byteWidth = std::max(1, 2 * widest + dc.GetTextExtent(" ").x);
      markWidth = dc.GetTextExtent(vemo::app::kPayloadCutMark).x;
    }
    int bytes = p.len;
    if (static_cast<int64_t>(p.len) * byteWidth > width) bytes = std::max(0, (width - markWidth) / byteWidth);
    ++cellsDrawn;
    return payload.Format(p, bytes);
  }

  RingView view;
  vemo::app::PayloadText payload;
  int64_t cellsDrawn = 0;

 private:
  wxFont byteFont;
  int byteWidth = 0;
  int markWidth = 0;
};

// Draws a payload cell with the bytes that fit its width: neither the whole
// text of a long packet (196,000 characters for 64 KB) is made nor measured.
class PayloadRenderer : public wxGridCellStringRenderer {
 public:
  explicit PayloadRenderer(PacketTable* t) : table(t) {}
  void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rectCell, int row, int col,
            bool isSelected) override {
    wxGridCellRenderer::Draw(grid, attr, dc, rectCell, row, col, isSelected);  // the background
    SetTextColoursAndFont(grid, attr, dc, isSelected);
    wxRect rect = rectCell;
    rect.Inflate(-1);
    const wxString text = table->FittingPayload(row, rectCell.width - kCellTextRoom, dc);
    grid.DrawTextRectangle(dc, text, rect, attr);
  }
  // The width of what a cell of the current width shows (the column is never
  // sized to its payloads).
  wxSize GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col) override {
    dc.SetFont(attr.GetFont());
    const wxString text = table->FittingPayload(row, grid.GetColSize(col) - kCellTextRoom, dc);
    return dc.GetTextExtent(text) + wxSize(kCellTextRoom, 0);
  }
  wxGridCellRenderer* Clone() const override { return new PayloadRenderer(table); }

 private:
  PacketTable* table;
};

PacketGrid::PacketGrid(wxWindow* parent, const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, wxID_ANY, pos, size, wxTAB_TRAVERSAL | wxNO_BORDER, "panel") {
  grid = new wxGrid(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
  table = new PacketTable;
  grid->SetTable(table, true, wxGrid::wxGridSelectRows);
  grid->SetRowLabelSize(kRowLabelWidth);
  grid->SetDefaultRowSize(kRowHeight);
  grid->EnableEditing(false);
  // A long payload is cut at its cell: measuring it for overflow would cost
  // as much as drawing it.
  grid->SetDefaultCellOverflow(false);
  // A vertical scroll bar that comes or goes changes the width the payload
  // column has; refitted after the event, outside any of this grid's calls.
  grid->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    CallAfter([this] {
      std::lock_guard<std::mutex> lock(mutex);
      FitPayloadColumn();
    });
  });
  auto* payloadAttr = new wxGridCellAttr;
  payloadAttr->SetRenderer(new PayloadRenderer(table));
  grid->SetColAttr(kPayloadColumn, payloadAttr);
  // The columns start wide enough for what they show: every 64-bit number
  // in the timestamp columns.
  for (int col = 0; col < kPayloadColumn; ++col) {
    const int need = ContentWidth(col);
    if (need > grid->GetColSize(col)) grid->SetColSize(col, need);
  }
}

PacketGrid::~PacketGrid() {
  // The view borrows the ring's packets, which may go before the grid does.
  table->view = RingView();
}

int PacketGrid::ContentWidth(int col) {
  std::vector<wxString> texts;
  switch (col) {
    case 0:
      texts = ifaceNames;
      break;
    case 1:
      texts = {"RX", "TX"};
      break;
    case 2:
    case 3:
      texts = {WidestCellText(grid, "0123456789", 20)};
      break;
    case 4:
      texts = {WidestCellText(grid, "0123456789", Digits(static_cast<uint64_t>(table->payload.Capacity())))};
      break;
    default:
      return 0;
  }
  return ColumnWidthFor(grid, col, texts);
}

void PacketGrid::ResetColumnWidth(int col) {
  if (col < 0 || col >= kPacketColumns) return;
  std::lock_guard<std::mutex> lock(mutex);
  // A hidden column would come back with its old width: show it first.
  if (!grid->IsColShown(col)) grid->ShowCol(col);
  grid->AutoSizeColLabelSize(col);
  const int need = ContentWidth(col);
  if (need > grid->GetColSize(col)) grid->SetColSize(col, need);
}

void PacketGrid::SetIfaceNames(const std::vector<wxString>& names) {
  std::lock_guard<std::mutex> lock(mutex);
  ifaceNames = names;
  if (grid->GetColSize(0) == 0) return;  // hidden: it gets its width when shown
  const int need = ContentWidth(0);
  if (need > grid->GetColSize(0)) grid->SetColSize(0, need);
  FitPayloadColumn();
}

void PacketGrid::Resize(const wxSize& size) {
  std::lock_guard<std::mutex> lock(mutex);
  // Never a negative size (which the toolkit reads as "keep the old one").
  const wxSize s(std::max(size.x, 0), std::max(size.y, 0));
  SetSize(s);
  grid->SetSize(s);
  FitPayloadColumn();
  visibleRows = std::max(0, (grid->GetClientSize().y - grid->GetColLabelSize()) / grid->GetDefaultRowSize());
  NoteShownRows();
}

void PacketGrid::FitPayloadColumn() {
  if (grid->GetColSize(kPayloadColumn) == 0) return;  // a hidden payload column stays hidden
  int rest = grid->GetClientSize().x - grid->GetRowLabelSize();
  for (int c = 0; c < kPayloadColumn; ++c) rest -= grid->GetColSize(c);
  if (rest < 0) {
    grid->SetColSize(kPayloadColumn, wxGRID_AUTOSIZE);  // no room left: the width of its title
  } else if (rest != grid->GetColSize(kPayloadColumn)) {
    grid->SetColSize(kPayloadColumn, rest);
  }
}

bool PacketGrid::FitRowLabels(const RingView& v) {
  if (v.count == 0) return false;
  // Numbers rise from the oldest row to the newest, which has the most digits.
  const int digits = Digits(v.At(v.count - 1)->sequence);
  if (digits <= labelDigits) return false;
  labelDigits = digits;
  wxClientDC dc(grid->GetGridRowLabelWindow());
  dc.SetFont(grid->GetLabelFont());
  int widest = 0;
  for (const char* c = "0123456789"; *c != '\0'; ++c) widest = std::max(widest, dc.GetTextExtent(wxString(*c)).x);
  const int need = std::max(kRowLabelWidth, widest * digits + 2 * kCellTextRoom);
  if (need <= grid->GetRowLabelSize()) return false;
  grid->SetRowLabelSize(need);
  FitPayloadColumn();
  return true;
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
  const bool relabelled = FitRowLabels(v);
  if (v.count == table->view.count && !relabelled) {
    table->view = v;
    RefreshChangedRows(v);
  } else {
    grid->BeginBatch();
    table->SetView(v);
    FitPayloadColumn();  // a scroll bar may have come or gone
    grid->EndBatch();    // draws everything once
  }
  if (v.count > 0) grid->MakeCellVisible(v.count - 1, -1);  // scrolls only vertically
  NoteShownRows();
}

void PacketGrid::NoteShownRows() {
  const RingView& v = table->view;
  shownSequences.clear();
  shownFirst = 0;
  if (v.count == 0) return;
  int top = 0;
  grid->CalcUnscrolledPosition(0, 0, nullptr, &top);
  const int height = grid->GetGridWindow()->GetClientSize().y;
  const int first = grid->YToRow(top, true);
  const int last = grid->YToRow(top + std::max(0, height - 1), true);
  if (first < 0 || last < first) return;
  // One row more above: "TS REL" of the top row depends on it.
  shownFirst = std::max(0, first - 1);
  for (int r = shownFirst; r <= std::min(last, v.count - 1); ++r) shownSequences.push_back(v.At(r)->sequence);
}

void PacketGrid::RefreshChangedRows(const RingView& v) {
  if (v.count == 0) return;
  int top = 0;
  grid->CalcUnscrolledPosition(0, 0, nullptr, &top);
  const int height = grid->GetGridWindow()->GetClientSize().y;
  const int first = grid->YToRow(top, true);
  const int last = std::min(grid->YToRow(top + std::max(0, height - 1), true), v.count - 1);
  if (first < 0 || last < first) return;
  // The number a row showed at the last refresh; 0 (never a capture number)
  // when it was not on the screen then.
  auto shown = [this](int r) -> uint32_t {
    const int i = r - shownFirst;
    return i >= 0 && i < static_cast<int>(shownSequences.size()) ? shownSequences[static_cast<size_t>(i)] : 0;
  };
  auto changed = [&](int r) {
    if (shown(r) != v.At(r)->sequence) return true;
    return r > 0 && shown(r - 1) != v.At(r - 1)->sequence;
  };
  wxWindow* labels = grid->GetGridRowLabelWindow();
  for (int r = first; r <= last;) {
    if (!changed(r)) {
      ++r;
      continue;
    }
    int end = r;
    while (end + 1 <= last && changed(end + 1)) ++end;
    grid->RefreshBlock(r, 0, end, kPacketColumns - 1);
    const wxRect cells = grid->BlockToDeviceRect(wxGridCellCoords(r, 0), wxGridCellCoords(end, 0));
    labels->RefreshRect(wxRect(0, cells.y, labels->GetClientSize().x, cells.height));
    r = end + 1;
  }
}

void PacketGrid::Clear() {
  std::lock_guard<std::mutex> lock(mutex);
  grid->BeginBatch();
  table->SetView(RingView());
  FitPayloadColumn();
  grid->EndBatch();
  NoteShownRows();
}

void PacketGrid::SetPayloadCapacity(int bytes) {
  std::lock_guard<std::mutex> lock(mutex);
  table->payload.Reserve(bytes);
  // "Len" holds the digits of the largest packet.
  if (grid->GetColSize(4) == 0) return;
  const int need = ContentWidth(4);
  if (need > grid->GetColSize(4)) {
    grid->SetColSize(4, need);
    FitPayloadColumn();
  }
}

int PacketGrid::GetPayloadCapacity() const { return table->payload.Capacity(); }

int64_t PacketGrid::PayloadCellsDrawn() const { return table->cellsDrawn; }
int64_t PacketGrid::PayloadBytesFormatted() const { return table->payload.FormattedBytes(); }
