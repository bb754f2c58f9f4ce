// CanIface on the user-space CAN bus: config text, packet layout, the Write
// checks, two interfaces exchanging frames, batches, timestamps and Abort.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "iface/can/can_bus_choice.h"
#include "iface/can/can_iface.h"
#include "iface/drivers/iface_factory.h"
#include "platform/can_userbus.h"
#include "platform/clock.h"
#include "platform/ntcan.h"
#include "tests/iface/can/can_test_util.h"

using namespace vemo::platform;

namespace {

std::vector<PacketRec> Records(int n) {
  std::vector<PacketRec> recs(static_cast<size_t>(n));
  for (auto& r : recs) r.ResizeBuffer(16);
  return recs;
}

std::vector<uint8_t> Bytes(const PacketRec& r) { return std::vector<uint8_t>(r.data, r.data + r.len); }

// A raw endpoint on the same bus, for frames CanIface cannot send (remote
// requests) and to look at what it sends.
struct Raw {
  CanHandle h = 0;
  explicit Raw(const std::string& bus) {
    EXPECT_EQ(CAN_OK, canOpen(0, 0, 100, 4096, 100, 100, &h, bus)) << canLastError();
    for (int id = 0; id < 0x800; ++id) canIdAdd(h, id);
    canIdAdd(h, CAN_ID_29BIT);
  }
  ~Raw() { canClose(h); }
  std::vector<CanRxRecord> Take(size_t n) {
    std::vector<CanRxRecord> out;
    for (int tries = 0; tries < 20 && out.size() < n; ++tries) {
      CanRxRecord r[100];
      int32_t c = 100;
      if (canReadT(h, r, &c, nullptr) == CAN_OK) out.insert(out.end(), r, r + c);
    }
    return out;
  }
};

std::vector<PacketRec> ReadPackets(CanIface& iface, size_t n) {
  std::vector<PacketRec> got;
  auto recs = Records(100);
  for (int tries = 0; tries < 20 && got.size() < n; ++tries) {
    int count = 100;
    if (iface.Read(recs.data(), &count) != 0) continue;
    for (int i = 0; i < count; ++i) got.push_back(recs[static_cast<size_t>(i)]);
  }
  return got;
}

// The settings dialog's bus choices: each stored device text shows as one
// choice, and storing a choice gives back exactly that text.
TEST(CanBusChoices, EveryStoredTextIsOfferedAndKept) {
  const std::vector<std::string> devices = {"can0", "vcan3"};
  struct Case {
    const char* stored;
    int shown;
    size_t choices;
  } cases[] = {
      {"", 0, 4}, {"can0", 1, 4}, {"vcan3", 2, 4}, {"user", 3, 4},
      {"user:lab", 4, 5},  // a named user-space bus: offered as it stands
      {"can7", 4, 5},      // a device that is not plugged in now
  };
  for (const Case& c : cases) {
    const CanBusChoice choice(devices, c.stored);
    EXPECT_EQ(c.shown, choice.Current()) << c.stored;
    ASSERT_EQ(c.choices, choice.Labels().size()) << c.stored;
    EXPECT_EQ(c.stored, choice.ValueAt(choice.Current(), "other")) << c.stored;
  }
  const CanBusChoice none({}, "");
  const wxArrayString labels = none.Labels();
  EXPECT_EQ((std::vector<wxString>{"can<net>", "user-space bus"}), std::vector<wxString>(labels.begin(), labels.end()));
  EXPECT_EQ("", none.ValueAt(0, "x"));
  EXPECT_EQ("user", none.ValueAt(1, "x"));
  EXPECT_EQ("x", none.ValueAt(2, "x"));
  EXPECT_EQ("x", none.ValueAt(-1, "x"));
}

TEST(CanIfaceConfig, DefaultsAndRoundTrips) {
  CanIface fresh;
  EXPECT_EQ("Device 0, Baudrate 1000, ID len 0", fresh.GetConfig());
  EXPECT_EQ("Esd USB-CAN driver", fresh.GetDriverName());
  EXPECT_EQ(16, fresh.GetMaxPacketSize());
  EXPECT_EQ(100, fresh.GetMaxPacketsPerRead());

  const char* const texts[] = {
      "Device 0, Baudrate 1000, ID len 0",
      "Device 1, Baudrate 500, ID len 1, 0x100 -> 0x1ff, 0x700 -> 0x7ff",
      "Device 4, Baudrate 10, ID len 0, Bus user:bench",
      "Device 2, Baudrate 800, ID len 1, Bus vcan0, 0x5 -> 0x5",
  };
  for (const char* t : texts) {
    CanIface c;
    c.SetConfig(t);
    EXPECT_EQ(wxString(t), c.GetConfig());
  }
  CanIface c;
  c.SetConfig("Device 1, Baudrate 500, ID len 1, 0x100 -> 0x1ff, 0x700 -> 0x7ff");
  EXPECT_EQ(1, c.net);
  EXPECT_EQ(6, c.baudIndex);
  EXPECT_EQ(1, c.ext29);
  ASSERT_EQ(2u, c.ranges.GetCount());
  EXPECT_EQ(" 0x100 -> 0x1ff", c.ranges[0]);  // stored with its blank...
  c.GetConfig();
  EXPECT_EQ("0x100 -> 0x1ff", c.ranges[0]);  // ...and written without it
}

TEST(CanIfaceConfig, BitRatesAndDamagedFields) {
  struct Case {
    const char* text;
    int net, baud, ext29;
  } cases[] = {
      {"Device 0, Baudrate 800, ID len 0", 0, 7, 0},
      {"Device 0, Baudrate 10, ID len 0", 0, 0, 0},
      {"Device 3, Baudrate 333, ID len 0", 3, 2, 0},     // unknown rate: the index before (50) stays
      {"Device , Baudrate 125, ID len 1", 9, 4, 1},      // no number: net kept
      {"Device -1, Baudrate 250, ID len x", 9, 5, 7},    // negative net, no ID len number: kept
      {"3, 100, 1", 3, 3, 1},                            // labels are not required
  };
  for (const Case& k : cases) {
    CanIface c;
    c.net = 9;
    c.baudIndex = 2;
    c.ext29 = 7;
    c.SetConfig(k.text);
    EXPECT_EQ(k.net, c.net) << k.text;
    EXPECT_EQ(k.baud, c.baudIndex) << k.text;
    EXPECT_EQ(k.ext29, c.ext29) << k.text;
    EXPECT_TRUE(c.GetConfig().Contains("Baudrate " + wxString(CanBaudTexts[c.baudIndex])));
  }
}

TEST(CanIfaceConfig, TheFactoryMakesItByName) {
  std::unique_ptr<Iface> i(CreateIfaceFromConfig("Esd USB-CAN driver:Device 3, Baudrate 125, ID len 1", "C1"));
  ASSERT_NE(nullptr, i);
  auto* c = dynamic_cast<CanIface*>(i.get());
  ASSERT_NE(nullptr, c);
  EXPECT_EQ("C1", c->name);
  EXPECT_EQ(3, c->net);
  EXPECT_EQ(4, c->baudIndex);
}

TEST(CanIfaceRanges, ReadingAndClamping) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t lo, hi;
  } cases[] = {
      {" 0x100 -> 0x1ff", true, 0x100, 0x1FF},
      {"0x0 -> 0xffffffff", true, 0, 0x7FF},  // a hand-edited range stops at the last identifier
      {"100 -> 1ff", true, 0x100, 0x1FF},
      {"0x200 -> 0x100", false, 0, 0},
      {"0x800 -> 0x900", false, 0, 0},
      {"junk", false, 0, 0},
      {"0x10 - 0x20", false, 0, 0},
  };
  for (const Case& k : cases) {
    uint32_t lo = 0, hi = 0;
    EXPECT_EQ(k.ok, CanIface::ParseRange(k.text, &lo, &hi)) << k.text;
    if (k.ok) {
      EXPECT_EQ(k.lo, lo) << k.text;
      EXPECT_EQ(k.hi, hi) << k.text;
    }
  }
}

