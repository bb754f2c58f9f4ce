// SocketCAN backend: the kernel filter plan always; live frames only where
// the kernel has CAN and a virtual CAN device exists (VEMO_TEST_VCAN names
// it, default vcan0).
#include <gtest/gtest.h>

#include <net/if.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/can_socketcan.h"
#include "platform/clock.h"
#include "platform/ntcan.h"
#include "tests/iface/can/fake_net.h"

using namespace vemo::platform;

namespace {

// Bit 31 marks a 29-bit frame, both in a filter's id and in its mask.
constexpr uint32_t kEff = 0x80000000u;

// Every identifier a filter list passes, for 11-bit frames.
std::vector<bool> Passed(const std::vector<CanKernelFilter>& f) {
  // Models the kernel's rule: a frame passes when at least one filter agrees with it on every bit
  // of that filter's mask. The ids tried carry no flag bits, so a filter that demands kEff matches
  // none of them.
  std::vector<bool> out(2048, false);
  for (uint32_t id = 0; id < 2048; ++id)
    for (const auto& k : f)
      if ((id & k.mask) == (k.id & k.mask)) out[id] = true;
  return out;
}

TEST(CanKernelFilters, RunsBecomeAlignedBlocksThatPassExactlyTheEnabledIds) {
  CanIdFilter f;
  for (int id = 0x100; id <= 0x1FF; ++id) f.std11.set(static_cast<size_t>(id));
  for (int id = 0x203; id <= 0x20A; ++id) f.std11.set(static_cast<size_t>(id));
  f.std11.set(0x7FF);
  // Starts at the opposite of the expected result, so the check below proves that the call writes
  // it.
  bool user = true;
  auto filters = BuildCanKernelFilters(f, 512, &user);
  EXPECT_FALSE(user);
  // 0x100..0x1FF is one block; 0x203..0x20A is 0x203, 0x204-0x207, 0x208-0x209, 0x20A; and 0x7FF.
  EXPECT_EQ(1u + 4u + 1u, filters.size());
  const auto passed = Passed(filters);
  for (uint32_t id = 0; id < 2048; ++id) EXPECT_EQ(f.std11.test(id), passed[id]) << std::hex << id;
  for (const auto& k : filters) {
    EXPECT_EQ(0u, k.id & kEff);
    // With the bit in the mask and clear in the id, a frame must have it clear to match.
    EXPECT_NE(0u, k.mask & kEff);  // 29-bit frames never pass an 11-bit filter
    EXPECT_EQ(0u, k.mask & 0x40000000u);  // data and remote frames both pass
  }
}

TEST(CanKernelFilters, TooManyRunsPassAll11BitFramesAndFilterInUserSpace) {
  CanIdFilter f;
  // Even ids have no neighbours to merge with, so each needs its own filter, and 1024 exceed the
  // limit of 512.
  for (int id = 0; id < 2048; id += 2) f.std11.set(static_cast<size_t>(id));  // 1024 single identifiers
  f.all29 = true;
  bool user = false;
  auto filters = BuildCanKernelFilters(f, 512, &user);
  EXPECT_TRUE(user);
  ASSERT_EQ(2u, filters.size());
  // Comparing nothing but kEff, the first filter takes every 11-bit frame and the second every
  // 29-bit one.
  EXPECT_EQ(0u, filters[0].id);
  EXPECT_EQ(kEff, filters[0].mask);
  EXPECT_EQ(kEff, filters[1].id);
  EXPECT_EQ(kEff, filters[1].mask);
  EXPECT_TRUE(f.Passes(0x1FFFFFFF, true));
  // The kernel now lets id 1 through, so Passes has to reject it: only even ids were set.
  EXPECT_FALSE(f.Passes(1, false));
}

TEST(CanKernelFilters, NothingEnabledPassesNothing) {
  bool user = true;
  EXPECT_TRUE(BuildCanKernelFilters(CanIdFilter{}, 512, &user).empty());
  CanIdFilter all;
  all.std11.set();
  auto f = BuildCanKernelFilters(all, 512, &user);
  ASSERT_EQ(1u, f.size());
  // All 2048 ids merge into one block, which leaves no id bit to compare, just the frame format.
  EXPECT_EQ((0u | kEff), f[0].mask);
}

std::string LiveDevice() {
  const char* env = std::getenv("VEMO_TEST_VCAN");
  return env != nullptr ? env : "vcan0";
}

class SocketCanLive : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!SocketCanAvailable(&reason)) GTEST_SKIP() << reason;
    // if_nametoindex returns 0 for an unknown interface. A skip in SetUp also keeps the test body
    // from running.
    if (if_nametoindex(LiveDevice().c_str()) == 0)
      GTEST_SKIP() << "no CAN device " << LiveDevice() << " (create one: ip link add " << LiveDevice()
                   << " type vcan && ip link set " << LiveDevice() << " up)";
  }
};

