// Packet routing: dispatch of reader batches through the filters into client
// rings that consumer threads drain, and the whole road from a driver's Read
// to a consumer's OnPacket.
//
// BM_Dispatch times, alternately in every iteration and on the same 100
// packets of 64 bytes:
//  - the dispatch through the filter set under test (16 or 256 filters);
//  - the dispatch through the 16-filter set of the same kind (the scale the
//    filter count costs: "x16");
//  - the limit: the same packets copied into ring slots, one copy each, with
//    no lock and no test ("copy_ns"; "copies" is the dispatch's cost per
//    packet in such copies).
// The four rings are drained with Pop, as the program's consumers drain
// theirs ("threads"):
//  - 0: by the benchmark's own thread after each iteration's timings (the
//    cost of routing and queueing alone);
//  - 1: by four consumer threads while the batches are dispatched (what a
//    reader thread pays at saturation: the slots, the ring's bookkeeping and
//    its mutex move between the cores of the reader and the consumers).
// p50 and p99 are the median and the 99th percentile of the batches.
//
// Filter sets:
//  - ids: filter k passes the packets whose first two bytes hold k, tags
//    them and queues them to ring k % 4 (the source editor's variable
//    filters, one identifier each); every packet passes exactly one.
//  - mix: the same identifier filters for two thirds of the identifiers
//    that occur, plus filters on other fields: a flag bit, an inverted
//    filter, a pass-and-kill pair and a direction test; packets pass none,
//    one or several filters ("queued" copies per packet on average).
//  - interleaved: the filters the program makes, one per variable in the
//    user's row order, for variables of four kinds of packet, each kind
//    told apart by its own two-byte field (bytes 8, 10, 12, 14) and the
//    rows of the four kinds mixed: filter k tests field k % 4 for k / 4 and
//    queues to ring k % 4; every packet passes exactly one. Compared with
//    the 16 filters of the same kind ("x16", target <= 2 up to 4,096).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "bench/support/counting_consumer.h"
#include "bench/support/generator_iface.h"
#include "iface/client_thread.h"
#include "iface/iface_mux.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBatch = 100;
constexpr int kPacketBytes = 64;
constexpr int kRings = 4;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// A consumer that only counts what it pops.
class DrainingConsumer : public ClientThread {
 public:
  explicit DrainingConsumer(IfaceMux* mux) {
    client = mux->NewClient(CLIENT_RX, "drain");
    client->SetQueueSize(1 << 16);
  }
  ~DrainingConsumer() override {
    EndThread();
    delete client;
  }
  IfaceClient* Client() const { return client; }
  std::atomic<uint64_t> popped{0};

 protected:
  void OnPacket(const uint8_t*, int, int, int, uint64_t, int) override {
    popped.fetch_add(1, std::memory_order_relaxed);
  }
};

enum Kind { kIds = 0, kMix = 1, kInterleaved = 2 };

Sieve* AddField(Filter* f, int pos, int len, uint64_t mask, uint64_t val, bool pass = true) {
  Sieve* s = f->AddSieve();
  s->pos = pos;
  s->len = len;
  s->mask = mask;
  s->val = val;
  s->pass_onmatch = pass;
  return s;
}

// One filter set in a multiplexer of its own, queueing into shared rings.
struct FilterSet {
  FilterSet(int nFilters, Kind kind, const std::vector<IfaceClient*>& rings) {
    if (kind == kInterleaved) {
      for (int k = 0; k < nFilters; ++k) {
        Filter* f = New(rings[static_cast<size_t>(k % kRings)], k + 1);
        AddField(f, 8 + 2 * (k % 4), 2, 0xFFFF, static_cast<uint64_t>(k / 4));
      }
      return;
    }
    const int idFilters = kind == kIds ? nFilters : nFilters - 4;
    for (int k = 0; k < idFilters; ++k) {
      Filter* f = New(rings[static_cast<size_t>(k % kRings)], k + 1);
      AddField(f, 0, 2, 0xFFFF, static_cast<uint64_t>(k));
    }
    if (kind == kMix) {
      AddField(New(rings[0], 1001), 2, 1, 0x01, 0x01);       // a flag bit
      Filter* inverted = New(rings[1], 1002);                 // acts unless byte 3 is 0x55
      inverted->pass_match = false;
      AddField(inverted, 3, 1, 0xFF, 0x55);
      Filter* pair = New(rings[2], 1003);                     // pass byte 4 = 7, kill byte 5 = 0
      AddField(pair, 4, 1, 0xFF, 7);
      AddField(pair, 5, 1, 0xFF, 0, false);
      Filter* dir = New(rings[3], 1004);                      // looped-back packets only
      dir->mdir = true;
      dir->mdir_val = 1;
    }
  }
  ~FilterSet() {
    for (auto& f : filters) mux.RemoveFilter(f.get());
  }
  Filter* New(IfaceClient* dest, int tag) {
    filters.push_back(std::make_unique<Filter>());
    Filter* f = filters.back().get();
    f->tag_onpass = true;
    f->tag_onpass_v = tag;
    f->dest = dest;
    mux.AddFilter(f);
    return f;
  }
  IfaceMux mux;
  // Acquisition runs: a subscribed client (here one that only sends, so
  // that no interface needs to exist) makes the dispatches those of a run.
  std::unique_ptr<IfaceClient> running{[this] {
    IfaceClient* c = mux.NewClient(CLIENT_SEND, "running");
    mux.Subscribe(c);
    return c;
  }()};
  std::vector<std::unique_ptr<Filter>> filters;
};

