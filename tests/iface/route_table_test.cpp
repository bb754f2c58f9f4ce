// Dispatch through the compiled filter table against the filters applied one
// by one with Filter::Match: the same copies, in the same order, with the same
// tags and trigger marks, and the records left as the plain way leaves them.
#include "iface/route_table.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "iface/iface_mux.h"

namespace {

struct Delivered {
  std::vector<uint8_t> bytes;
  int32_t tag;
  uint32_t trigger;
  int32_t direction, ifaceIndex;
  uint64_t timestamp;
  bool operator==(const Delivered& o) const {
    return bytes == o.bytes && tag == o.tag && trigger == o.trigger && direction == o.direction &&
           ifaceIndex == o.ifaceIndex && timestamp == o.timestamp;
  }
};

std::vector<Delivered> Drain(IfaceClient* c) {
  std::vector<Delivered> out;
  PacketRec p;
  while (c->Pop(&p, 0))
    out.push_back({std::vector<uint8_t>(p.data, p.data + p.len), p.tag, p.flags & PacketRec::FLAG_TRIGGER,
                   p.direction, p.ifaceIndex, p.timestamp});
  return out;
}

bool Takes(const IfaceClient* c, int direction) {
  return (c->GetFlags() & (direction == 1 ? CLIENT_LOOP : CLIENT_RX)) != 0;
}

// The multiplexer's routing done literally: every filter in list order on
// every record, Match against pass_match.
std::vector<std::vector<Delivered>> PlainRouting(const std::vector<Filter*>& filters, std::vector<PacketRec>* recs,
                                                 const std::vector<IfaceClient*>& clients) {
  std::vector<std::vector<Delivered>> out(clients.size());
  for (PacketRec& r : *recs) {
    for (const Filter* f : filters) {
      if (f->Match(r) != f->pass_match) continue;
      if (f->trg_onpass) r.flags |= PacketRec::FLAG_TRIGGER;
      if (f->tag_onpass) r.tag = f->tag_onpass_v;
      r.dest = f->dest;
      if (r.dest == nullptr || !Takes(r.dest, r.direction)) continue;
      for (size_t c = 0; c < clients.size(); ++c)
        if (clients[c] == r.dest)
          out[c].push_back({std::vector<uint8_t>(r.data, r.data + r.len), r.tag, r.flags & PacketRec::FLAG_TRIGGER,
                            r.direction, r.ifaceIndex, r.timestamp});
    }
  }
  return out;
}

// Random filter lists that hit every shape the table treats on its own:
// runs of filters on one field (hashed or indexed by value, with repeated
// values and direction or interface tests), filters that break a run (a tag
// test, an inverted filter, a "kill" rule, a second rule), rules that cannot
// hit (negative position, a value outside the field), lengths 0 and 9 and
// beyond, and filters without a destination.
class FilterMaker {
 public:
  FilterMaker(std::mt19937* rng, const std::vector<IfaceClient*>& clients) : rng_(*rng), clients_(clients) {}

  std::vector<std::unique_ptr<Filter>> Make() {
    std::vector<std::unique_ptr<Filter>> out;
    const int pieces = Pick(1, 8);
    for (int p = 0; p < pieces; ++p) {
      if (Pick(0, 2) == 0) {
        AddRun(&out);
      } else {
        out.push_back(RandomFilter());
      }
    }
    return out;
  }

  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

