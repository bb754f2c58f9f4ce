// Config texts, the factory, and EthernetIface's time base replayed from
// capture files (no network needed).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "iface/drivers/iface_factory.h"
#include "iface/ethernet/ethernet_et2000_iface.h"
#include "iface/ethernet/ethernet_iface.h"
#include "platform/clock.h"
#include "tests/iface/ethernet/netns.h"

namespace {

// Pins down how saved config text becomes driver settings and how replayed frames are stamped. The
// table tests pass a text to SetConfig, compare the parsed fields and, for the plain driver, feed
// GetConfig's output back in to show that it is stable. The factory test does the same starting
// from a full saved line with the driver name in front. The replay tests write a capture file,
// open it with OpenFile instead of a live adapter, and call Read until it returns IFACE_NO_DATA.
struct EthConfigCase {
  const char* text;
  const char* device;
  const char* filter;
};

TEST(EthernetConfig, ParsesDeviceAndFilterAndRoundTrips) {
  // Only the first comma separates device from filter, so "2,3" at the end of a filter survives.
  // Blanks around the device name are dropped, while a blank right after the comma stays part of
  // the filter.
  const EthConfigCase cases[] = {
      {"Device eth0 ,ether proto 0x88a4", "eth0", "ether proto 0x88a4"},
      {"Device eth0", "eth0", ""},
      {"Device  eth1  ,", "eth1", ""},
      {"Device X ,ether[0:2] = 1, or ether[2:2] = 2,3", "X", "ether[0:2] = 1, or ether[2:2] = 2,3"},
      {"Device X , leading blank kept", "X", " leading blank kept"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EthernetIface e;
    e.SetConfig(c.text);
    EXPECT_EQ(e.device, c.device) << c.text;
    EXPECT_EQ(e.pcapFilter, c.filter) << c.text;
    // The second pass is compared with this output, not with c.text, because a text such as
    // "Device  eth1  ," holds extra blanks that need not be reproduced.
    const wxString once = e.GetConfig();
    EthernetIface again;
    again.SetConfig(once);
    EXPECT_EQ(again.GetConfig(), once) << c.text;
    EXPECT_EQ(again.device, e.device);
    EXPECT_EQ(again.pcapFilter, e.pcapFilter);
  }
  EthernetIface e;
  e.SetConfig("Device eth0 ,ether proto 0x88a4");
  EXPECT_EQ(e.GetConfig(), "Device eth0 ,ether proto 0x88a4");
}

struct ProbeConfigCase {
  const char* text;
  const char* device;
  const char* filter;
  int divisor;
};

TEST(EthernetEt2000Config, ParsesDeviceFilterAndDivisor) {
  // An empty filter still needs its comma: in "Device X ,,1000" the last comma yields 1000 and
  // nothing is left between the two.
  const ProbeConfigCase cases[] = {
      {"Device X ,ether proto 0x88a4 ,73", "X", "ether proto 0x88a4", 73},
      {"Device X ,,1000", "X", "", 1000},
      {"Device X ,ether proto 0x88a4 ,50", "X", "ether proto 0x88a4", 50},
      // The divisor is the number after the last comma: commas in the
      // filter survive.
      {"Device X ,ether[0:2] = 1, or ether[2:2] = 2 ,73", "X", "ether[0:2] = 1, or ether[2:2] = 2", 73},
      // No divisor given: the never-configured default stays.
      {"Device X ,ether proto 0x88a4", "X", "ether proto 0x88a4", 1000},
      {"Device X", "X", "", 1000},
      // A divisor below 1 would divide by zero or wrap: not taken.
      {"Device X ,f ,0", "X", "f", 1000},
      {"Device X ,f ,-5", "X", "f", 1000},
      // A last part that is no number belongs to the filter.
      {"Device X ,a, b", "X", "a, b", 1000},
  };
  for (const auto& c : cases) {
    // A fresh object for each case, because the rows without a usable divisor expect the default
    // 1000 and a reused object could still hold 73 from an earlier row.
    EthernetEt2000Iface e;
    e.SetConfig(c.text);
    EXPECT_EQ(e.device, c.device) << c.text;
    EXPECT_EQ(e.pcapFilter, c.filter) << c.text;
    EXPECT_EQ(e.divisor, c.divisor) << c.text;
  }
}

TEST(EthernetEt2000Config, RoundTripsAnyNumberOfTimes) {
  EthernetEt2000Iface e;
  const wxString text = "Device X ,ether proto 0x88a4 ,73";
  e.SetConfig(text);
  // Repeating the cycle exposes a blank or comma that is gained or lost on each save.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(e.GetConfig(), text);
    e.SetConfig(e.GetConfig());
  }
  e.SetConfig("Device Y ,a, b ,12");
  EXPECT_EQ(e.GetConfig(), "Device Y ,a, b ,12");
  e.SetConfig(e.GetConfig());
  EXPECT_EQ(e.pcapFilter, "a, b");
  EXPECT_EQ(e.divisor, 12);
}

TEST(EthernetFactory, MakesBothCaptureDriversFromTheirPersistedText) {
  // The text before the colon is the same string GetDriverName returns, and the rest is the
  // driver's config. The caller owns the returned object, hence the unique_ptr.
  std::unique_ptr<Iface> plain(CreateIfaceFromConfig("Ethernet PCAP driver:Device eth0 ,ether proto 0x88a4", "E1"));
  ASSERT_NE(plain, nullptr);
  auto* e = dynamic_cast<EthernetIface*>(plain.get());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->name, "E1");
  EXPECT_EQ(e->device, "eth0");
  EXPECT_EQ(e->pcapFilter, "ether proto 0x88a4");
  EXPECT_EQ(e->GetDriverName(), "Ethernet PCAP driver");
  EXPECT_EQ(e->GetMaxPacketSize(), 1500);
  EXPECT_EQ(e->GetMaxPacketsPerRead(), 1);
  // One unit is a microsecond, so the 2.5 s gap in the replay test appears as 2500000.
  EXPECT_EQ(e->GetTimestampUnit(), 1u);

