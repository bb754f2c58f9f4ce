// The texts of the packet grid's cells and row labels, made from a view of
// the display ring.
#include "app/sniffer/packet_rows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using vemo::app::PacketCellText;
using vemo::app::PacketColumnTitle;
using vemo::app::PacketRowLabel;
using vemo::app::PayloadText;

// A ring array of packets (owned by the fixture) and views on it.
struct Ring {
  std::vector<std::unique_ptr<SniffedPacket>> owned;
  std::vector<SniffedPacket*> slots;
  void Add(const char* iface, int dir, uint64_t ts, uint32_t seq, std::vector<uint8_t> bytes) {
    owned.emplace_back(NewSniffedPacket(iface, dir, ts, seq, bytes.data(), static_cast<int>(bytes.size())));
    slots.push_back(owned.back().get());
  }
  RingView View(int start, int count) const {
    RingView v;
    v.packets = slots.data();
    v.start = start;
    v.count = count;
    v.capacity = static_cast<int>(slots.size());
    return v;
  }
};

TEST(PacketRows, ColumnTitles) {
  const char* titles[] = {"Iface", "R/T", "TS ABS", "TS REL", "Len", "payload"};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(PacketColumnTitle(c), titles[c]);
  EXPECT_EQ(PacketColumnTitle(6), "");
}

TEST(PacketRows, CellTexts) {
  Ring ring;
  ring.Add("udp", 0, 100, 7, {0x01, 0xAB, 0xFF});
  ring.Add("Lo: udp", 1, 150, 8, {});
  ring.Add("can0", 0, 400, 9, {0x00, 0x10});
  ring.Add("can0", 0, 100, 10, {0x7f});  // earlier than the row above: wraps around
  const RingView v = ring.View(0, 4);
  PayloadText payload;
  const struct {
    int row;
    const char* cells[6];
    const char* label;
  } rows[] = {
      {0, {"udp", "RX", "100", "0", "3", "01 ab ff "}, "7"},
      {1, {"Lo: udp", "TX", "150", "50", "0", ""}, "8"},
      {2, {"can0", "RX", "400", "250", "2", "00 10 "}, "9"},
      {3, {"can0", "RX", "100", "18446744073709551316", "1", "7f "}, "10"},
  };
  for (const auto& r : rows) {
    for (int c = 0; c < 6; ++c) EXPECT_EQ(PacketCellText(v, r.row, c, &payload), r.cells[c]) << r.row << "," << c;
    EXPECT_EQ(PacketRowLabel(v, r.row), r.label);
  }
  // Outside the view: nothing, whatever the ring array holds there.
  EXPECT_EQ(PacketCellText(ring.View(0, 2), 2, 0, &payload), "");
  EXPECT_EQ(PacketRowLabel(v, -1), "");
  EXPECT_EQ(PacketCellText(v, 0, 6, &payload), "");
}

// A view that wraps: row 0 at the end of the array, TS REL across the wrap,
// and the first row of a view always 0 whatever lies before it.
TEST(PacketRows, WrappedView) {
  Ring ring;
  for (uint32_t i = 0; i < 5; ++i) ring.Add("M", 0, 1000 + 10 * i, i + 1, {static_cast<uint8_t>(i)});
  const RingView v = ring.View(3, 4);  // slots 3, 4, 0, 1
  PayloadText payload;
  const char* labels[] = {"4", "5", "1", "2"};
  const char* rel[] = {"0", "10", "18446744073709551576", "10"};
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(PacketRowLabel(v, r), labels[r]);
    EXPECT_EQ(PacketCellText(v, r, 3, &payload), rel[r]);
  }
}

// A looped-back command longer than every interface's largest packet: the
// text grows with it instead of overrunning the buffer or being cut.
TEST(PacketRows, PayloadLongerThanTheBufferGrowsIt) {
  PayloadText payload;
  payload.Reserve(8);
  EXPECT_EQ(payload.Capacity(), 8);
  std::vector<uint8_t> bytes(70000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  std::unique_ptr<SniffedPacket> p(NewSniffedPacket("Lo: udp", 1, 0, 1, bytes.data(), 70000));
  const std::string text = payload.Format(*p).ToStdString();
  ASSERT_EQ(text.size(), 210000u);
  EXPECT_EQ(text.substr(0, 12), "00 01 02 03 ");
  EXPECT_EQ(text.substr(text.size() - 6), "6e 6f ");  // 69998, 69999 mod 256
  EXPECT_EQ(payload.Capacity(), 70000);
  // A short packet afterwards reuses the buffer.
  const uint8_t two[] = {0xde, 0xad};
  std::unique_ptr<SniffedPacket> q(NewSniffedPacket("udp", 0, 0, 2, two, 2));
  EXPECT_EQ(payload.Format(*q), "de ad ");
}

// The first bytes of a long packet, as a cell that holds only those shows
// them: whole bytes, then the cut mark; the buffer grows only to what is
// made.
TEST(PacketRows, PayloadCutToTheFirstBytes) {
  PayloadText payload;
  std::vector<uint8_t> bytes(65507, 0xC3);
  bytes[0] = 0x01;
  std::unique_ptr<SniffedPacket> p(NewSniffedPacket("udp", 0, 0, 1, bytes.data(), 65507));
  const struct {
    int maxBytes;
    const char* text;
  } cases[] = {
      {0, ""},
      {1, "01 "},
      {3, "01 c3 c3 "},
  };
  for (const auto& c : cases) EXPECT_EQ(payload.Format(*p, c.maxBytes), c.text + vemo::app::kPayloadCutMark);
  EXPECT_EQ(payload.Capacity(), 3);
  EXPECT_EQ(payload.FormattedBytes(), 4);
  const uint8_t two[] = {0xde, 0xad};
  std::unique_ptr<SniffedPacket> q(NewSniffedPacket("udp", 0, 0, 2, two, 2));
  EXPECT_EQ(payload.Format(*q, 2), "de ad ");  // all of it: no mark
  EXPECT_EQ(payload.Format(*q, 5), "de ad ");
}

TEST(SniffedPacket, CopiesTheBytesAndNamesTheDirection) {
  uint8_t bytes[] = {1, 2, 3};
  std::unique_ptr<SniffedPacket> rx(NewSniffedPacket("udp", 0, 5, 1, bytes, 3));
  bytes[0] = 9;  // the packet keeps its own copy
  EXPECT_EQ(rx->payload[0], 1);
  EXPECT_EQ(rx->len, 3);
  EXPECT_EQ(rx->dirText, &SniffedRxText());
  std::unique_ptr<SniffedPacket> tx(NewSniffedPacket("Lo: udp", 1, 5, 2, bytes, 0));
  EXPECT_EQ(*tx->dirText, "TX");
  EXPECT_EQ(tx->len, 0);
  EXPECT_EQ(tx->payload, nullptr);
}

}  // namespace