 private:
  IfaceClient* Dest() {
    const int k = Pick(-1, static_cast<int>(clients_.size()) - 1);
    return k < 0 ? nullptr : clients_[static_cast<size_t>(k)];
  }
  void Actions(Filter* f) {
    f->tag_onpass = Pick(0, 3) != 0;
    f->tag_onpass_v = Pick(1, 6);
    f->trg_onpass = Pick(0, 3) == 0;
    f->dest = Dest();
  }
  void Headers(Filter* f) {
    f->mdir = Pick(0, 4) == 0;
    f->mdir_val = Pick(0, 1);
    f->mintf = Pick(0, 4) == 0;
    f->mintf_idx = Pick(0, 2);
  }
  void AddRun(std::vector<std::unique_ptr<Filter>>* out) {
    const int pos = Pick(0, 6), len = Pick(1, 8);
    const uint64_t mask = Pick(0, 3) == 0 ? ~uint64_t{0} : (Pick(0, 1) ? 0xFFFF : 0x0303);
    // Large values make the table hash them; small ones index it directly.
    const bool large = Pick(0, 3) == 0;
    const int n = Pick(2, 12);
    for (int k = 0; k < n; ++k) {
      auto f = std::make_unique<Filter>();
      Sieve* s = f->AddSieve();
      s->pos = pos;
      s->len = len;
      s->mask = mask;
      s->val = static_cast<uint64_t>(Pick(0, 5)) * (large ? 0x10001 : 0x101) & mask;
      if (Pick(0, 9) == 0) s->val |= uint64_t{1} << 62;  // outside the field: never hits
      Actions(f.get());
      if (Pick(0, 2) == 0) Headers(f.get());
      if (Pick(0, 12) == 0) f->mtag = true, f->mtag_v = Pick(0, 6);
      if (Pick(0, 12) == 0) f->pass_match = false;
      if (Pick(0, 12) == 0) s->pass_onmatch = false;
      if (Pick(0, 12) == 0) RandomSieve(f->AddSieve());
      out->push_back(std::move(f));
    }
  }
  void RandomSieve(Sieve* s) {
    s->pos = Pick(-2, 12);
    s->len = Pick(-1, 10);
    s->mask = Pick(0, 2) == 0 ? ~uint64_t{0} : static_cast<uint64_t>(Pick(0, 0xFFFF)) * 0x0101010101ull;
    s->val = Pick(0, 2) == 0 ? 0 : static_cast<uint64_t>(Pick(0, 3)) * 0x0101010101ull & s->mask;
    if (Pick(0, 7) == 0) s->val = static_cast<uint64_t>(Pick(0, 1000000));
    s->pass_onmatch = Pick(0, 3) != 0;
  }
  std::unique_ptr<Filter> RandomFilter() {
    auto f = std::make_unique<Filter>();
    const int sieves = Pick(0, 3);
    for (int k = 0; k < sieves; ++k) RandomSieve(f->AddSieve());
    Headers(f.get());
    f->mtag = Pick(0, 4) == 0;
    f->mtag_v = Pick(0, 6);
    f->pass_match = Pick(0, 4) != 0;
    Actions(f.get());
    return f;
  }

  std::mt19937& rng_;
  const std::vector<IfaceClient*>& clients_;
};

std::vector<PacketRec> RandomRecords(FilterMaker& m, int n) {
  std::vector<PacketRec> recs(static_cast<size_t>(n));
  for (PacketRec& r : recs) {
    r.ResizeBuffer(32);
    r.len = m.Pick(0, 20);
    // Few byte values, so that the rules hit often.
    for (int b = 0; b < r.len; ++b) r.data[b] = static_cast<uint8_t>(m.Pick(0, 7) == 0 ? m.Pick(0, 255) : m.Pick(0, 3));
    r.direction = m.Pick(0, 1);
    r.ifaceIndex = m.Pick(0, 2);
    r.tag = m.Pick(0, 6);
    r.flags = (r.flags & ~PacketRec::FLAG_TRIGGER) | (m.Pick(0, 5) == 0 ? PacketRec::FLAG_TRIGGER : 0);
    r.timestamp = static_cast<uint64_t>(m.Pick(0, 1 << 30));
  }
  return recs;
}

TEST(RouteTable, DispatchEqualsTheFiltersAppliedOneByOne) {
  std::mt19937 rng(20);
  IfaceMux mux;
  std::vector<std::unique_ptr<IfaceClient>> owned;
  std::vector<IfaceClient*> clients;
  for (int flags : {int{CLIENT_RX}, CLIENT_RX | CLIENT_LOOP, int{CLIENT_LOOP}, int{CLIENT_SEND}}) {
    owned.emplace_back(mux.NewClient(flags, "c"));
    owned.back()->SetQueueSize(1 << 14);
    clients.push_back(owned.back().get());
    ASSERT_EQ(mux.Subscribe(owned.back().get()), 0);  // only subscribed clients are fed
  }
  FilterMaker maker(&rng, clients);
  int roundsWithTables = 0;
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    auto filters = maker.Make();
    std::vector<Filter*> list;
    for (auto& f : filters) {
      list.push_back(f.get());
      mux.AddFilter(f.get());
    }
    RouteTable probe;
    probe.Build(list);
    if (probe.GroupCount() > 0) ++roundsWithTables;

    std::vector<PacketRec> routed = RandomRecords(maker, maker.Pick(1, 40));
    std::vector<PacketRec> plain = routed;
    const auto expected = PlainRouting(list, &plain, clients);
    mux.Dispatch(routed.data(), static_cast<int>(routed.size()));
    for (size_t c = 0; c < clients.size(); ++c) EXPECT_EQ(Drain(clients[c]), expected[c]) << "client " << c;
    for (size_t r = 0; r < routed.size(); ++r) {
      EXPECT_EQ(routed[r].tag, plain[r].tag) << r;
      EXPECT_EQ(routed[r].flags & PacketRec::FLAG_TRIGGER, plain[r].flags & PacketRec::FLAG_TRIGGER) << r;
      EXPECT_EQ(routed[r].dest, plain[r].dest) << r;
    }
    for (auto& f : filters) mux.RemoveFilter(f.get());
  }
  // The runs of filters on one field were compiled into tables often enough
  // for the comparison to cover them.
  EXPECT_GT(roundsWithTables, 100);
}

