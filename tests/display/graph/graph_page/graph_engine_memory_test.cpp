// The graph page's engine when a sample store cannot grow: the samples that
// do not fit are dropped and counted, the user is told once, and the run
// goes on. The allocation probe makes the allocation of a store block fail.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "tests/support/alloc_probe.h"

namespace {

TEST(GraphEngineMemory, AStoreThatCannotGrowDropsSamplesAndSaysSoOnce) {
  vemotest::EngineFixture f(1);
  std::vector<std::string> reports;
  f.engine.SetMemoryReporter([&](const std::string& text) { reports.push_back(text); });
  Trigger t;
  t.en = true;
  t.value = 200;
  t.position = 20000;  // samples 1 µs apart: the history needs ten blocks
  ASSERT_TRUE(f.engine.SetTrigger(t));
  f.Start();
  // The engine runs on this thread here, so the probe sees its allocations.
  auto refuse = std::make_unique<vemotest::FailAllocationsOf>(sizeof(SampleBlock));
  // Growing beyond its four first blocks fails.
  uint64_t ts = 1000000;
  for (int k = 0; k < 6 * SampleBlock::kEntries; ++k) f.Feed(0, 1, ts++);
  const uint64_t dropped = f.engine.DroppedSamples();
  EXPECT_GE(dropped, static_cast<uint64_t>(SampleBlock::kEntries));
  EXPECT_EQ(reports, std::vector<std::string>{"Not enough memory for the graph: samples are dropped."});
  // Memory comes back: the history grows again, the trigger fires and the
  // sweep is collected and ended.
  refuse.reset();
  for (int k = 0; k < 25000; ++k) f.Feed(0, 1, ts++);
  EXPECT_EQ(f.engine.DroppedSamples(), dropped);
  f.Feed(0, 250, ts);
  ASSERT_TRUE(f.engine.Fired());
  f.Feed(0, 250, ts + 60000);
  EXPECT_EQ(f.engine.SweepCount(), 1u);
  EXPECT_EQ(reports.size(), 1u);
}

}  // namespace
