#include "scanner/engine/pattern_index.h"

#include <algorithm>
#include <climits>
#include <new>

#include "scanner/engine/engine_util.h"

namespace qv::detail {

namespace {
// An offset with fewer records than this has them in the scattered list.
constexpr size_t kIndexedGroup = 8;
}  // namespace

void PlacedPatternIndex::Build(const std::vector<Placed>& records) {
  entries_.clear();
  groups_.clear();
  scattered_.clear();
  scatteredPattern_.clear();
  std::vector<Placed> scattered;
  std::vector<Placed> byOffset(records);
  std::stable_sort(byOffset.begin(), byOffset.end(),
                   [](const Placed& a, const Placed& b) { return a.offset < b.offset; });
  entries_.reserve(byOffset.size());
  for (size_t i = 0; i < byOffset.size();) {
    const int64_t offset = byOffset[i].offset;
    size_t end = i;
    while (end < byOffset.size() && byOffset[end].offset == offset) ++end;
    if (end - i < kIndexedGroup) {
      scattered.insert(scattered.end(), byOffset.begin() + static_cast<ptrdiff_t>(i),
                       byOffset.begin() + static_cast<ptrdiff_t>(end));
      i = end;
      continue;
    }
    std::vector<Entry> pairs, singles, wild;
    for (size_t k = i; k < end; ++k) {
      const Placed& r = byOffset[k];
      if (r.length == 0) continue;  // an empty pattern is no record
      Entry entry{0, r.number, r.pattern, r.length};
      if (r.pattern[0] == WildcardByte) {
        wild.push_back(entry);
      } else if (r.length >= 2 && r.pattern[1] != WildcardByte) {
        entry.key = static_cast<uint16_t>((r.pattern[0] << 8) | r.pattern[1]);
        pairs.push_back(entry);
      } else {
        entry.key = r.pattern[0];
        singles.push_back(entry);
      }
    }
    std::sort(pairs.begin(), pairs.end());
    std::sort(singles.begin(), singles.end());
    Group group{offset, 0, 0, 0, 0};
    group.pairs = static_cast<uint32_t>(entries_.size());
    entries_.insert(entries_.end(), pairs.begin(), pairs.end());
    group.singles = static_cast<uint32_t>(entries_.size());
    entries_.insert(entries_.end(), singles.begin(), singles.end());
    group.wild = static_cast<uint32_t>(entries_.size());
    entries_.insert(entries_.end(), wild.begin(), wild.end());
    group.end = static_cast<uint32_t>(entries_.size());
    groups_.push_back(group);
    i = end;
  }
  std::sort(scattered.begin(), scattered.end(), [](const Placed& a, const Placed& b) { return a.number < b.number; });
  for (const Placed& r : scattered) {
    if (r.length == 0) continue;
    auto byte = [&](size_t k, int shift, uint16_t& key, uint16_t& mask) {
      if (k >= r.length || r.pattern[k] == WildcardByte) return;
      key = static_cast<uint16_t>(key | (r.pattern[k] << shift));
      mask = static_cast<uint16_t>(mask | (0xFF << shift));
    };
    Scattered entry{r.offset, r.number, 0, 0, r.length};
    byte(0, 0, entry.key, entry.mask);
    byte(1, 8, entry.key, entry.mask);
    scattered_.push_back(entry);
    scatteredPattern_.push_back(r.pattern);
  }
}

int32_t PlacedPatternIndex::FirstMatch(const Entry* begin, const Entry* end, uint16_t key, bool keyed,
                                       const uint8_t* at, int64_t available, int32_t best) {
  if (keyed) {
    begin = std::lower_bound(begin, end, key, [](const Entry& e, uint16_t k) { return e.key < k; });
  }
  for (const Entry* e = begin; e != end && (!keyed || e->key == key); ++e) {
    if (e->number >= best) break;  // entries of one key are in number order
    if (e->length <= available && MatchesAt(e->pattern, e->length, at)) return e->number;
  }
  return best;
}

int32_t PlacedPatternIndex::Lowest(const uint8_t* anchor, int64_t low, int64_t high, int32_t limit) const {
  int32_t best = limit;
  auto group = std::lower_bound(groups_.begin(), groups_.end(), low,
                                [](const Group& g, int64_t offset) { return g.offset < offset; });
  const Entry* entries = entries_.data();
  for (; group != groups_.end() && group->offset < high; ++group) {
    const int64_t available = high - group->offset;
    const uint8_t* at = anchor + group->offset;
    if (available >= 2) {
      const uint16_t pair = static_cast<uint16_t>((at[0] << 8) | at[1]);
      best = FirstMatch(entries + group->pairs, entries + group->singles, pair, true, at, available, best);
    }
    best = FirstMatch(entries + group->singles, entries + group->wild, at[0], true, at, available, best);
    best = FirstMatch(entries + group->wild, entries + group->end, 0, false, at, available, best);
  }
  for (size_t i = 0; i < scattered_.size(); ++i) {
    const Scattered& r = scattered_[i];
    if (r.number >= best) break;
    if (r.offset < low || r.offset + r.length > high) continue;
    const uint8_t* at = anchor + r.offset;
    // The second byte is read only where the pattern has one.
    const uint16_t bytes = static_cast<uint16_t>(at[0] | (r.length >= 2 ? at[1] << 8 : 0));
    if ((bytes & r.mask) != r.key) continue;
    if (MatchesAt(scatteredPattern_[i], r.length, at)) return r.number;
  }
  return best;
}

namespace {

constexpr int64_t kHeadBytes = 6000;
constexpr int64_t kTailBytes = 10000;

struct DosCache {
  uint64_t generation = 0;
  bool built = false;
  DosIndexes indexes;
};

}  // namespace

const DosIndexes* DosIndexesOf(const DefinitionTable<DosDefinition>& table) {
  static DosCache cache;
  if (cache.built && cache.generation == table.Generation()) return &cache.indexes;
  cache.built = false;
  try {
    std::vector<PlacedPatternIndex::Placed> entry, head, tail;
    DosIndexes& x = cache.indexes;
    x.headReach = x.tailReach = 0;
    for (int32_t number = 1; number <= table.Count(); ++number) {
      const DosDefinition& r = table[number];
      if (r.PatternLength == 0 || r.Pattern == nullptr) continue;
      entry.push_back({number, 0, r.Pattern, r.PatternLength});
      if (r.HeadOffset >= 0) {
        head.push_back({number, r.HeadOffset, r.Pattern, r.PatternLength});
        x.headReach = std::max(x.headReach, int64_t{r.HeadOffset} + r.PatternLength);
      }
      if (int64_t{r.TailOffset} + r.PatternLength <= 0) {
        tail.push_back({number, r.TailOffset, r.Pattern, r.PatternLength});
        x.tailReach = std::max(x.tailReach, -int64_t{r.TailOffset});
      }
    }
    x.headReach = std::min(x.headReach, kHeadBytes);
    x.tailReach = std::min(x.tailReach, kTailBytes);
    x.entry.Build(entry);
    x.head.Build(head);
    x.tail.Build(tail);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  cache.generation = table.Generation();
  cache.built = true;
  return &cache.indexes;
}

void LengthIndex::Build(const DefinitionTable<StaticDefinition>& table) {
  byLength_.clear();
  byLength_.reserve(static_cast<size_t>(table.Count()));
  for (int32_t number = 1; number <= table.Count(); ++number)
    byLength_.emplace_back(table[number].FileLength, number);
  std::sort(byLength_.begin(), byLength_.end());
}

std::span<const std::pair<int32_t, int32_t>> LengthIndex::WithLength(int64_t length) const {
  if (length < INT32_MIN || length > INT32_MAX) return {};
  const auto key = static_cast<int32_t>(length);
  auto first = std::lower_bound(byLength_.begin(), byLength_.end(), std::make_pair(key, INT32_MIN));
  auto last = std::upper_bound(first, byLength_.end(), std::make_pair(key, INT32_MAX));
  return {first, last};
}

const LengthIndex* LengthIndexOf(const DefinitionTable<StaticDefinition>& table) {
  static LengthIndex index;
  static uint64_t generation = 0;
  static bool built = false;
  if (built && generation == table.Generation()) return &index;
  built = false;
  try {
    index.Build(table);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  generation = table.Generation();
  built = true;
  return &index;
}

}  // namespace qv::detail
