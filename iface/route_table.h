#pragma once
// RouteTable: the multiplexer's filter list compiled for dispatch.
//
// Dispatch tests every packet against every filter in list order. Done
// literally, that is an out-of-line Match per packet and filter, a pointer
// chase to every sieve and a field read byte by byte. The table holds the
// same rules flat: the header tests and actions of each filter side by side,
// its sieves as (position, mask of the field's bytes, value) read with one
// 64-bit load, and every run of consecutive filters that test the same
// field for equality (the source editor's variable filters: one identifier
// each), wherever they stand in the list, as a hash table keyed by the
// field's value, so that a packet finds the filters it passes without
// testing the others; the filters that act then act in list order.
//
// The outcome is exactly that of Filter::Match applied in list order: the
// same filters act, in the same order, and a filter that tests the tag sees
// the tag the filters before it set.
//
// The table is a cache of the filters: Matches() tells whether it was built
// from these filters as they are now (every field that routing reads is
// compared), and the multiplexer rebuilds it when not, before a dispatch.
// Building allocates; routing does not.
//
// Threads: none of its own. One table is used by one dispatching thread at a
// time (the multiplexer keeps one under rxLock and one under txLock).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "iface/data_filter.h"
#include "iface/packet_rec.h"

class IfaceClient;

// One copy a passing filter queues: the record and its tag and trigger mark
// at the moment the filter acted (later filters may change the record's own
// fields before the copies are made).
struct QueuedCopy {
  const PacketRec* rec;
  int32_t tag;
  uint32_t trigger;  // PacketRec::FLAG_TRIGGER or 0
};

class RouteTable {
 public:
  // At least this many filters on one field (between two filters that test
  // the tag) become a hash table; fewer are tested one by one (cheaper than
  // a lookup).
  static constexpr size_t kMinGroup = 4;

  // Whether the table was built from exactly `filters` (same list, same
  // objects) with the fields they have now.
  bool Matches(const std::vector<Filter*>& filters) const;
  // Compiles `filters` (in list order).
  void Build(const std::vector<Filter*>& filters);

  // The clients the filters queue to, each once, in the order the filters
  // name them first.
  const std::vector<IfaceClient*>& Destinations() const { return dests_; }

  // Routes records from recs[0] on, in order, and returns how many it
  // routed: all `count`, or fewer once `limit` copies or more were queued
  // (at least one record is always routed). For every filter that acts on a
  // record (Match equals pass_match), sets the record's trigger mark, tag
  // and dest as the filter says and, when dest is not null, appends a
  // QueuedCopy to list d, where Destinations()[d] is the filter's dest:
  // lists[d][counts[d]++]. Each list has room for limit + MaxCopiesPerRecord()
  // copies; `counts` has one entry per destination.
  int Route(PacketRec* recs, int count, QueuedCopy* const* lists, size_t* counts, size_t limit) const;
  size_t MaxCopiesPerRecord() const { return filters_.size(); }

  // For tests: the number of hash tables built (runs of filters on one field).
  size_t GroupCount() const { return groups_.size(); }

 private:
  enum SieveKind : uint8_t {
    kWord,     // 1..8 bytes at pos >= 0: one load, a mask, a compare
    kNever,    // cannot hit: negative position, or a value with bits outside the field
    kGeneric,  // other lengths: the sieve tests itself
  };
  struct CSieve {
    int32_t pos;
    int32_t len;
    uint64_t mask;  // the sieve's mask limited to the field's len bytes
    uint64_t val;
    const Sieve* src;
    uint8_t kind;
    bool pass;  // pass_onmatch
  };
  struct CFilter {
    bool mtag, mdir, mintf, passMatch, trigger, tagOn;
    bool headerTests;  // mtag, mdir or mintf
    int32_t mtagV, mdirV, mintfV, tagV;
    IfaceClient* dest;
    uint32_t destList;  // index of dest in dests_
    uint32_t firstSieve, sieveCount;
  };
  // Filters [first, first + n) of the compiled list that equal-test one
  // field; slots map the values to runs of members (indexes of filters):
  // indexed by the value itself when the values are small (direct > 0:
  // values 0 .. direct - 1), else hashed.
  struct Group {
    int32_t pos, len;
    uint64_t mask;
    uint32_t firstSlot;
    uint32_t slotMask;
    uint32_t shift;
    uint32_t direct;
  };
  struct Slot {
    uint64_t key;
    uint32_t firstMember;
    uint32_t members;  // 0: empty slot
  };
  // One step of the program: a single filter, a group, or the end of a
  // segment (where the filters found to act, act in list order).
  enum ItemKind : uint8_t { kSingle, kGroup, kSegmentEnd };
  struct Item {
    ItemKind kind;
    uint32_t index;
  };
  // What validation compares.
  struct FilterSnap {
    const Filter* f;
    bool mtag, mintf, mdir, tagOn, trigger, passMatch;
    int32_t mtagV, mintfV, mdirV, tagV;
    IfaceClient* dest;
    uint32_t firstSieve, sieveCount;
  };
  struct SieveSnap {
    const Sieve* s;
    uint64_t mask, val;
    int32_t len, pos;
    bool pass;
  };

  static bool SameField(const CSieve& a, const CSieve& b) {
    return a.pos == b.pos && a.len == b.len && a.mask == b.mask;
  }
  bool Groupable(const CFilter& f) const;
  void AddGroup(const std::vector<uint32_t>& members);
  bool Hits(const CSieve& s, const PacketRec& p) const;
  bool Acts(const CFilter& f, const PacketRec& p) const;
  static void Act(const CFilter& f, PacketRec& rec, QueuedCopy* const* lists, size_t* counts);

  std::vector<FilterSnap> filterSnaps_;
  std::vector<SieveSnap> sieveSnaps_;
  std::vector<CSieve> sieves_;
  std::vector<CFilter> filters_;
  std::vector<Group> groups_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> members_;
  std::vector<Item> program_;
  std::vector<IfaceClient*> dests_;
  // Routing's scratch list of acting filters (one entry per filter at most).
  mutable std::vector<uint32_t> hits_;
  bool built_ = false;
};

// What one dispatching thread routes with: the compiled filters and the
// copies of the batch being routed. Used by one thread at a time.
struct DispatchPath {
  RouteTable table;
  std::vector<std::vector<QueuedCopy>> lists;  // one per destination of the table
  std::vector<QueuedCopy*> listData;
  std::vector<size_t> counts;
  uint64_t generation = 0;  // the multiplexer's filter generation the table was checked at
};