  std::unique_ptr<Iface> probe(
      CreateIfaceFromConfig("Ethernet PCAP + ETHERCAT timestamp:Device eth1 ,ether proto 0x88a4 ,73", "P1"));
  ASSERT_NE(probe, nullptr);
  auto* p = dynamic_cast<EthernetEt2000Iface*>(probe.get());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->name, "P1");
  EXPECT_EQ(p->divisor, 73);
  EXPECT_EQ(p->GetDriverName(), "Ethernet PCAP + ETHERCAT timestamp");
  EXPECT_EQ(p->GetMaxPacketSize(), 3000);
  // No frame has been read yet, so the probe time is still at its starting value of 1.
  EXPECT_EQ(p->GetTimestamp(), 1u);
  EXPECT_EQ(p->GetConfig(), "Device eth1 ,ether proto 0x88a4 ,73");
}

class EthernetReplay : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT as well, so the capture file does not stay behind.
  void TearDown() override { std::remove(path.c_str()); }
  std::string path = ethtest::TempPath("eth-replay");
};

TEST_F(EthernetReplay, StampsAreAnchoredAtTheTickCountOfTheFirstFrame) {
  std::vector<ethtest::SavedFrame> frames = {
      {ethtest::MakeFrame(60, 1), 1700000000, 250000},
      {ethtest::MakeFrame(1514, 2), 1700000002, 750000},  // 2.5 s later
      {ethtest::MakeFrame(60, 3), 1700000002, 750000},
  };
  ASSERT_EQ(ethtest::WriteSavefile(path, frames), "");
  EthernetIface e;
  ASSERT_EQ(e.OpenFile(path), 0) << e.LastError();
  const uint64_t nowUs = vemo::platform::TickCountMs() * 1000;
  // Before the first frame the time follows the tick count. The 50000 µs tolerance covers the
  // delay between the two clock readings.
  EXPECT_NEAR(static_cast<double>(e.GetTimestamp()), static_cast<double>(nowUs), 50000.0);

  PacketRec rec;
  rec.ResizeBuffer(e.GetMaxPacketSize());
  // Starts at 0 so that the 1 expected below must have been written by Read.
  int count = 0;
  // The two tick counts enclose the first Read: its stamp must come from the moment of reading,
  // not from the capture time 1700000000 stored in the file.
  const uint64_t before = vemo::platform::TickCountMs() * 1000;
  ASSERT_EQ(e.Read(&rec, &count), 0);
  const uint64_t after = vemo::platform::TickCountMs() * 1000;
  EXPECT_EQ(count, 1);
  EXPECT_EQ(rec.len, 60);
  const uint64_t first = rec.timestamp;
  EXPECT_GE(first, before);
  EXPECT_LE(first, after);
  EXPECT_EQ(e.GetTimestamp(), first);

  count = 0;
  ASSERT_EQ(e.Read(&rec, &count), 0);
  EXPECT_EQ(rec.len, 1500);  // cut to the snapshot length
  EXPECT_EQ(rec.timestamp, first + 2500000);
  ASSERT_EQ(e.Read(&rec, &count), 0);
  EXPECT_EQ(rec.timestamp, first + 2500000);  // equal capture times, equal stamps
  EXPECT_EQ(e.Read(&rec, &count), IFACE_NO_DATA);  // end of the file
  // Once frames have been read, the time stays at the last stamp and does not go back to following
  // the tick count.
  EXPECT_EQ(e.GetTimestamp(), first + 2500000);

  // A new run starts a new time base.
  ASSERT_EQ(e.OpenFile(path), 0);
  // Far less than 2.5 s of real time should have passed, so a restarted time base cannot match the
  // old last stamp.
  EXPECT_NE(e.GetTimestamp(), first + 2500000);
  e.Close();
}

TEST_F(EthernetReplay, TheCaptureFilterApplies) {
  std::vector<ethtest::SavedFrame> frames = {
      {ethtest::MakeFrame(60, 1, 0x88a4), 1, 0},
      {ethtest::MakeFrame(60, 2, 0x0800), 1, 1},
      {ethtest::MakeFrame(60, 3, 0x88a4), 1, 2},
  };
  ASSERT_EQ(ethtest::WriteSavefile(path, frames), "");
  EthernetIface e;
  // The filter is set before the file is opened. No adapter named x has to exist for a replay.
  e.SetConfig("Device x ,ether proto 0x88a4");
  ASSERT_EQ(e.OpenFile(path), 0) << e.LastError();
  PacketRec rec;
  rec.ResizeBuffer(e.GetMaxPacketSize());
  int count = 1;
  ASSERT_EQ(e.Read(&rec, &count), 0);
  // Byte 14 is the first one after the Ethernet header and holds the number given to MakeFrame.
  // Reading 1 and then 3 shows that Read passes over the rejected frame without reporting
  // IFACE_NO_DATA for it.
  EXPECT_EQ(rec.data[14], 1);
  ASSERT_EQ(e.Read(&rec, &count), 0);
  EXPECT_EQ(rec.data[14], 3);
  EXPECT_EQ(e.Read(&rec, &count), IFACE_NO_DATA);
}

}  // namespace
