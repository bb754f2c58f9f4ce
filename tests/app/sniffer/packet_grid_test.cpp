// PacketGrid in a real frame under X: rows shown from a ring on demand,
// refreshes with fewer, more or no packets, a ring of 100,000 packets with
// the last row brought into view, a packet longer than the payload buffer,
// and the payload column's width on resizing and for long payloads.
#include "app/sniffer/packet_grid.h"

#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/grid.h>

#include <memory>
#include <vector>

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
// largest packet: shown whole, the buffer grown, nothing overrun.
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

// A payload longer than the rest of the width shows whole: its column grows
// (the grid scrolls sideways), also when the long packet arrives in a later
// refresh or after the ring wrapped; a clear gives the column the rest of
// the width again.
TEST_F(PacketGridTest, PayloadColumnGrowsToTheLongestPayload) {
  std::vector<std::unique_ptr<SniffedPacket>> owned;
  std::vector<SniffedPacket*> slots;
  auto add = [&](int bytes) {
    const std::vector<uint8_t> payload(static_cast<size_t>(bytes), 0xDD);
    owned.emplace_back(NewSniffedPacket("eth0", 0, 1000 + owned.size(), static_cast<uint32_t>(owned.size() + 1),
                                        payload.data(), bytes));
    slots.push_back(owned.back().get());
  };
  auto rest = [&] {
    int others = Grid()->GetRowLabelSize();
    for (int col = 0; col < 5; ++col) others += Grid()->GetColSize(col);
    return Grid()->GetClientSize().x - others;
  };
  frame->SetSize(1000, 480);
  pg->Resize(wxSize(900, 400));  // room for short payloads and the title
  add(1);
  add(1);
  pg->ShowRing(slots.data(), 0, 2, 2);
  const int wide = rest();
  EXPECT_EQ(Grid()->GetColSize(5), wide);  // short payloads: the rest of the width
  // A long packet in the next refresh, in the slot of the oldest (wrapped).
  owned.emplace_back(NewSniffedPacket("eth0", 0, 2000, 3, std::vector<uint8_t>(300, 0xDD).data(), 300));
  slots[0] = owned.back().get();
  pg->ShowRing(slots.data(), 1, 2, 2);
  ASSERT_EQ(Grid()->GetCellValue(1, 4), "300");
  wxClientDC dc(Grid()->GetGridWindow());
  dc.SetFont(Grid()->GetDefaultCellFont());
  EXPECT_GT(Grid()->GetColSize(5), dc.GetTextExtent(Grid()->GetCellValue(1, 5)).x);
  EXPECT_GT(Grid()->GetColSize(5), wide);
  pg->Resize(wxSize(850, 400));  // a resize keeps it whole
  EXPECT_GT(Grid()->GetColSize(5), dc.GetTextExtent(Grid()->GetCellValue(1, 5)).x);
  pg->Clear();
  EXPECT_EQ(Grid()->GetColSize(5), rest());
}

}  // namespace
