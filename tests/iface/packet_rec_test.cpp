/*
 * Exercises how packet records copy between borrowed and owned buffers. Tests that need payload
 * wrap a local vector through Packet, hand the record to CopyFrom, and then check the
 * destination's capacity, ownership and bytes. A borrowing record points straight into its vector,
 * so the vectors are declared first and outlive the records.
 */
#include "iface/packet_rec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The non-const reference keeps a temporary vector from binding, whose bytes would be gone once
// the call ends.
PacketRec Packet(std::vector<uint8_t>& bytes) {
  PacketRec p;
  p.Borrow(bytes.data(), static_cast<int32_t>(bytes.size()));
  return p;
}

TEST(PacketRec, NewRecordIsEmpty) {
  PacketRec r;
  EXPECT_EQ(r.len, 0);
  EXPECT_EQ(r.capacity, 0);
  EXPECT_EQ(r.data, nullptr);
  EXPECT_EQ(r.tag, 0);
  EXPECT_EQ(r.flags, 0u);
  EXPECT_EQ(r.dest, nullptr);
}

TEST(PacketRec, CopyGrowsSlotAndNeverShrinks) {
  std::vector<uint8_t> twenty(20);
  for (int i = 0; i < 20; ++i) twenty[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  std::vector<uint8_t> four = {9, 8, 7, 6};
  PacketRec slot;
  // 16 bytes are too few for the first packet of 20, so that copy has to grow the slot; the 4-byte
  // packet later has to leave it at 20.
  ASSERT_TRUE(slot.ResizeBuffer(16));
  uint8_t* small = slot.data;
  (void)small;

  PacketRec big = Packet(twenty);
  ASSERT_TRUE(slot.CopyFrom(big));
  EXPECT_EQ(slot.capacity, 20);
  EXPECT_TRUE(slot.OwnsBuffer());
  EXPECT_EQ(slot.len, 20);
  EXPECT_EQ(0, std::memcmp(slot.data, twenty.data(), 20));

  PacketRec little = Packet(four);
  ASSERT_TRUE(slot.CopyFrom(little));
  EXPECT_EQ(slot.capacity, 20);
  EXPECT_EQ(slot.len, 4);
  EXPECT_EQ(0, std::memcmp(slot.data, four.data(), 4));
}

TEST(PacketRec, LoopbackRecordCopiedIntoSlotLeavesSlotOwning) {
  std::vector<uint8_t> bytes = {1, 2, 3};
  PacketRec loop = Packet(bytes);
  loop.direction = 1;
  loop.timestamp = 77;
  loop.ifaceIndex = 2;
  loop.tag = 5;
  loop.flags |= PacketRec::FLAG_TRIGGER;
  EXPECT_EQ(loop.capacity, PacketRec::BORROWED);
  EXPECT_FALSE(loop.OwnsBuffer());

  PacketRec slot;
  ASSERT_TRUE(slot.CopyFrom(loop));
  EXPECT_TRUE(slot.OwnsBuffer());
  EXPECT_NE(slot.data, bytes.data());
  EXPECT_EQ(slot.direction, 1);
  EXPECT_EQ(slot.timestamp, 77u);
  EXPECT_EQ(slot.ifaceIndex, 2);
  EXPECT_EQ(slot.tag, 5);
  EXPECT_TRUE(slot.flags & PacketRec::FLAG_TRIGGER);
  // The source keeps borrowing; destroying the slot frees only its own copy
  // (AddressSanitizer checks both).
}

TEST(PacketRec, BorrowedDestinationIsReplacedNotWritten) {
  std::vector<uint8_t> sender = {0xAA, 0xBB};
  std::vector<uint8_t> payload = {1, 2};
  PacketRec dst = Packet(sender);
  PacketRec src = Packet(payload);
  ASSERT_TRUE(dst.CopyFrom(src));
  // Writing through the borrowed pointer would have turned this 0xAA into 1, the first payload
  // byte.
  EXPECT_EQ(sender[0], 0xAA);  // the borrowed bytes were not touched
  EXPECT_TRUE(dst.OwnsBuffer());
  EXPECT_EQ(dst.data[1], 2);
}

TEST(PacketRec, CopyConstructionIsDeep) {
  std::vector<uint8_t> bytes = {4, 5, 6};
  PacketRec a;
  ASSERT_TRUE(a.CopyFrom(Packet(bytes)));
  PacketRec b(a);
  EXPECT_NE(a.data, b.data);
  b.data[0] = 99;
  EXPECT_EQ(a.data[0], 4);
  PacketRec c;
  // Assignment is a separate path from the copy construction of b, and must give c a buffer of its
  // own too.
  c = a;
  EXPECT_NE(c.data, a.data);
  EXPECT_EQ(c.len, 3);
}

TEST(PacketRec, TriggerMarkFollowsSourceOwnershipBitStays) {
  std::vector<uint8_t> bytes = {1};
  PacketRec slot;
  ASSERT_TRUE(slot.ResizeBuffer(8));
  // Or-ed in, so the other bits of flags survive.
  slot.flags |= PacketRec::FLAG_TRIGGER;
  PacketRec src = Packet(bytes);  // no trigger mark
  ASSERT_TRUE(slot.CopyFrom(src));
  EXPECT_FALSE(slot.flags & PacketRec::FLAG_TRIGGER);
  EXPECT_TRUE(slot.OwnsBuffer());
}

TEST(PacketRec, EmptyPacketCopiesNoBytes) {
  PacketRec src;
  src.timestamp = 3;
  PacketRec dst;
  // With no bytes to copy, success still carries the header fields over and leaves data null.
  ASSERT_TRUE(dst.CopyFrom(src));
  EXPECT_EQ(dst.len, 0);
  EXPECT_EQ(dst.data, nullptr);
  EXPECT_EQ(dst.timestamp, 3u);
}

}  // namespace