// A batch that many filters pass is queued in parts; every copy arrives, in
// order, each ring taking its own.
TEST(RouteTable, BatchWithMoreCopiesThanQueuedAtOnce) {
  IfaceMux mux;
  std::unique_ptr<IfaceClient> a(mux.NewClient(CLIENT_RX, "a")), b(mux.NewClient(CLIENT_RX, "b"));
  a->SetQueueSize(1 << 14);
  b->SetQueueSize(1 << 14);
  ASSERT_EQ(mux.Subscribe(a.get()), 0);
  ASSERT_EQ(mux.Subscribe(b.get()), 0);
  std::vector<std::unique_ptr<Filter>> filters;
  for (int k = 0; k < 64; ++k) {
    filters.push_back(std::make_unique<Filter>());
    filters.back()->tag_onpass = true;
    filters.back()->tag_onpass_v = k;
    filters.back()->dest = k % 2 ? b.get() : a.get();
    mux.AddFilter(filters.back().get());
  }
  std::vector<PacketRec> recs(100);
  for (int i = 0; i < 100; ++i) {
    recs[static_cast<size_t>(i)].ResizeBuffer(1);
    recs[static_cast<size_t>(i)].len = 1;
    recs[static_cast<size_t>(i)].data[0] = static_cast<uint8_t>(i);
  }
  mux.Dispatch(recs.data(), 100);  // 6400 copies
  const auto gotA = Drain(a.get()), gotB = Drain(b.get());
  ASSERT_EQ(gotA.size(), 3200u);
  ASSERT_EQ(gotB.size(), 3200u);
  for (size_t n = 0; n < gotA.size(); ++n) {
    EXPECT_EQ(gotA[n].bytes[0], n / 32);
    EXPECT_EQ(gotA[n].tag, static_cast<int>(n % 32) * 2);
    EXPECT_EQ(gotB[n].tag, static_cast<int>(n % 32) * 2 + 1);
  }
  for (auto& f : filters) mux.RemoveFilter(f.get());
}