// Packets for a set of `nFilters` of `kind`: identifiers spread over the
// identifier filters (mix: a third of them match none), the other fields
// varied so that the mix's filters pass some and not others.
void FillBatch(std::vector<PacketRec>* batch, int nFilters, Kind kind, uint32_t seed) {
  const int ids = kind == kIds ? nFilters : (nFilters - 4) * 3 / 2;
  for (int i = 0; i < kBatch; ++i) {
    PacketRec& p = (*batch)[static_cast<size_t>(i)];
    p.ResizeBuffer(kPacketBytes);
    p.len = kPacketBytes;
    seed = seed * 1103515245u + 12345u;
    const uint32_t r = seed >> 8;
    std::memset(p.data, 0, kPacketBytes);
    const int id = static_cast<int>(r % static_cast<uint32_t>(ids));
    p.data[0] = static_cast<uint8_t>(id);
    p.data[1] = static_cast<uint8_t>(id >> 8);
    p.data[2] = static_cast<uint8_t>(r >> 12);
    p.data[3] = (r >> 14) % 4 == 0 ? 0x55 : 0x54;
    p.data[4] = (r >> 16) % 3 == 0 ? 7 : 6;
    p.data[5] = static_cast<uint8_t>((r >> 18) % 2);
    for (int b = 6; b < kPacketBytes; ++b) p.data[b] = static_cast<uint8_t>(b + i);
    if (kind == kInterleaved) {
      // The packet of variable k: its kind's field holds k / 4, the other
      // kinds' fields a value no filter tests for.
      const int k = static_cast<int>(r % static_cast<uint32_t>(nFilters));
      for (int field = 0; field < 4; ++field) {
        const int v = field == k % 4 ? k / 4 : 0xFFFF;
        p.data[8 + 2 * field] = static_cast<uint8_t>(v);
        p.data[9 + 2 * field] = static_cast<uint8_t>(v >> 8);
      }
    }
  }
}

