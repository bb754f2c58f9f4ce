#include "iface/client_thread.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "iface/iface_mux.h"
#include "tests/support/memory_iface.h"
#include "tests/support/recording_consumer.h"
#include "tests/support/wait.h"

namespace {

using vemotest::MemoryIface;
using vemotest::WaitFor;
using Clock = std::chrono::steady_clock;
using Consumer = vemotest::RecordingConsumer;

class ClientThreadTest : public ::testing::Test {
 protected:
  IfaceMux mux;
  MemoryIface iface{"M", 64, 10};
  Filter all;
  void SetUp() override {
    mux.SetErrorReporter([](const wxString&) {});
    mux.AddRemoveIface(&iface, true);
    mux.AddFilter(&all);
  }
  void TearDown() override {
    mux.RemoveFilter(&all);
    mux.AddRemoveIface(&iface, false);
  }
};

TEST_F(ClientThreadTest, StartStopStartCreatesTheThreadOnce) {
  testing::internal::CaptureStderr();
  {
    Consumer c(&mux);
    all.dest = c.Client();
    ASSERT_EQ(c.Start(), 0);
    iface.Inject({1, 2, 3}, 5);
    ASSERT_TRUE(WaitFor([&] { return c.Count() == 1; }));
    c.Stop();
    EXPECT_FALSE(c.IsActive());
    ASSERT_EQ(c.Start(), 0);
    iface.Inject({4}, 6);
    ASSERT_TRUE(WaitFor([&] { return c.Count() == 2; }));
    c.Stop();
    auto p = c.Packets();
    EXPECT_EQ(p[0].bytes, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(p[0].timestamp, 5u);
    EXPECT_EQ(p[1].bytes, (std::vector<uint8_t>{4}));
    all.dest = nullptr;
  }
  const std::string err = testing::internal::GetCapturedStderr();
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = err.find(what); at != std::string::npos; at = err.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("on behalf of test-consumer: on-line"), 1u);
  EXPECT_EQ(count("on behalf of test-consumer: off-line"), 1u);
  EXPECT_EQ(count("Iface Thread"), 4u);  // reader on-line and off-line, twice
}

TEST_F(ClientThreadTest, PausedConsumerDeliversNothingAndUsesNoCpu) {
  Consumer c(&mux);
  all.dest = c.Client();
  ASSERT_EQ(c.Start(), 0);
  c.Deactivate();  // paused while the readers still run
  iface.Inject({9});
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  getrusage(RUSAGE_SELF, &after);
  auto cpuUs = [](const rusage& r) {
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000000L + r.ru_utime.tv_usec + r.ru_stime.tv_usec;
  };
  EXPECT_EQ(c.Count(), 0u);
  // A paused thread (and an idle reader) sleep: far less than the 300 ms a
  // spinning thread would burn.
  EXPECT_LT(cpuUs(after) - cpuUs(before), 100000L);
  mux.Unsubscribe(c.Client());
  all.dest = nullptr;
}

TEST_F(ClientThreadTest, DeactivateWaitsForTheRunningOnPacket) {
  Consumer c(&mux);
  all.dest = c.Client();
  ASSERT_EQ(c.Start(), 0);
  c.HoldDeliveries(true);
  iface.Inject({1});
  ASSERT_TRUE(WaitFor([&] { return c.inOnPacket.load(); }));
  std::atomic<bool> deactivated{false};
  std::thread stopper([&] {
    c.Deactivate();
    deactivated = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(deactivated.load());
  c.HoldDeliveries(false);
  stopper.join();
  EXPECT_TRUE(deactivated.load());
  EXPECT_EQ(c.Count(), 1u);
  EXPECT_FALSE(c.inOnPacket.load());
  mux.Unsubscribe(c.Client());
  all.dest = nullptr;
}

TEST_F(ClientThreadTest, DeactivateOnAnEmptyRingIsPrompt) {
  Consumer c(&mux);
  ASSERT_EQ(c.Start(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the thread waits on the empty ring
  const auto t0 = Clock::now();
  c.Stop();
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count(), 1000);
}

TEST_F(ClientThreadTest, DestroyedWithoutStartOrWhileActive) {
  { Consumer never(&mux); }
  {
    Consumer active(&mux);
    all.dest = active.Client();
    ASSERT_EQ(active.Start(), 0);
    active.Activate();  // a second Activate changes nothing
    iface.Inject({1});
    ASSERT_TRUE(WaitFor([&] { return active.Count() == 1; }));
    all.dest = nullptr;
    // Destroyed while active and subscribed: the thread is ended, the client
    // unsubscribed (stopping the reader) without touching a gate it does not hold.
  }
  EXPECT_FALSE(mux.IsRunning());
  EXPECT_FALSE(iface.open);
}

TEST_F(ClientThreadTest, FailedSubscribeLeavesTheThreadAlone) {
  iface.openResult = -1;
  Consumer c(&mux);
  EXPECT_EQ(c.Start(), -1);
  EXPECT_FALSE(c.IsActive());
  iface.openResult = 0;
}

TEST_F(ClientThreadTest, LargePacketAfterSmallRunIsDeliveredWhole) {
  Consumer c(&mux, CLIENT_RX | CLIENT_LOOP | CLIENT_SEND);
  all.dest = c.Client();
  ASSERT_EQ(c.Start(), 0);  // the thread's buffer starts at 64 bytes
  c.Stop();
  std::vector<uint8_t> big(65535);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(c.Start(), 0);
  ASSERT_EQ(c.Client()->Send(big.data(), static_cast<int>(big.size()), "Lo: M"), 0);
  ASSERT_TRUE(WaitFor([&] { return c.Count() == 1; }));
  auto p = c.Packets();
  EXPECT_EQ(p[0].bytes, big);
  EXPECT_EQ(p[0].direction, 1);
  c.Stop();
  all.dest = nullptr;
}

}  // namespace
