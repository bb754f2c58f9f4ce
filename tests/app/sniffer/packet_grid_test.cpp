// PacketGrid in a real frame under X: rows shown from a ring on demand,
// refreshes with fewer, more or no packets, a ring of 100,000 packets with
// the last row brought into view, a packet longer than the payload buffer,
// the payload column's width on resizing, 64-KB packets drawn as far as
// they fit, refreshes that draw only what changed, and row labels of many
// digits.
#include "app/sniffer/packet_grid.h"

#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/grid.h>

#include <memory>
#include <vector>

#include "app/sniffer/packet_rows.h"
#include "tests/support/gui_util.h"

namespace {

using vemotest::Pump;

// A ring array of `n` packets numbered from 1, timestamps 10 apart.
class Ring {
 public:
  explicit Ring(int n) {
    for (int i = 0; i < n; ++i) {
      const uint8_t bytes[] = {static_cast<uint8_t>(i), 0xAB};
      owned.emplace_back(NewSniffedPacket("can0", i % 2, 1000 + 10 * static_cast<uint64_t>(i),
                                          static_cast<uint32_t>(i + 1), bytes, 2));
      slots.push_back(owned.back().get());
    }
  }
  SniffedPacket* const* Data() const { return slots.data(); }
  int Size() const { return static_cast<int>(slots.size()); }
  std::vector<std::unique_ptr<SniffedPacket>> owned;
  std::vector<SniffedPacket*> slots;
};

class PacketGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "packets", wxPoint(0, 0), wxSize(760, 480));
    pg = new PacketGrid(frame, wxPoint(10, 10), wxDefaultSize);
    frame->Show();
    Pump(100);
    pg->Resize(wxSize(700, 400));
    Pump(100);
  }
  void TearDown() override { delete frame; }
  wxGrid* Grid() { return pg->grid; }
  int Rows() { return Grid()->GetNumberRows(); }
  wxString Label(int row) { return Grid()->GetRowLabelValue(row); }
  wxFrame* frame;
  PacketGrid* pg;
};

TEST_F(PacketGridTest, RowsFollowEveryRefresh) {
  EXPECT_EQ(Grid()->GetRowLabelSize(), 50);
  EXPECT_EQ(Grid()->GetDefaultRowSize(), 20);
  EXPECT_EQ(pg->GetPayloadCapacity(), 1);
  const int ch = Grid()->GetClientSize().y;
  EXPECT_EQ(pg->GetVisibleRows(), (ch - Grid()->GetColLabelSize()) / 20);

  Ring ring(8);
  const struct {
    const char* name;
    int start, count;
    std::vector<const char*> labels;
    const char* firstRel;
  } steps[] = {
      {"three", 0, 3, {"1", "2", "3"}, "0"},
      {"more rows", 2, 5, {"3", "4", "5", "6", "7"}, "0"},
      {"wrapping, fewer rows", 6, 4, {"7", "8", "1", "2"}, "0"},
      {"no packet: no rows", 0, 0, {}, nullptr},
  };
  for (const auto& s : steps) {
    pg->ShowRing(ring.Data(), s.start, s.count, ring.Size());
    ASSERT_EQ(Rows(), static_cast<int>(s.labels.size())) << s.name;
    for (int r = 0; r < Rows(); ++r) EXPECT_EQ(Label(r), s.labels[static_cast<size_t>(r)]) << s.name;
    if (s.firstRel != nullptr) {
      EXPECT_EQ(Grid()->GetCellValue(0, 3), s.firstRel) << s.name;
    }
  }
  pg->ShowRing(ring.Data(), 6, 4, ring.Size());
  EXPECT_EQ(Grid()->GetCellValue(1, 3), "10");
  EXPECT_EQ(Grid()->GetCellValue(2, 3), "18446744073709551546");  // 1000 after 1070
  EXPECT_EQ(Grid()->GetCellValue(2, 1), "RX");
  EXPECT_EQ(Grid()->GetCellValue(3, 1), "TX");
  EXPECT_EQ(Grid()->GetCellValue(3, 5), "01 ab ");
  pg->Clear();
  EXPECT_EQ(Rows(), 0);
}