TEST_F(SocketCanLive, TwoSocketsExchangeFramesWithKernelTimestamps) {
  CanHandle a = 0, b = 0;
  ASSERT_EQ(CAN_OK, canOpen(0, 0, 100, 100, 100, 100, &a, LiveDevice())) << canLastError();
  ASSERT_EQ(CAN_OK, canOpen(0, 0, 100, 100, 100, 100, &b, LiveDevice())) << canLastError();
  EXPECT_EQ(CAN_OK, canSetBaudrate(b, 0));  // vcan keeps its rate
  // 0x124 stays disabled on b, so of the three frames written below just the second and third may
  // arrive.
  canIdAdd(b, 0x123);
  canIdAdd(b, CAN_ID_29BIT);
  const uint64_t t0 = PerfMicroseconds();
  CanTxRecord t[3] = {{0x124, 1, {}, {1}}, {0x123, 2, {}, {1, 2}}, {CAN_ID_29BIT | 0x1234567, CAN_LEN_RTR | 2, {}, {}}};
  int32_t n = 3;
  ASSERT_EQ(CAN_OK, canWrite(a, t, &n, nullptr));
  CanRxRecord r[10];
  int32_t got = 0;
  // One read may return a single frame, so reads are appended at r + got until both are there. c
  // goes in as the room left and comes back as the count read.
  for (int i = 0; i < 10 && got < 2; ++i) {
    int32_t c = 10 - got;
    if (canReadT(b, r + got, &c, nullptr) == CAN_OK) got += c;
  }
  ASSERT_EQ(2, got);
  EXPECT_EQ(0x123, r[0].id);
  EXPECT_EQ(CAN_ID_29BIT | 0x1234567, r[1].id);
  EXPECT_EQ(CAN_LEN_RTR | 2, r[1].len);
  // The receive time must lie between t0 and now, with 1000 microseconds of tolerance at either
  // end. Adding to the timestamp avoids an unsigned wrap that subtracting could cause.
  EXPECT_GE(r[0].timestamp + 1000, t0);
  EXPECT_LE(r[0].timestamp, PerfMicroseconds() + 1000);
  int32_t c = 10;
  EXPECT_EQ(CAN_ERR_RX_TIMEOUT, canReadT(a, r, &c, nullptr));  // own frames are not echoed
  canClose(a);
  canClose(b);
}

TEST(SocketCanDevice, TheCanNetworkDevicesPresentAreListed) {
  {
    // The inner block ends the fake tree's lifetime before the real devices are listed below.
    vemotest::FakeNet net;
    mkdir((net.root + "/notype").c_str(), 0755);  // a device whose type cannot be read
    EXPECT_EQ((std::vector<std::string>{"can0", "vcan3"}), ListCanDevices(net.root));
    EXPECT_TRUE(ListCanDevices(net.root + "/none").empty());
    EXPECT_EQ((std::vector<std::string>{"can0", "vcan3"}), ListSystemCanDevices());
  }
  // This machine's own devices: only CAN ones, whatever it has.
  for (const std::string& d : ListSystemCanDevices()) {
    std::ifstream type("/sys/class/net/" + d + "/type");
    // Stays 0 when the type file cannot be opened, so such a device fails the check.
    int t = 0;
    type >> t;
    EXPECT_EQ(280, t) << d;
  }
}

TEST(SocketCanDevice, MissingDeviceFailsTheOpenCleanly) {
  // A nonzero start value shows that the failed open itself resets the handle to 0.
  CanHandle h = 77;
  const int rc = canOpen(0, 0, 100, 100, 100, 100, &h, "nocan9");
  EXPECT_NE(CAN_OK, rc);
  EXPECT_EQ(0, h);
  EXPECT_FALSE(canLastError().empty());
}

}  // namespace
