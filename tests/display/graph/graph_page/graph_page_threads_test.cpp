// The graph page's consumer thread and the GUI thread at work together in a
// real window: packets stream in from a reader thread while the GUI thread
// draws sweeps, rolling columns, XY points and the numeric table, and the
// user changes the trigger, the refresh rate and the time base. Built for
// ThreadSanitizer as well (run under Xvfb).
#include <gtest/gtest.h>
#include <wx/grid.h>
#include <wx/slider.h>

#include <vector>

#include "display/graph/numeric_panel.h"
#include "display/graph/xy_graph.h"
#include "page_fixture.h"
#include "tests/support/memory_iface.h"
#include "tests/support/paced_feeder.h"

namespace {

using vemotest::Pump;

class GraphPageThreadsTest : public vemotest::GraphPageFixture {};

TEST_F(GraphPageThreadsTest, StreamWhileTheUserChangesSettings) {
  vemotest::MemoryIface mem("mem", 16, 64);
  ASSERT_EQ(mux->AddRemoveIface(&mem, true), 0);
  // Packets 100 µs apart by the interface clock: a sweep of 50 ms takes 500.
  // Each round of settings changes is given about three sweeps' worth, fed
  // while the GUI thread changes the settings and draws.
  constexpr uint64_t kPerRound = 1536;
  vemotest::PacedFeeder feeder(&mem, [](uint64_t k, uint64_t* ts) {
    *ts = k * 100;
    return std::vector<uint8_t>{vemotest::kMarker, static_cast<uint8_t>(*ts / 1000 % 100),
                                static_cast<uint8_t>(*ts / 3000 % 100)};
  });
  LoadSettings("yminscale=\"0\" ymaxscale=\"100\"");
  page->ShowXyGraph(true);
  wxGrid* grid = page->numericPanel->grid;
  for (bool rolling : {false, true}) {
    SCOPED_TRACE(rolling ? "rolling" : "sweep");
    page->SetRollingMode(rolling);
    const int opens = mem.opens.load();
    ASSERT_EQ(page->Start(), 0);
    grid->SetCellValue(0, NumericPanel::kValue, "");
    for (int round = 0; round < 6; ++round) {
      feeder.Grant(kPerRound);
      Trigger t;
      t.en = round % 2 == 0;
      t.value = 40;
      t.position = 2000;
      page->SetTrigger(t);
      LoadSettings(round % 3 == 0 ? "fps=\"25\"" : "fps=\"8\"");
      page->graphPanel->SetTimeBase(round % 4 == 0 ? 60000 : 50000);
      ASSERT_TRUE(PumpUntil([&] { return feeder.AllTaken(); }, 60000)) << "round " << round;
    }
    // The values table shows what arrived.
    EXPECT_TRUE(PumpUntil([&] { return grid->GetCellValue(0, NumericPanel::kValue) != ""; }, 30000));
    // The page is the multiplexer's only client: its sweep ends never closed
    // and reopened the interface.
    EXPECT_EQ(mem.opens.load(), opens + 1);
    page->Stop();
  }
  mux->AddRemoveIface(&mem, false);
}

}  // namespace