// 100,000 packets in one refresh: rows on demand, the last one brought into
// view, the first still there when scrolled back.
TEST_F(PacketGridTest, LargeRingShowsItsLastRow) {
  Ring ring(100000);
  pg->ShowRing(ring.Data(), 1000, 100000, ring.Size());
  ASSERT_EQ(Rows(), 100000);
  Pump(100);
  EXPECT_TRUE(Grid()->IsVisible(99999, 0, false));
  EXPECT_EQ(Label(99999), "1000");
  EXPECT_EQ(Label(0), "1001");
  vemotest::SaveScreenshot(frame, VEMO_SCREENSHOT_DIR "/packet_grid_large.png");
  Grid()->MakeCellVisible(0, 0);
  Pump(50);
  EXPECT_TRUE(Grid()->IsVisible(0, 0, false));
  EXPECT_EQ(Grid()->GetCellValue(0, 5), "e8 ab ");  // packet 1001: byte 1000 mod 256
}

// A looped-back command longer than the buffer sized for the interfaces'
// largest packet: its whole text for a copy, the buffer grown, nothing
// overrun.
TEST_F(PacketGridTest, PacketLongerThanThePayloadBuffer) {
  pg->SetPayloadCapacity(16);
  EXPECT_EQ(pg->GetPayloadCapacity(), 16);
  std::vector<uint8_t> bytes(100, 0x5A);
  std::unique_ptr<SniffedPacket> p(NewSniffedPacket("Lo: ser", 1, 1, 1, bytes.data(), 100));
  SniffedPacket* slots[] = {p.get()};
  pg->ShowRing(slots, 0, 1, 1);
  const wxString text = Grid()->GetCellValue(0, 5);
  EXPECT_EQ(text.length(), 300u);
  EXPECT_TRUE(text.EndsWith("5a 5a "));
  EXPECT_EQ(Grid()->GetCellValue(0, 4), "100");
  Pump(100);  // drawn with the grown buffer
  pg->Clear();
}

TEST_F(PacketGridTest, PayloadColumnTakesTheRestOfTheWidth) {
  const struct {
    const char* name;
    wxSize size;
    bool hidden;
  } cases[] = {
      {"wide", wxSize(700, 400), false},
      {"narrow: the rest below zero", wxSize(300, 200), false},
      {"hidden stays hidden", wxSize(650, 300), true},
      {"too small for a row", wxSize(200, 30), false},
  };
  for (const auto& c : cases) {
    if (c.hidden) Grid()->SetColSize(5, 0);
    pg->Resize(c.size);
    EXPECT_EQ(pg->GetSize(), c.size) << c.name;
    EXPECT_EQ(Grid()->GetSize(), c.size) << c.name;
    int others = Grid()->GetRowLabelSize();
    for (int col = 0; col < 5; ++col) others += Grid()->GetColSize(col);
    const int rest = Grid()->GetClientSize().x - others;
    if (c.hidden) {
      EXPECT_EQ(Grid()->GetColSize(5), 0) << c.name;
    } else if (rest >= 0) {
      EXPECT_EQ(Grid()->GetColSize(5), rest) << c.name;
    } else {
      EXPECT_GT(Grid()->GetColSize(5), 0) << c.name;  // the width of its title
    }
    EXPECT_GE(pg->GetVisibleRows(), 0) << c.name;
    if (c.hidden) Grid()->SetColSize(5, 80);
  }
  EXPECT_EQ(pg->GetVisibleRows(), 0);
}

