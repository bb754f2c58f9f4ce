#include "iface/client_thread.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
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

// A consumer built like the graph page: at the end of every sweep (here:
// every fifth packet) its thread unsubscribes and resubscribes its client
// from inside OnPacket, under its data mutex and only while running; its
// Stop clears the running flag under that mutex first, then unsubscribes
// and pauses the thread.
class SweepingConsumer : public ClientThread {
 public:
  explicit SweepingConsumer(IfaceMux* mux) : mux_(mux) {
    client = mux->NewClient(CLIENT_RX, "sweeper");
    client->SetQueueSize(64);
  }
  ~SweepingConsumer() override {
    EndThread();
    delete client;
  }
  IfaceClient* Client() { return client; }
  int Start() {
    client->Clear();
    if (mux_->Subscribe(client) != 0) return -1;
    {
      std::lock_guard<std::mutex> lock(data_);
      running_ = true;
    }
    Activate();
    return 0;
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(data_);  // a sweep end in progress completes first
      running_ = false;
    }
    mux_->Unsubscribe(client);
    Deactivate();
  }
  std::atomic<int> packets{0}, sweeps{0};

 protected:
  void OnPacket(const uint8_t*, int, int, int, uint64_t, int) override {
    std::lock_guard<std::mutex> lock(data_);
    if (!running_) return;
    if (++packets % 5 == 0) {
      mux_->Unsubscribe(client);
      mux_->Subscribe(client);
      ++sweeps;
    }
  }

 private:
  IfaceMux* mux_;
  std::mutex data_;
  bool running_ = false;
};

// Stops `c` on another thread; a stop that does not come back within
// seconds is a deadlock, which ends the test program at once instead of
// waiting for the ctest time-out.
void StopOrDie(SweepingConsumer* c) {
  auto done = std::async(std::launch::async, [c] { c->Stop(); });
  if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    fprintf(stderr, "the consumer's stop did not return: deadlock\n");
    std::abort();
  }
}

TEST_F(ClientThreadTest, StopWhileTheConsumerResubscribesFromInsideOnPacket) {
  // With a second client that stays subscribed (the LED panel's), a sweep
  // end never stops the readers; alone, every sweep end stops and starts
  // them from the consumer thread.
  for (bool alone : {false, true}) {
    SCOPED_TRACE(alone ? "the only client" : "beside a client that stays subscribed");
    std::unique_ptr<IfaceClient> keeper(mux.NewClient(CLIENT_RX, "keeper"));
    if (!alone) {
      ASSERT_EQ(mux.Subscribe(keeper.get()), 0);
    }
    SweepingConsumer c(&mux);
    all.dest = c.Client();
    std::atomic<bool> feeding{true};
    std::thread feeder([&] {
      uint8_t n = 0;
      while (feeding) {
        iface.Inject({n++});
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    for (int cycle = 0; cycle < 20; ++cycle) {
      ASSERT_EQ(c.Start(), 0);
      const int sweeps = c.sweeps;
      ASSERT_TRUE(WaitFor([&] { return c.sweeps >= sweeps + 2; }, 10000)) << "cycle " << cycle;
      StopOrDie(&c);
      // Stopped means stopped: not subscribed (a resubscription racing the
      // stop would leave it in), no more deliveries.
      int index = -1;
      EXPECT_FALSE(mux.FindClient(c.Client(), &index)) << "cycle " << cycle;
      EXPECT_FALSE(c.IsActive());
      if (alone) {
        EXPECT_FALSE(mux.IsRunning()) << "cycle " << cycle;
      }
      const int delivered = c.packets;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      EXPECT_EQ(c.packets, delivered) << "cycle " << cycle;
    }
    feeding = false;
    feeder.join();
    mux.Unsubscribe(keeper.get());
    EXPECT_FALSE(mux.IsRunning());
    all.dest = nullptr;  // filters change only while nothing runs
  }
}

}  // namespace
