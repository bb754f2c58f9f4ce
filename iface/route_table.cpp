#include "iface/route_table.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

// The little-endian number made of `len` (1..8) bytes at p; `avail` (at
// least len) bytes from p on belong to the packet. Where eight bytes are
// there, one load reads them and the caller's mask keeps the field's own.
inline uint64_t LoadField(const uint8_t* p, int32_t len, int64_t avail) {
  if (avail >= 8) {
    uint64_t v;
    std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
  }
  uint64_t v = 0;
  for (int32_t j = 0; j < len; ++j) v |= static_cast<uint64_t>(p[j]) << (8 * j);
  return v;
}

inline uint32_t HashKey(uint64_t key, uint32_t shift) {
  return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> shift);
}

}  // namespace

bool RouteTable::Matches(const std::vector<Filter*>& filters) const {
  if (!built_ || filters.size() != filterSnaps_.size()) return false;
  for (size_t i = 0; i < filters.size(); ++i) {
    const Filter& f = *filters[i];
    const FilterSnap& s = filterSnaps_[i];
    if (&f != s.f || f.mtag != s.mtag || f.mintf != s.mintf || f.mdir != s.mdir || f.tag_onpass != s.tagOn ||
        f.trg_onpass != s.trigger || f.pass_match != s.passMatch || f.mtag_v != s.mtagV || f.mintf_idx != s.mintfV ||
        f.mdir_val != s.mdirV || f.tag_onpass_v != s.tagV || f.dest != s.dest ||
        f.sieves.GetCount() != s.sieveCount)
      return false;
    for (uint32_t k = 0; k < s.sieveCount; ++k) {
      const Sieve& v = *f.sieves[k];
      const SieveSnap& vs = sieveSnaps_[s.firstSieve + k];
      if (&v != vs.s || v.mask != vs.mask || v.val != vs.val || v.len != vs.len || v.pos != vs.pos ||
          v.pass_onmatch != vs.pass)
        return false;
    }
  }
  return true;
}

void RouteTable::Build(const std::vector<Filter*>& filters) {
  filterSnaps_.clear();
  sieveSnaps_.clear();
  sieves_.clear();
  filters_.clear();
  groups_.clear();
  slots_.clear();
  members_.clear();
  program_.clear();
  dests_.clear();
  for (const Filter* fp : filters) {
    const Filter& f = *fp;
    const size_t nSieves = f.sieves.GetCount();
    filterSnaps_.push_back(FilterSnap{fp, f.mtag, f.mintf, f.mdir, f.tag_onpass, f.trg_onpass, f.pass_match, f.mtag_v,
                                      f.mintf_idx, f.mdir_val, f.tag_onpass_v, f.dest,
                                      static_cast<uint32_t>(sieveSnaps_.size()), static_cast<uint32_t>(nSieves)});
    CFilter c{f.mtag, f.mdir,       f.mintf,       f.pass_match, f.trg_onpass, f.tag_onpass,
              false, f.mtag_v, f.mdir_val, f.mintf_idx,  f.tag_onpass_v, f.dest,
              0,     static_cast<uint32_t>(sieves_.size()), 0};
    bool neverMatches = false;
    for (size_t k = 0; k < nSieves; ++k) {
      const Sieve& s = *f.sieves[k];
      sieveSnaps_.push_back(SieveSnap{&s, s.mask, s.val, s.len, s.pos, s.pass_onmatch});
      CSieve cs{s.pos, s.len, s.mask, s.val, &s, kGeneric, s.pass_onmatch};
      if (s.pos < 0) {
        cs.kind = kNever;
      } else if (s.len >= 1 && s.len <= 8) {
        const uint64_t bytes = s.len == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * s.len)) - 1;
        cs.mask = s.mask & bytes;
        cs.kind = (s.val & ~cs.mask) != 0 ? kNever : kWord;
      }
      if (cs.kind == kNever) {
        // A "kill" sieve that can never hit is always satisfied: it tests
        // nothing. A "pass" one can never be satisfied.
        if (cs.pass) neverMatches = true;
        continue;
      }
      sieves_.push_back(cs);
    }
    c.sieveCount = static_cast<uint32_t>(sieves_.size()) - c.firstSieve;
    if (neverMatches) {
      sieves_.resize(c.firstSieve);
      // Match is false for every packet: an inverted filter acts on all of
      // them, a plain one on none (and is left out).
      if (c.passMatch) continue;
      c.mtag = c.mdir = c.mintf = false;
      c.sieveCount = 0;
      c.passMatch = true;
    }
    c.headerTests = c.mtag || c.mdir || c.mintf;
    if (c.dest != nullptr) {
      auto at = std::find(dests_.begin(), dests_.end(), c.dest);
      c.destList = static_cast<uint32_t>(at - dests_.begin());
      if (at == dests_.end()) dests_.push_back(c.dest);
    }
    filters_.push_back(c);
  }
  // The program, in segments: a filter that tests the tag must see the tags
  // the filters before it set, so it ends a segment and is one of its own.
  // Within a segment no filter's test depends on what another does, so the
  // filters that equal-test one field are looked up together by value
  // wherever they stand in the list (at least kMinGroup of them), the rest
  // are tested one by one, and the filters that act on a packet then act in
  // list order.
  const uint32_t n = static_cast<uint32_t>(filters_.size());
  hits_.assign(n, 0);
  for (uint32_t i = 0; i < n;) {
    if (filters_[i].mtag) {
      program_.push_back(Item{kSingle, i});
      program_.push_back(Item{kSegmentEnd, 0});
      ++i;
      continue;
    }
    uint32_t end = i;
    while (end < n && !filters_[end].mtag) ++end;
    // The groupable filters of [i, end) by field, each list in list order.
    std::vector<std::vector<uint32_t>> fields;
    std::vector<uint32_t> singles;
    for (uint32_t k = i; k < end; ++k) {
      if (!Groupable(filters_[k])) {
        singles.push_back(k);
        continue;
      }
      const CSieve& field = sieves_[filters_[k].firstSieve];
      auto at = std::find_if(fields.begin(), fields.end(),
                             [&](const std::vector<uint32_t>& l) { return SameField(sieves_[filters_[l[0]].firstSieve], field); });
      if (at == fields.end()) fields.push_back({k});
      else at->push_back(k);
    }
    for (const std::vector<uint32_t>& members : fields) {
      if (members.size() >= kMinGroup) AddGroup(members);
      else singles.insert(singles.end(), members.begin(), members.end());
    }
    std::sort(singles.begin(), singles.end());
    for (uint32_t k : singles) program_.push_back(Item{kSingle, k});
    program_.push_back(Item{kSegmentEnd, 0});
    i = end;
  }
  built_ = true;
}