// Packets of 64 KB (the largest UDP datagram): a paint makes only the bytes
// each payload cell can show, ending in the cut mark; the payload column
// keeps the rest of the width whatever its packets' lengths, its title
// stays on the screen, and a copy of the cell still gives every byte.
TEST_F(PacketGridTest, LargePacketsDrawOnlyWhatFits) {
  frame->SetSize(1000, 480);
  pg->Resize(wxSize(950, 400));
  pg->SetPayloadCapacity(65507);
  std::vector<std::unique_ptr<SniffedPacket>> owned;
  std::vector<SniffedPacket*> slots;
  std::vector<uint8_t> bytes(65507);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  for (uint32_t i = 0; i < 30; ++i) {
    owned.emplace_back(NewSniffedPacket("udp", 0, 1000 + i, i + 1, bytes.data(), 65507));
    slots.push_back(owned.back().get());
  }
  pg->ShowRing(slots.data(), 0, 30, 30);
  // The vertical scroll bar takes its room, and the grid fits the payload
  // column again after that size event.
  auto others = [&] {
    int w = Grid()->GetRowLabelSize();
    for (int col = 0; col < 5; ++col) w += Grid()->GetColSize(col);
    return w;
  };
  EXPECT_TRUE(vemotest::PumpUntil([&] { return Grid()->GetColSize(5) == Grid()->GetClientSize().x - others(); }, 10000))
      << Grid()->GetColSize(5) << " wide in " << Grid()->GetClientSize().x - others();
  const int payloadWidth = Grid()->GetColSize(5);

  // Every cell on the screen drawn once more: the bytes made are what the
  // cells show (a few dozen each), not 30 times 65,507.
  const int64_t cells = pg->PayloadCellsDrawn();
  const int64_t made = pg->PayloadBytesFormatted();
  Grid()->GetGridWindow()->Refresh();
  Grid()->GetGridWindow()->Update();
  Pump(100);
  const int64_t drawn = pg->PayloadCellsDrawn() - cells;
  EXPECT_GE(drawn, pg->GetVisibleRows() - 1);
  EXPECT_LE(pg->PayloadBytesFormatted() - made, drawn * payloadWidth / 8);
  vemotest::SaveScreenshot(frame, VEMO_SCREENSHOT_DIR "/packet_grid_64k.png");

  // What a cell of this width shows: whole bytes and the cut mark, inside
  // the cell.
  wxClientDC dc(Grid()->GetGridWindow());
  dc.SetFont(Grid()->GetDefaultCellFont());
  vemo::app::PayloadText text;
  const SniffedPacket* p = slots[5];
  wxString shown;
  for (int n = 1; n < 65507; ++n) {
    const wxString t = text.Format(*p, n);
    if (dc.GetTextExtent(t).x > payloadWidth - 6) break;
    shown = t;
  }
  EXPECT_TRUE(shown.EndsWith(vemo::app::kPayloadCutMark));
  EXPECT_TRUE(shown.StartsWith("00 01 02 03 "));

  EXPECT_EQ(Grid()->GetCellValue(5, 5).length(), 3u * 65507);
  pg->Clear();
}

// A refresh that brings no packet draws nothing again; one that brings a
// packet draws the rows it moved.
TEST_F(PacketGridTest, RefreshDrawsOnlyRowsThatChanged) {
  Ring ring(200);
  const int rows = std::min(pg->GetVisibleRows(), 100);
  ASSERT_GT(rows, 5);
  pg->ShowRing(ring.Data(), 0, rows, ring.Size());
  Pump(200);
  const int64_t before = pg->PayloadCellsDrawn();
  for (int i = 0; i < 3; ++i) {
    pg->ShowRing(ring.Data(), 0, rows, ring.Size());
    Grid()->Update();
    Pump(100);
  }
  EXPECT_EQ(pg->PayloadCellsDrawn(), before);
  pg->ShowRing(ring.Data(), 1, rows, ring.Size());  // one newer packet: every row moves up
  Grid()->Update();
  EXPECT_TRUE(vemotest::PumpUntil([&] { return pg->PayloadCellsDrawn() >= before + rows; }));
  EXPECT_EQ(Label(rows - 1), wxString::Format("%d", rows + 1));
}

// Capture numbers of six and more digits: the row labels widen to show
// them whole; 50 pixels stays the least width.
TEST_F(PacketGridTest, RowLabelsHoldTheirNumbers) {
  std::vector<std::unique_ptr<SniffedPacket>> owned;
  std::vector<SniffedPacket*> slots;
  const uint8_t b[] = {1};
  for (uint32_t seq : {1u, 999999u, 1234567u, 4294967295u}) {
    owned.emplace_back(NewSniffedPacket("udp", 0, 1, seq, b, 1));
    slots.push_back(owned.back().get());
  }
  frame->SetSize(1000, 480);
  pg->Resize(wxSize(950, 400));
  wxClientDC dc(Grid()->GetGridRowLabelWindow());
  dc.SetFont(Grid()->GetLabelFont());
  for (int n = 1; n <= 4; ++n) {
    pg->ShowRing(slots.data(), 0, n, 4);
    const wxString label = Label(n - 1);
    EXPECT_GE(Grid()->GetRowLabelSize(), std::max(50, dc.GetTextExtent(label).x + 6)) << label;
    int used = Grid()->GetRowLabelSize();
    for (int col = 0; col < 6; ++col) used += Grid()->GetColSize(col);
    EXPECT_EQ(used, Grid()->GetClientSize().x) << label;  // the payload column gave way
  }
  Pump(100);
  vemotest::SaveScreenshot(frame, VEMO_SCREENSHOT_DIR "/packet_grid_labels.png");
  pg->Clear();
}

}  // namespace
