// The graph's sample stores within their memory: a store that reaches its
// block budget, or is refused a block by the system (on the consumer
// thread, where an exception would end the program), drops its oldest
// samples instead, keeps the newest, and the graph says so once per run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/graph/sample_history.h"
#include "graph_fixture.h"
#include "iface/user_error.h"
#include "tests/support/alloc_probe.h"

namespace {

// Messages posted for the user, caught instead of shown.
std::vector<std::string>* gPosted = nullptr;
void Record(const wxString& message, wxWindow*) {
  if (gPosted) gPosted->push_back(message.ToStdString());
}

struct PostedMessages {
  PostedMessages() {
    gPosted = &list;
    UserErrorSink sink;
    sink.show = Record;
    sink.post = Record;
    SetUserErrorSink(sink);
  }
  ~PostedMessages() {
    SetUserErrorSink(UserErrorSink{});
    gPosted = nullptr;
  }
  std::vector<std::string> list;
};

// A store whose window is never reached: it wants to grow with every block.
void FillBlocks(SampleHistory& s, int blocks, uint64_t* ts) {
  for (int i = 0; i < blocks * SampleBlock::kEntries; ++i, ++*ts) s.Add(0, *ts, static_cast<int32_t>(*ts % 1000));
}

TEST(StoreMemory, AStoreStopsGrowingAtItsBudgetAndKeepsTheNewest) {
  SampleHistory s(UINT64_MAX);
  s.SetMaxBlocks(6);
  uint64_t ts = 1;
  FillBlocks(s, 3, &ts);  // the first four grow by one at the start of each next block
  EXPECT_EQ(s.BlockCount(), 6);
  EXPECT_EQ(s.TakeShortfalls(), SampleHistory::kNone);
  FillBlocks(s, 20, &ts);
  EXPECT_EQ(s.BlockCount(), 6);
  EXPECT_EQ(s.TakeShortfalls(), SampleHistory::kAtBudget);
  EXPECT_EQ(s.TakeShortfalls(), SampleHistory::kNone);  // taken
  EXPECT_EQ(s.LastTs(), ts - 1);
  // Six blocks of the newest samples, the write block partly filled.
  EXPECT_GT(s.Size(), 5u * SampleBlock::kEntries);
  EXPECT_EQ(s.FirstTs(), ts - s.Size());
}

TEST(StoreMemory, ARefusedBlockDropsTheOldestInsteadOfThrowing) {
  SampleHistory s(UINT64_MAX);
  uint64_t ts = 1;
  FillBlocks(s, 2, &ts);
  const int blocks = s.BlockCount();
  {
    vemotest::FailAllocationsOf noBlocks(sizeof(SampleBlock));
    EXPECT_NO_THROW(FillBlocks(s, 10, &ts));
    EXPECT_GT(noBlocks.Refused(), 0u);
  }
  EXPECT_EQ(s.BlockCount(), blocks);
  EXPECT_EQ(s.TakeShortfalls(), SampleHistory::kOutOfMemory);
  EXPECT_EQ(s.LastTs(), ts - 1);
  // Memory back: it grows again.
  FillBlocks(s, 2, &ts);
  EXPECT_GT(s.BlockCount(), 4);
}

TEST(StoreMemory, ResetAtASweepEndAllocatesNothing) {
  SampleHistory s(50000);
  uint64_t ts = 0;
  FillBlocks(s, 9, &ts);
  ASSERT_GT(s.BlockCount(), 4);
  {
    vemotest::FailAllocationsOf noBlocks(sizeof(SampleBlock));
    EXPECT_NO_THROW(s.Reset());
    EXPECT_EQ(noBlocks.Refused(), 0u);
  }
  EXPECT_EQ(s.BlockCount(), 4);
  EXPECT_EQ(s.Size(), 0u);
  EXPECT_EQ(s.Span(), 0u);
  // Emptied blocks read as new ones: the store grows over a sweep as before.
  for (uint64_t t = 0; t < 50000; ++t) s.Add(0, t, 1);
  EXPECT_EQ(s.Size(), 50000u);
}

TEST(StoreMemory, TheGraphSaysOncePerRunThatItDroppedSamples) {
  PostedMessages posted;
  vemotest::GraphFixture f;
  f.graph.historySize = 2000000000;  // more than half an hour, as a settings file may ask
  f.graph.SetStoreBudget(8 * sizeof(SampleBlock));
  f.SetVars({vemotest::kRed}, true);
  f.graph.Reset();
  const int32_t ok = 1;
  for (uint64_t t = 0; t < 30 * SampleBlock::kEntries; ++t) {
    const int32_t v = static_cast<int32_t>(t % 100);
    f.graph.AddSamplesRolling(&v, t, 50000, &ok);
  }
  EXPECT_LE(f.graph.storeA->BlockCount(), 8);
  ASSERT_EQ(posted.list.size(), 1u);
  EXPECT_EQ(posted.list[0], "The graph history is limited to 0 MB: the oldest samples were dropped");
  f.graph.SetStoreBudget(size_t{64} << 20);
  f.graph.Reset();  // the next run, with room to grow that the system refuses
  posted.list.clear();
  {
    vemotest::FailAllocationsOf noBlocks(sizeof(SampleBlock));
    for (uint64_t t = 0; t < 10 * SampleBlock::kEntries; ++t) {
      const int32_t v = 1;
      f.graph.AddSamplesRolling(&v, t, 50000, &ok);
    }
  }
  ASSERT_EQ(posted.list.size(), 1u);
  EXPECT_EQ(posted.list[0], "Not enough memory for the graph history: the oldest samples were dropped");
  EXPECT_EQ(f.graph.storeA->LastTs(), 10u * SampleBlock::kEntries - 1);
}

}  // namespace