bool RouteTable::Groupable(const CFilter& f) const {
  if (!f.passMatch || f.mtag || f.sieveCount != 1) return false;
  const CSieve& s = sieves_[f.firstSieve];
  return s.kind == kWord && s.pass;
}

void RouteTable::AddGroup(const std::vector<uint32_t>& members) {
  const CSieve& field = sieves_[filters_[members[0]].firstSieve];
  Group g{field.pos, field.len, field.mask, static_cast<uint32_t>(slots_.size()), 0, 0, 0};
  // Members sorted by value, keeping list order among equal values.
  std::vector<uint32_t> order(members);
  auto keyOf = [this](uint32_t f) { return sieves_[filters_[f].firstSieve].val; };
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keyOf(a) < keyOf(b); });
  size_t distinct = 0;
  for (size_t k = 0; k < order.size(); ++k)
    if (k == 0 || keyOf(order[k]) != keyOf(order[k - 1])) ++distinct;
  // Small values (identifiers numbered from 0) index the slots directly.
  const uint64_t maxKey = keyOf(order.back());
  if (maxKey < 4096 || (maxKey < (uint64_t{1} << 16) && maxKey < 16 * distinct)) {
    g.direct = static_cast<uint32_t>(maxKey + 1);
    slots_.resize(slots_.size() + g.direct, Slot{0, 0, 0});
  } else {
    uint32_t bits = 3;
    while ((size_t{1} << bits) < 2 * distinct) ++bits;
    g.slotMask = (1u << bits) - 1;
    g.shift = 64 - bits;
    slots_.resize(slots_.size() + (size_t{1} << bits), Slot{0, 0, 0});
  }
  Slot* table = slots_.data() + g.firstSlot;
  for (size_t k = 0; k < order.size();) {
    const uint64_t key = keyOf(order[k]);
    const uint32_t firstMember = static_cast<uint32_t>(members_.size());
    while (k < order.size() && keyOf(order[k]) == key) members_.push_back(order[k++]);
    const Slot slot{key, firstMember, static_cast<uint32_t>(members_.size()) - firstMember};
    if (g.direct > 0) {
      table[key] = slot;
      continue;
    }
    uint32_t h = HashKey(key, g.shift);
    while (table[h].members != 0) h = (h + 1) & g.slotMask;
    table[h] = slot;
  }
  program_.push_back(Item{kGroup, static_cast<uint32_t>(groups_.size())});
  groups_.push_back(g);
}