// The editors change filters while no client is subscribed: a change of any
// field routes the first packet after the next start the new way.
TEST(RouteTable, FieldChangedWhileStoppedIsSeenAtTheNextStart) {
  IfaceMux mux;
  std::unique_ptr<IfaceClient> a(mux.NewClient(CLIENT_RX, "a")), b(mux.NewClient(CLIENT_RX | CLIENT_LOOP, "b"));
  a->SetQueueSize(64);
  b->SetQueueSize(64);
  struct Case {
    const char* what;
    std::function<void(Filter*)> change;
    int toA, toB;  // copies of the packet 05 06 (received) after the change
  };
  const Case cases[] = {
      {"as made", [](Filter*) {}, 1, 0},
      {"value", [](Filter* f) { f->sieves[0]->val = 7; }, 0, 0},
      {"mask", [](Filter* f) { f->sieves[0]->mask = 0; }, 0, 0},
      {"position", [](Filter* f) { f->sieves[0]->pos = 1, f->sieves[0]->val = 6; }, 1, 0},
      {"length", [](Filter* f) { f->sieves[0]->len = 3; }, 0, 0},  // longer than the packet
      {"kill", [](Filter* f) { f->sieves[0]->pass_onmatch = false; }, 0, 0},
      {"inverted", [](Filter* f) { f->pass_match = false; }, 0, 0},
      {"destination", [&](Filter* f) { f->dest = b.get(); }, 0, 1},
      {"direction test", [](Filter* f) { f->mdir = true, f->mdir_val = 1; }, 0, 0},
      {"interface test", [](Filter* f) { f->mintf = true, f->mintf_idx = 0; }, 1, 0},
      {"tag test", [](Filter* f) { f->mtag = true, f->mtag_v = 3; }, 0, 0},
      {"second rule", [](Filter* f) { Sieve* s = f->AddSieve(); s->pos = 1, s->len = 1, s->mask = 0xFF, s->val = 9; }, 0, 0},
      {"rule removed", [](Filter* f) { f->RemoveSieve(0); }, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Four filters on one field make a table; the one changed is the third.
    std::vector<std::unique_ptr<Filter>> filters;
    for (int k = 0; k < 4; ++k) {
      filters.push_back(std::make_unique<Filter>());
      Sieve* s = filters.back()->AddSieve();
      s->len = 1;
      s->mask = 0xFF;
      s->val = static_cast<uint64_t>(k == 2 ? 5 : 10 + k);
      filters.back()->dest = a.get();
      mux.AddFilter(filters.back().get());
    }
    uint8_t bytes[2] = {5, 6};
    PacketRec p;
    p.Borrow(bytes, 2);
    auto run = [&] {
      ASSERT_EQ(mux.Subscribe(a.get()), 0);
      ASSERT_EQ(mux.Subscribe(b.get()), 0);
      mux.Dispatch(&p, 1);
      mux.Unsubscribe(a.get());
      mux.Unsubscribe(b.get());
    };
    run();  // compiled as made
    Drain(a.get());
    c.change(filters[2].get());
    run();
    EXPECT_EQ(static_cast<int>(Drain(a.get()).size()), c.toA);
    EXPECT_EQ(static_cast<int>(Drain(b.get()).size()), c.toB);
    for (auto& f : filters) mux.RemoveFilter(f.get());
  }
}

// While acquisition runs, the filter list changes through AddFilter and
// RemoveFilter, and a filter edited while stopped counts from the start.
TEST(RouteTable, ListChangesWhileRunningAndEditsBeforeTheStart) {
  IfaceMux mux;
  std::unique_ptr<IfaceClient> a(mux.NewClient(CLIENT_RX, "a")), sender(mux.NewClient(CLIENT_SEND, "s"));
  a->SetQueueSize(64);
  Filter one, two;
  one.dest = two.dest = a.get();
  one.tag_onpass = two.tag_onpass = true;
  one.tag_onpass_v = 1;
  two.tag_onpass_v = 2;
  Sieve* rule = one.AddSieve();
  rule->len = 1;
  rule->mask = 0xFF;
  rule->val = 9;  // does not pass 05
  mux.AddFilter(&one);
  uint8_t bytes[1] = {5};
  PacketRec p;
  p.Borrow(bytes, 1);
  mux.Dispatch(&p, 1);
  EXPECT_TRUE(Drain(a.get()).empty());
  rule->val = 5;  // edited while stopped
  ASSERT_EQ(mux.Subscribe(sender.get()), 0);
  ASSERT_EQ(mux.Subscribe(a.get()), 0);
  mux.Dispatch(&p, 1);
  auto got = Drain(a.get());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].tag, 1);
  mux.AddFilter(&two);
  mux.Dispatch(&p, 1);
  got = Drain(a.get());
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].tag, 2);
  mux.RemoveFilter(&one);
  mux.Dispatch(&p, 1);
  got = Drain(a.get());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].tag, 2);
  mux.Unsubscribe(a.get());
  mux.Unsubscribe(sender.get());
  mux.RemoveFilter(&two);
}

// The ring against a bounded queue that drops its oldest: random batches of
// pushes (through dispatch) and pops, with small capacities that fill, wrap
// and empty often.
TEST(RouteTable, RingIsABoundedQueueThatDropsItsOldest) {
  std::mt19937 rng(7);
  IfaceMux mux;
  for (int capacity : {1, 2, 4, 16}) {
    SCOPED_TRACE(capacity);
    std::unique_ptr<IfaceClient> c(mux.NewClient(CLIENT_RX, "c"));
    c->SetQueueSize(capacity);
    ASSERT_EQ(mux.Subscribe(c.get()), 0);
    Filter all;
    all.dest = c.get();
    mux.AddFilter(&all);
    std::deque<int> model;
    uint64_t modelDrops = 0;
    int next = 0;
    PacketRec out;
    for (int step = 0; step < 3000; ++step) {
      if (rng() % 2) {
        const int n = static_cast<int>(rng() % 7) + 1;
        std::vector<PacketRec> recs(static_cast<size_t>(n));
        for (PacketRec& r : recs) {
          r.ResizeBuffer(static_cast<int32_t>(rng() % 100) + 2);
          r.len = r.capacity;
          r.data[0] = static_cast<uint8_t>(next);
          r.data[1] = static_cast<uint8_t>(next >> 8);
          model.push_back(next++);
          if (static_cast<int>(model.size()) > capacity) {
            model.pop_front();
            ++modelDrops;
          }
        }
        mux.Dispatch(recs.data(), n);
      } else {
        const int n = static_cast<int>(rng() % 5) + 1;
        for (int k = 0; k < n; ++k) {
          const bool got = c->Pop(&out, 0);
          ASSERT_EQ(got, !model.empty());
          if (!got) break;
          EXPECT_EQ(out.data[0] | (out.data[1] << 8), model.front() & 0xFFFF);
          model.pop_front();
        }
      }
      ASSERT_EQ(c->GetCount(), static_cast<int>(model.size()));
    }
    EXPECT_EQ(c->DroppedCount(), modelDrops);
    mux.RemoveFilter(&all);
  }
}

}  // namespace