TEST(CanIfacePackets, ReceiveRecordsBecomeHeaderAndData) {
  CanRxRecord rx[5] = {};
  rx[0] = CanRxRecord{0x123, 2, {}, {1, 2}, 1000};
  rx[1] = CanRxRecord{0x123, CAN_LEN_RTR | 2, {}, {}, 1001};
  rx[2] = CanRxRecord{CAN_ID_EVENT | 5, 0, {}, {}, 1002};  // an event, not a frame
  rx[3] = CanRxRecord{CAN_ID_29BIT | 0x1ABCDEF, 0, {}, {}, 1003};
  rx[4] = CanRxRecord{0x7FF, 13, {}, {1, 2, 3, 4, 5, 6, 7, 8}, 1004};
  auto recs = Records(5);
  ASSERT_EQ(4, CanIface::RecordsToPackets(rx, 5, recs.data()));
  EXPECT_EQ((std::vector<uint8_t>{0x23, 0x01, 0, 0, 1, 2}), Bytes(recs[0]));
  EXPECT_EQ(1000u, recs[0].timestamp);
  EXPECT_EQ((std::vector<uint8_t>{0x23, 0x01, 0, 0x40, 0, 0}), Bytes(recs[1]));
  EXPECT_EQ((std::vector<uint8_t>{0xEF, 0xCD, 0xAB, 0x81}), Bytes(recs[2]));
  EXPECT_EQ(1003u, recs[2].timestamp);
  EXPECT_EQ(12, recs[3].len);  // a DLC above 8 delivers eight bytes
  EXPECT_EQ(8, recs[3].data[11]);
}

