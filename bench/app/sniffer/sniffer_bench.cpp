// The packet sniffer on a real X display (run under xvfb-run):
//  - capture: packets per second the sniffer page takes from a driver at
//    full speed through the multiplexer while its grid refreshes once a
//    second, against a consumer that does nothing with its packets (the
//    limit of the road the sniffer sits on), and paced runs below that
//    limit, which must keep every packet;
//  - show after Stop: the time from Stop to the first painted grid for a
//    ring of 1,000 and of 1,000,000 packets, and what it adds to the
//    resident memory, against a grid that holds its rows as string cells
//    (100,000 rows).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/stopwatch.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "app/sniffer/packet_grid.h"
#include "app/sniffer/packet_rows.h"
#include "app/sniffer/sniffer_panel.h"
#include "bench/support/counting_consumer.h"
#include "bench/support/generator_iface.h"

namespace {

using Clock = std::chrono::steady_clock;

void Pump(int ms) {
  wxStopWatch sw;
  do {
    wxTheApp->Yield(true);
    wxMilliSleep(1);
  } while (sw.Time() < ms);
}

// Resident memory; memory freed earlier is first given back to the system,
// so that a growth measured from here is new memory, not reused free lists.
double ResidentMiB() {
  malloc_trim(0);
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A frame of the main window's size holding the sniffer page.
struct Page {
  explicit Page(IfaceMux* mux) {
    frame = new wxFrame(nullptr, wxID_ANY, "Sniffer panel", wxPoint(0, 0), wxSize(920, 800));
    panel = new SnifferPanel(frame, wxPoint(0, 0), frame->GetClientSize(), mux);
    frame->Show();
    Pump(100);
  }
  ~Page() { delete frame; }
  wxFrame* frame;
  SnifferPanel* panel;
};

// A multiplexer with one driver of `total` packets (at full speed, or paced
// at `perSecond`).
struct Source {
  explicit Source(int64_t total, double perSecond = 0) : gen(total, perSecond) { mux.AddRemoveIface(&gen, true); }
  IfaceMux mux;
  vemobench::GeneratorIface gen;
};

// Starts a consumer and lets the event loop run (the sniffer's grid refresh
// among it) until every packet of the driver was either taken (`taken`) or
// dropped by `client`'s queue, at most `limit`; then stops it. Returns the
// seconds from the start to the last packet.
template <typename Start, typename Taken, typename Stop>
double FeedAll(int64_t total, IfaceClient* client, Start start, Taken taken, Stop stop,
               std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto t0 = Clock::now();
  if (start() != 0) return -1;
  while (static_cast<int64_t>(taken() + client->DroppedCount()) < total && Clock::now() - t0 < limit) Pump(1);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  stop();
  return seconds;
}

// Full speed: 2,000,000 packets from the driver; the sniffer takes what it
// can while its grid refreshes; what its queue had to drop is counted.
void BM_SnifferCaptureFullSpeed(benchmark::State& state) {
  const int64_t total = 2000000;
  double captured = 0, dropped = 0;
  for (auto _ : state) {
    Source source(total);
    Page page(&source.mux);
    SnifferPanel* p = page.panel;
    p->ring.SetCapacity(1 << 20);
    const double seconds = FeedAll(
        total, p->Client(), [p] { return p->Start(); }, [p] { return p->Sequence(); }, [p] { p->Stop(); });
    if (seconds < 0) state.SkipWithError("start failed");
    state.SetIterationTime(seconds);
    captured += p->Sequence();
    dropped += static_cast<double>(p->Client()->DroppedCount());
  }
  state.counters["captured_per_s"] = benchmark::Counter(captured, benchmark::Counter::kIsRate);
  state.counters["dropped"] = dropped / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SnifferCaptureFullSpeed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The limit: the same driver, reader and catch-all filter into a consumer
// that only counts, with the same event loop running beside it.
void BM_BareConsumerFullSpeed(benchmark::State& state) {
  const int64_t total = 2000000;
  double counted = 0, dropped = 0;
  for (auto _ : state) {
    Source source(total);
    vemobench::CountingConsumer c(&source.mux, CLIENT_RX | CLIENT_LOOP, SnifferCapture::kQueueSize);
    c.RouteAll();
    const double seconds = FeedAll(
        total, c.Client(), [&c] { return c.Start(); }, [&c] { return c.count.load(); }, [&c] { c.Stop(); });
    if (seconds < 0) state.SkipWithError("start failed");
    state.SetIterationTime(seconds);
    counted += static_cast<double>(c.count.load());
    dropped += static_cast<double>(c.Client()->DroppedCount());
  }
  state.counters["captured_per_s"] = benchmark::Counter(counted, benchmark::Counter::kIsRate);
  state.counters["dropped"] = dropped / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BareConsumerFullSpeed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Paced for 2 s at state.range(0) packets per second into a ring of two
// seconds' traffic: every packet must be captured, kept and shown after Stop.
void BM_SnifferCapturePaced(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  const int64_t total = static_cast<int64_t>(rate * 2);
  double dropped = 0, missing = 0;
  for (auto _ : state) {
    Source source(total, rate);
    Page page(&source.mux);
    SnifferPanel* p = page.panel;
    p->ring.SetCapacity(static_cast<int>(total));
    const double seconds = FeedAll(
        total, p->Client(), [p] { return p->Start(); }, [p] { return p->Sequence(); }, [p] { p->Stop(); },
        std::chrono::seconds(10));
    if (seconds < 0) state.SkipWithError("start failed");
    state.SetIterationTime(seconds);
    // Dropped by the client's queue (the consumer thread fell behind), and
    // missing from the grid after Stop for any reason (drops included).
    dropped += static_cast<double>(p->Client()->DroppedCount());
    missing += static_cast<double>(total - p->grid->grid->GetNumberRows());
  }
  state.counters["dropped"] = dropped;
  state.counters["not_shown"] = missing;
  state.counters["rate"] = rate;
}
BENCHMARK(BM_SnifferCapturePaced)
    ->Arg(100000)
    ->Arg(500000)
    ->Arg(1000000)
    ->Arg(2000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Stop with a full ring of state.range(0) packets: the time from Stop to the
// first paint of the grid, and the most resident memory that added in one
// iteration (which includes the display ring's own pointer array, 8 bytes a
// packet, whose pages are first touched when the packets move into it).
void BM_ShowRingAfterStop(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  double grownMiB = 0;
  for (auto _ : state) {
    IfaceMux mux;  // no interface: the start opens nothing
    Page page(&mux);
    page.panel->ring.SetCapacity(n);
    if (page.panel->Start() != 0) state.SkipWithError("start failed");
    for (int i = 0; i < n; ++i) {
      const uint8_t bytes[8] = {static_cast<uint8_t>(i), 1, 2, 3, 4, 5, 6, 7};
      page.panel->ring.Push(
          NewSniffedPacket("can0", i & 1, 1000000 + 37 * static_cast<uint64_t>(i), static_cast<uint32_t>(i + 1), bytes, 8));
    }
    bool painted = false;
    wxWindow* cells = page.panel->grid->grid->GetGridWindow();
    cells->Bind(wxEVT_PAINT, [&](wxPaintEvent& e) {
      painted = true;
      e.Skip();
    });
    const double atStop = ResidentMiB();
    const auto t0 = Clock::now();
    page.panel->Stop();
    while (!painted) {
      wxTheApp->Yield(true);
    }
    const auto t1 = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    grownMiB = std::max(grownMiB, ResidentMiB() - atStop);
    if (page.panel->grid->grid->GetNumberRows() != n) state.SkipWithError("not every packet shown");
  }
  state.counters["rows"] = n;
  state.counters["show_MiB"] = grownMiB;
}
BENCHMARK(BM_ShowRingAfterStop)->Arg(1000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// For comparison: the same rows written into the grid's own string cells,
// which is what a grid without a table of its own does.
void BM_StringCellsGrid(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  double grownMiB = 0;
  for (auto _ : state) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "cells", wxPoint(0, 0), wxSize(920, 800));
    auto* grid = new wxGrid(frame, wxID_ANY);
    grid->CreateGrid(0, 6, wxGrid::wxGridSelectRows);
    frame->Show();
    Pump(100);
    const double before = ResidentMiB();
    const auto t0 = Clock::now();
    grid->BeginBatch();
    grid->AppendRows(n);
    for (int i = 0; i < n; ++i) {
      grid->SetCellValue(i, 0, "can0");
      grid->SetCellValue(i, 1, (i & 1) ? "TX" : "RX");
      grid->SetCellValue(i, 2, wxString::Format("%llu", 1000000ULL + 37ULL * static_cast<unsigned>(i)));
      grid->SetCellValue(i, 3, "37");
      grid->SetCellValue(i, 4, "8");
      grid->SetCellValue(i, 5, wxString::Format("%02x 01 02 03 04 05 06 07 ", i & 255));
      grid->SetRowLabelValue(i, wxString::Format("%d", i + 1));
    }
    grid->EndBatch();
    grid->MakeCellVisible(n - 1, 0);
    grid->Update();
    wxTheApp->Yield(true);
    const auto t1 = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    grownMiB += ResidentMiB() - before;
    delete frame;
  }
  state.counters["rows"] = n;
  state.counters["show_MiB"] = grownMiB / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StringCellsGrid)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
