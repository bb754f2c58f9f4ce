// Packet routing: dispatch of reader batches through the filters into client
// rings, and the whole road from a driver's Read to a consumer's OnPacket.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "bench/support/counting_consumer.h"
#include "bench/support/generator_iface.h"
#include "iface/client_thread.h"
#include "iface/iface_mux.h"

namespace {

// F filters, each passing the packets whose first byte is its number (as the
// source editor's variable filters pass one identifier each), tagging them
// and queueing them to one of four rings in turn.
struct Routing {
  explicit Routing(int nFilters, int queue = 65536) {
    for (int i = 0; i < 4; ++i) {
      clients.emplace_back(mux.NewClient(CLIENT_RX, "bench"));
      clients.back()->SetQueueSize(queue);
    }
    for (int f = 0; f < nFilters; ++f) {
      auto filter = std::make_unique<Filter>();
      Sieve* s = filter->AddSieve();
      s->pos = 0;
      s->len = 2;
      s->mask = 0xFFFF;
      s->val = static_cast<uint64_t>(f);
      filter->tag_onpass = true;
      filter->tag_onpass_v = f + 1;
      filter->dest = clients[static_cast<size_t>(f % 4)].get();
      mux.AddFilter(filter.get());
      filters.push_back(std::move(filter));
    }
  }
  ~Routing() {
    for (auto& f : filters) mux.RemoveFilter(f.get());
  }
  IfaceMux mux;
  std::vector<std::unique_ptr<IfaceClient>> clients;
  std::vector<std::unique_ptr<Filter>> filters;
};

// One 100-record batch, 8-byte CAN-like packets spread over the filters.
void BM_DispatchBatch(benchmark::State& state) {
  const int nFilters = static_cast<int>(state.range(0));
  Routing r(nFilters);
  std::vector<PacketRec> batch(100);
  for (int i = 0; i < 100; ++i) {
    batch[static_cast<size_t>(i)].ResizeBuffer(16);
    batch[static_cast<size_t>(i)].len = 12;
    batch[static_cast<size_t>(i)].data[0] = static_cast<uint8_t>(i % nFilters);
    batch[static_cast<size_t>(i)].data[1] = 0;
  }
  for (auto _ : state) {
    r.mux.Dispatch(batch.data(), 100);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 100);
  state.counters["filters"] = nFilters;
}
BENCHMARK(BM_DispatchBatch)->Arg(16)->Arg(64);

// Driver -> reader thread -> 16 filters -> ring -> consumer thread.
void BM_EndToEnd(benchmark::State& state) {
  const int64_t total = 1000000;
  uint64_t drops = 0;
  for (auto _ : state) {
    IfaceMux mux;
    vemobench::GeneratorIface gen(total);
    mux.AddRemoveIface(&gen, true);
    vemobench::CountingConsumer consumer(&mux);
    std::vector<std::unique_ptr<Filter>> filters;
    for (int f = 0; f < 16; ++f) {
      auto filter = std::make_unique<Filter>();
      Sieve* s = filter->AddSieve();
      s->len = 2;
      s->mask = 0xFFFF;
      s->val = static_cast<uint64_t>(f);
      filter->tag_onpass = true;
      filter->tag_onpass_v = f + 1;
      filter->dest = consumer.Client();
      mux.AddFilter(filter.get());
      filters.push_back(std::move(filter));
    }
    const auto t0 = std::chrono::steady_clock::now();
    mux.Subscribe(consumer.Client());
    consumer.Activate();
    const int64_t expect = total;
    while (static_cast<int64_t>(consumer.count.load()) + static_cast<int64_t>(consumer.Client()->DroppedCount()) < expect)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    drops += consumer.Client()->DroppedCount();
    mux.Unsubscribe(consumer.Client());
    consumer.Deactivate();
    for (auto& f : filters) mux.RemoveFilter(f.get());
    mux.AddRemoveIface(&gen, false);
  }
  state.SetItemsProcessed(state.iterations() * total);
  state.counters["dropped"] = static_cast<double>(drops);
  state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_EndToEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