class CanIfaceBus : public ::testing::Test {
 protected:
  std::string bus = cantest::FreshBus();
  std::unique_ptr<CanIface> Make(const char* rest = ", 0x100 -> 0x1ff", int ext29 = 1) {
    auto c = std::make_unique<CanIface>();
    c->SetConfig(wxString::Format("Device 0, Baudrate 1000, ID len %d, Bus %s%s", ext29, bus, rest));
    return c;
  }
};

TEST_F(CanIfaceBus, WriteSendsWellFormedPacketsAndRefusesTheRest) {
  auto c = Make();
  ASSERT_EQ(0, c->Open()) << c->LastError();
  Raw raw(bus);
  struct Case {
    std::vector<uint8_t> packet;
    int rc;
  } cases[] = {
      {{0x23, 0x01, 0, 0, 0xAA}, 0},
      {{0, 0, 0, 0}, -1},           // 11-bit identifier 0
      {{0x23, 0x01, 0, 0x40}, -1},  // remote request
      {{0, 0, 0, 0x80}, 0},         // 29-bit identifier 0
      {{0x23, 0x01, 0}, -1},
      {{0x23, 0x01, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, -1},
      {{0x7F, 0x00, 0, 0}, 0},      // no data bytes
      {{0x00, 0x08, 0, 0}, -1},     // 0x800 is no 11-bit identifier
      {{0x00, 0x00, 0, 0xA0}, -1},  // bit 29 in a 29-bit header
      {{0x00, 0x00, 0, 0xC0}, -1},  // 29-bit remote request
      {{0x00, 0x00, 1, 0}, -1},
      {{0x67, 0x45, 0x23, 0x81, 1, 2, 3, 4, 5, 6, 7, 8}, 0},
  };
  for (const auto& k : cases)
    EXPECT_EQ(k.rc, c->Write(k.packet.data(), static_cast<int>(k.packet.size()))) << k.packet.size();
  auto got = raw.Take(4);
  ASSERT_EQ(4u, got.size());
  EXPECT_EQ(0x123, got[0].id);
  EXPECT_EQ(1, got[0].len);
  EXPECT_EQ(0xAA, got[0].data[0]);
  EXPECT_EQ(CAN_ID_29BIT, got[1].id);
  EXPECT_EQ(0x7F, got[2].id);
  EXPECT_EQ(0, got[2].len);
  EXPECT_EQ(CAN_ID_29BIT | 0x1234567, got[3].id);
  EXPECT_EQ(8, got[3].len);
  c->Close();
  const uint8_t p[] = {0x23, 0x01, 0, 0};
  EXPECT_EQ(-1, c->Write(p, 4));  // closed
  EXPECT_EQ(0u, c->GetTimestamp());
}

TEST_F(CanIfaceBus, TwoInterfacesExchangeDataAndRemoteFrames) {
  auto a = Make(), b = Make(", 0x100 -> 0x1ff, 0x7ff -> 0x7ff");
  auto narrow = Make(", 0x100 -> 0x100", 0);
  ASSERT_EQ(0, a->Open()) << a->LastError();
  ASSERT_EQ(0, b->Open());
  ASSERT_EQ(0, narrow->Open());
  const uint64_t t0 = PerfMicroseconds();
  const uint8_t std11[] = {0x23, 0x01, 0, 0, 1, 2};
  const uint8_t ext[] = {0x67, 0x45, 0x23, 0x81, 9};
  const uint8_t outside[] = {0x00, 0x02, 0, 0, 7};  // 0x200: not enabled anywhere
  ASSERT_EQ(0, a->Write(outside, sizeof outside));
  ASSERT_EQ(0, a->Write(std11, sizeof std11));
  ASSERT_EQ(0, a->Write(ext, sizeof ext));
  {
    Raw raw(bus);  // remote requests come from another node
    CanTxRecord rtr[2] = {{0x100, CAN_LEN_RTR | 4, {}, {}}, {CAN_ID_29BIT | 0x1ABCDEF, CAN_LEN_RTR, {}, {}}};
    int32_t n = 2;
    ASSERT_EQ(CAN_OK, canWrite(raw.h, rtr, &n, nullptr));
  }
  auto got = ReadPackets(*b, 4);
  ASSERT_EQ(4u, got.size());
  EXPECT_EQ((std::vector<uint8_t>{0x23, 0x01, 0, 0, 1, 2}), Bytes(got[0]));
  EXPECT_EQ((std::vector<uint8_t>{0x67, 0x45, 0x23, 0x81, 9}), Bytes(got[1]));
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0x01, 0, 0x40, 0, 0, 0, 0}), Bytes(got[2]));
  EXPECT_EQ((std::vector<uint8_t>{0xEF, 0xCD, 0xAB, 0xC1}), Bytes(got[3]));
  for (const auto& p : got) {
    EXPECT_GE(p.timestamp, t0);
    EXPECT_LE(p.timestamp, b->GetTimestamp());
  }
  // Without 29-bit reception and with one identifier enabled, only the
  // remote request to 0x100 arrives.
  auto few = ReadPackets(*narrow, 2);
  ASSERT_EQ(1u, few.size());
  EXPECT_EQ(0x40, few[0].data[3]);

  const uint8_t answer[] = {0xFF, 0x07, 0, 0, 0x55};
  const uint8_t unwanted[] = {0xFF, 0x06, 0, 0, 0x55};  // 0x6FF: not in a's ranges
  ASSERT_EQ(0, b->Write(unwanted, sizeof unwanted));
  ASSERT_EQ(0, b->Write(std11, sizeof std11));
  // a also heard the two remote requests; then b's frame, not the unwanted one.
  auto back = ReadPackets(*a, 3);
  ASSERT_EQ(3u, back.size());
  EXPECT_EQ(0x40, back[0].data[3]);
  EXPECT_EQ(0xC1, back[1].data[3]);
  EXPECT_EQ((std::vector<uint8_t>{0x23, 0x01, 0, 0, 1, 2}), Bytes(back[2]));
  ASSERT_EQ(0, a->Write(answer, sizeof answer));
  EXPECT_EQ(1u, ReadPackets(*b, 1).size());
  a->Close();
  b->Close();
  narrow->Close();
}