inline bool RouteTable::Hits(const CSieve& s, const PacketRec& p) const {
  switch (s.kind) {
    case kWord:
      if (static_cast<int64_t>(s.pos) + s.len > p.len) return false;
      return (LoadField(p.data + s.pos, s.len, static_cast<int64_t>(p.len) - s.pos) & s.mask) == s.val;
    case kNever:
      return false;
    default:
      return s.src->Hits(p.data, p.len);
  }
}

inline bool RouteTable::Acts(const CFilter& f, const PacketRec& p) const {
  bool match = true;
  if (f.headerTests &&
      ((f.mtag && p.tag != f.mtagV) || (f.mdir && p.direction != f.mdirV) || (f.mintf && p.ifaceIndex != f.mintfV))) {
    match = false;
  } else {
    const CSieve* s = sieves_.data() + f.firstSieve;
    for (uint32_t k = 0; k < f.sieveCount; ++k) {
      if (Hits(s[k], p) != s[k].pass) {
        match = false;
        break;
      }
    }
  }
  return match == f.passMatch;
}

inline void RouteTable::Act(const CFilter& f, PacketRec& rec, QueuedCopy* const* lists, size_t* counts) {
  if (f.trigger) rec.flags |= PacketRec::FLAG_TRIGGER;
  if (f.tagOn) rec.tag = f.tagV;
  rec.dest = f.dest;
  if (f.dest != nullptr) lists[f.destList][counts[f.destList]++] = QueuedCopy{&rec, rec.tag, rec.flags & PacketRec::FLAG_TRIGGER};
}

int RouteTable::Route(PacketRec* recs, int count, QueuedCopy* const* lists, size_t* counts, size_t limit) const {
  const Item* const program = program_.data();
  const size_t steps = program_.size();
  const CFilter* const filters = filters_.data();
  const size_t nDests = dests_.size();
  uint32_t* const hits = hits_.data();
  size_t queuedBefore = 0;
  for (size_t d = 0; d < nDests; ++d) queuedBefore += counts[d];
  int r = 0;
  while (r < count) {
    PacketRec& rec = recs[r++];
    uint32_t nHits = 0;  // the filters of this segment that act, to act in list order
    for (size_t k = 0; k < steps; ++k) {
      const Item item = program[k];
      if (item.kind == kSingle) {
        if (Acts(filters[item.index], rec)) hits[nHits++] = item.index;
        continue;
      }
      if (item.kind == kSegmentEnd) {
        if (nHits > 1) {
          if (nHits <= 16) {
            for (uint32_t i = 1; i < nHits; ++i)
              for (uint32_t j = i; j > 0 && hits[j - 1] > hits[j]; --j) std::swap(hits[j - 1], hits[j]);
          } else {
            std::sort(hits, hits + nHits);
          }
        }
        for (uint32_t i = 0; i < nHits; ++i) Act(filters[hits[i]], rec, lists, counts);
        nHits = 0;
        continue;
      }
      const Group& g = groups_[item.index];
      if (static_cast<int64_t>(g.pos) + g.len > rec.len) continue;  // the field is not in this packet
      const uint64_t key = LoadField(rec.data + g.pos, g.len, static_cast<int64_t>(rec.len) - g.pos) & g.mask;
      const Slot* const table = slots_.data() + g.firstSlot;
      const Slot* slot = nullptr;
      if (g.direct > 0) {
        if (key < g.direct) slot = &table[key];
      } else {
        for (uint32_t h = HashKey(key, g.shift);; h = (h + 1) & g.slotMask) {
          if (table[h].members == 0) break;
          if (table[h].key == key) {
            slot = &table[h];
            break;
          }
        }
      }
      if (slot == nullptr) continue;
      // Members have no tag test and one sieve, the group's: what is left
      // are their direction and interface tests. (An empty slot has none.)
      const uint32_t* m = members_.data() + slot->firstMember;
      for (uint32_t i = 0; i < slot->members; ++i) {
        const CFilter& f = filters[m[i]];
        if (f.headerTests && ((f.mdir && rec.direction != f.mdirV) || (f.mintf && rec.ifaceIndex != f.mintfV)))
          continue;
        hits[nHits++] = m[i];
      }
    }
    // Checked only when a record could have reached the limit.
    if (queuedBefore + static_cast<size_t>(r) * MaxCopiesPerRecord() >= limit) {
      size_t queued = 0;
      for (size_t d = 0; d < nDests; ++d) queued += counts[d];
      if (queued >= limit) break;
    }
  }
  return r;
}