void BM_Dispatch(benchmark::State& state) {
  const int nFilters = static_cast<int>(state.range(0));
  const Kind kind = static_cast<Kind>(state.range(1));
  const bool threads = state.range(2) != 0;
  IfaceMux ringOwner;
  std::vector<std::unique_ptr<DrainingConsumer>> consumers;
  std::vector<IfaceClient*> rings;
  for (int k = 0; k < kRings; ++k) {
    consumers.push_back(std::make_unique<DrainingConsumer>(&ringOwner));
    rings.push_back(consumers.back()->Client());
    ringOwner.Subscribe(rings.back());  // only a subscribed client's ring is fed
    if (threads) consumers.back()->Activate();
  }
  PacketRec popped1;
  uint64_t poppedHere = 0;
  auto drainHere = [&] {
    if (threads) return;
    for (IfaceClient* r : rings)
      while (r->Pop(&popped1, 0)) ++poppedHere;
  };
  FilterSet set(nFilters, kind, rings), set16(16, kind, rings);
  std::vector<PacketRec> batch(kBatch), batch16(kBatch);
  FillBatch(&batch, nFilters, kind, 1);
  FillBatch(&batch16, 16, kind, 1);
  // The limit's ring: slots whose buffers (of the packet size) are there and
  // in the cache, as a drained client ring's first slots are.
  std::vector<PacketRec> slots(1 << 12);
  for (PacketRec& s : slots) s.ResizeBuffer(kPacketBytes);
  size_t slot = 0;

  double dispatchSecs = 0, dispatch16Secs = 0, copySecs = 0;
  // Copies the set queues per batch, counted the plain way.
  uint64_t perBatch = 0;
  for (const PacketRec& p : batch) {
    PacketRec q = p;
    for (auto& f : set.filters) {
      if (f->Match(q) != f->pass_match) continue;
      if (f->tag_onpass) q.tag = f->tag_onpass_v;
      ++perBatch;
    }
  }
  // A while first, so that the slots the consumers leave free have buffers.
  for (int i = 0; i < 1000; ++i) {
    set.mux.Dispatch(batch.data(), kBatch);
    set16.mux.Dispatch(batch16.data(), kBatch);
    drainHere();
  }
  std::vector<double> batchSecs;
  batchSecs.reserve(1 << 20);
  uint64_t round = 0;
  for (auto _ : state) {
    for (PacketRec& p : batch) p.tag = 0, p.flags = 0;
    for (PacketRec& p : batch16) p.tag = 0, p.flags = 0;
    // The two sets take turns at going first.
    const bool setFirst = (round++ & 1) == 0;
    const auto t0 = Clock::now();
    (setFirst ? set : set16).mux.Dispatch((setFirst ? batch : batch16).data(), kBatch);
    const auto t1 = Clock::now();
    (setFirst ? set16 : set).mux.Dispatch((setFirst ? batch16 : batch).data(), kBatch);
    const auto t2 = Clock::now();
    const double setSecs = setFirst ? Seconds(t0, t1) : Seconds(t1, t2);
    const double set16Secs = setFirst ? Seconds(t1, t2) : Seconds(t0, t1);
    for (int rep = 0; rep < 10; ++rep)
      for (int i = 0; i < kBatch; ++i) slots[slot++ & (slots.size() - 1)].CopyFrom(batch[static_cast<size_t>(i)]);
    benchmark::ClobberMemory();
    const auto t3 = Clock::now();
    state.SetIterationTime(setSecs);
    if (batchSecs.size() < batchSecs.capacity()) batchSecs.push_back(setSecs);
    dispatchSecs += setSecs;
    dispatch16Secs += set16Secs;
    copySecs += Seconds(t2, t3) / 10;
    drainHere();
  }
  uint64_t popped = poppedHere, dropped = 0;
  for (auto& c : consumers) {
    c->Deactivate();
    popped += c->popped.load();
    dropped += c->Client()->DroppedCount() + static_cast<uint64_t>(c->Client()->GetCount());
  }
  const double n = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.counters["ns_per_packet"] = dispatchSecs / n / kBatch * 1e9;
  state.counters["copy_ns"] = copySecs / n / kBatch * 1e9;
  state.counters["copies"] = dispatchSecs / copySecs;  // target <= 4
  state.counters["x16"] = dispatchSecs / dispatch16Secs;  // target <= 2 at 256 filters
  state.counters["queued"] = static_cast<double>(perBatch) / kBatch;  // copies per packet
  // Both sets queue into the same rings; all their copies were drained.
  state.counters["ring_drops"] = static_cast<double>(dropped);
  state.counters["popped"] = static_cast<double>(popped);
  std::sort(batchSecs.begin(), batchSecs.end());
  if (!batchSecs.empty()) {
    state.counters["p50_us"] = batchSecs[batchSecs.size() / 2] * 1e6;
    state.counters["p99_us"] = batchSecs[batchSecs.size() * 99 / 100] * 1e6;
  }
  state.SetLabel(kind == kIds ? "ids" : kind == kMix ? "mix" : "interleaved");
}
BENCHMARK(BM_Dispatch)
    ->ArgsProduct({{16, 256}, {kIds, kMix}, {0, 1}})
    ->ArgNames({"filters", "mix", "threads"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Dispatch)
    ->ArgsProduct({{16, 256, 4096}, {kInterleaved}, {0}})
    ->ArgNames({"filters", "mix", "threads"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Driver -> reader thread -> 16 filters -> ring -> consumer thread: packets
// the consumer got per second, and the fraction the ring dropped.
void BM_EndToEnd(benchmark::State& state) {
  const int64_t total = 1000000;
  uint64_t drops = 0, delivered = 0;
  for (auto _ : state) {
    IfaceMux mux;
    vemobench::GeneratorIface gen(total);
    mux.AddRemoveIface(&gen, true);
    vemobench::CountingConsumer consumer(&mux);
    std::vector<std::unique_ptr<Filter>> filters;
    for (int f = 0; f < 16; ++f) {
      auto filter = std::make_unique<Filter>();
      AddField(filter.get(), 0, 2, 0xFFFF, static_cast<uint64_t>(f));
      filter->tag_onpass = true;
      filter->tag_onpass_v = f + 1;
      filter->dest = consumer.Client();
      mux.AddFilter(filter.get());
      filters.push_back(std::move(filter));
    }
    const auto t0 = Clock::now();
    mux.Subscribe(consumer.Client());
    consumer.Activate();
    const int64_t expect = total;
    while (static_cast<int64_t>(consumer.count.load()) + static_cast<int64_t>(consumer.Client()->DroppedCount()) < expect)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    const auto t1 = Clock::now();
    state.SetIterationTime(Seconds(t0, t1));
    drops += consumer.Client()->DroppedCount();
    delivered += consumer.count.load();
    mux.Unsubscribe(consumer.Client());
    consumer.Deactivate();
    for (auto& f : filters) mux.RemoveFilter(f.get());
    mux.AddRemoveIface(&gen, false);
  }
  // The generator runs at full speed: when it outruns the consumer, the
  // ring drops the oldest packets. Items are the packets the consumer got.
  state.SetItemsProcessed(static_cast<int64_t>(delivered));
  state.counters["dropped"] = static_cast<double>(drops) / static_cast<double>(state.iterations() * total);
  state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_EndToEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