// Frames beyond the receive queue are lost as on an adapter; the read after
// the loss reports it (a failed read for the multiplexer, so RX bad shows
// it) and the queued frames follow.
TEST_F(CanIfaceBus, AnOverflowedQueueIsReportedOnceByRead) {
  auto c = Make(", 0x0 -> 0x7ff");
  ASSERT_EQ(0, c->Open());
  Raw raw(bus);
  constexpr int kSent = CanIface::kRxQueue + 904;
  std::vector<CanTxRecord> frames(kSent);
  for (int i = 0; i < kSent; ++i) frames[static_cast<size_t>(i)] = CanTxRecord{0x10, 2, {}, {uint8_t(i), uint8_t(i >> 8)}};
  int32_t n = kSent;
  ASSERT_EQ(CAN_OK, canWrite(raw.h, frames.data(), &n, nullptr));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto recs = Records(100);
  int count = 100;
  const int rc = c->Read(recs.data(), &count);
  EXPECT_EQ(CAN_ERR_OVERRUN, rc);
  EXPECT_NE(IFACE_OK, rc);
  EXPECT_NE(IFACE_NO_DATA, rc);
  int next = 0;
  for (;;) {
    count = 100;
    if (c->Read(recs.data(), &count) != 0) break;
    for (int i = 0; i < count; ++i, ++next)
      ASSERT_EQ(next, recs[static_cast<size_t>(i)].data[4] | recs[static_cast<size_t>(i)].data[5] << 8);
  }
  EXPECT_EQ(CanIface::kRxQueue, next);  // the first frames, as many as the queue holds
  c->Close();
}

TEST_F(CanIfaceBus, ReadDeliversAtMost100FramesPerCall) {
  auto c = Make(", 0x0 -> 0xffffffff");  // every identifier, without looping past 0x7FF
  ASSERT_EQ(0, c->Open());
  Raw raw(bus);
  std::vector<CanTxRecord> frames(250);
  for (int i = 0; i < 250; ++i) frames[static_cast<size_t>(i)] = CanTxRecord{0x700 + (i % 256), 1, {}, {static_cast<uint8_t>(i)}};
  int32_t n = 250;
  ASSERT_EQ(CAN_OK, canWrite(raw.h, frames.data(), &n, nullptr));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  auto recs = Records(100);
  std::vector<int> sizes;
  int next = 0;
  uint64_t last = 0;
  while (next < 250) {
    int count = 100;
    ASSERT_EQ(0, c->Read(recs.data(), &count));
    sizes.push_back(count);
    for (int i = 0; i < count; ++i, ++next) {
      const PacketRec& p = recs[static_cast<size_t>(i)];
      ASSERT_EQ(5, p.len);
      EXPECT_EQ(static_cast<uint8_t>(next), p.data[4]);
      EXPECT_EQ(0x700 + (next % 256), p.data[0] | (p.data[1] << 8));
      EXPECT_GE(p.timestamp, last);
      last = p.timestamp;
    }
  }
  EXPECT_EQ((std::vector<int>{100, 100, 50}), sizes);
  // Fewer records offered: fewer delivered.
  ASSERT_EQ(CAN_OK, canWrite(raw.h, frames.data(), &n, nullptr));
  int count = 7;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(0, c->Read(recs.data(), &count));
  EXPECT_EQ(7, count);
  c->Close();
}

// The receive time-out of a quiet bus is a read that found nothing, not a
// failed read (RX bad must not grow while no frame is on the bus).
TEST_F(CanIfaceBus, AQuietBusReportsTheReceiveTimeOutAsNothingRead) {
  auto c = Make();
  ASSERT_EQ(0, c->Open());
  auto recs = Records(100);
  int count = 100;
  const uint64_t t0 = TickCountMs();
  EXPECT_EQ(IFACE_NO_DATA, c->Read(recs.data(), &count));
  EXPECT_EQ(100, count);  // not changed
  EXPECT_GE(TickCountMs() - t0, 95u);
  c->Close();
}

TEST_F(CanIfaceBus, AbortEndsABlockedReadWithinMilliseconds) {
  auto c = Make();
  ASSERT_EQ(0, c->Open());
  std::atomic<int> rc{0};
  std::atomic<uint64_t> doneAt{0};
  std::thread reader([&] {
    auto recs = Records(100);
    int count = 100;
    // The first read may time out before the abort; the one pending then ends.
    do {
      count = 100;
      rc = c->Read(recs.data(), &count);
    } while (rc == IFACE_NO_DATA);
    doneAt = TickCountMs();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  const uint64_t abortAt = TickCountMs();
  c->Abort();
  reader.join();
  EXPECT_NE(0, rc.load());
  EXPECT_NE(IFACE_NO_DATA, rc.load());
  EXPECT_LT(doneAt.load() - abortAt, 80u);
  EXPECT_FALSE(c->IsOpen());
  c->Close();  // after Abort: harmless
  c->Close();
  ASSERT_EQ(0, c->Open());  // the next run opens again
  c->Close();
}

TEST_F(CanIfaceBus, OpenReleasesWhatAnEarlierOrFailedOpenHeld) {
  const std::string name = bus.substr(5);
  std::unique_ptr<CanPort> watcher;
  std::string err;
  ASSERT_EQ(CAN_OK, UserBusPort::Open(name, 0, 64, &watcher, &err));
  auto* w = static_cast<UserBusPort*>(watcher.get());
  auto c = Make();
  ASSERT_EQ(0, c->Open());
  ASSERT_EQ(0, c->Open());  // not closed in between: the first net is released
  EXPECT_EQ(1, w->PeerCount());
  c->Close();
  EXPECT_EQ(0, w->PeerCount());

  CanIface bad;
  bad.SetConfig("Device 0, Baudrate 1000, ID len 0, Bus user:no spaces allowed");
  EXPECT_EQ(-1, bad.Open());
  EXPECT_FALSE(bad.IsOpen());
  EXPECT_FALSE(bad.LastError().empty());
  bad.Close();
  CanIface socketCan;  // the default: SocketCAN device can0, absent here
  socketCan.SetConfig("Device 0, Baudrate 1000, ID len 0, Bus nocan7");
  EXPECT_EQ(-1, socketCan.Open());
  EXPECT_FALSE(socketCan.IsOpen());
}

TEST_F(CanIfaceBus, TimestampsAreMicrosecondsOfTheSharedClock) {
  auto c = Make();
  EXPECT_EQ(0u, c->GetTimestamp());  // closed
  ASSERT_EQ(0, c->Open());
  const uint64_t before = PerfMicroseconds();
  const uint64_t ts = c->GetTimestamp();
  EXPECT_GE(ts, before);
  EXPECT_LE(ts, PerfMicroseconds());
  EXPECT_EQ(1u, c->GetTimestampUnit());
  c->FlushRx();
  c->Close();
}

}  // namespace
