#include "scanner/engine/pattern_index.h"

#include <algorithm>
#include <climits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "scanner/engine/engine_util.h"

namespace qv::detail {

namespace {
// An offset with fewer records than this has them in the scattered list.
constexpr size_t kIndexedGroup = 8;
// A plane of a run: 16 first-byte values, their masks, 16 second-byte
// values, their masks.
constexpr size_t kPlaneBytes = 64;
}  // namespace

void PlacedPatternIndex::Build(const std::vector<Placed>& records, int64_t first, int64_t last) {
  entries_.clear();
  groups_.clear();
  scattered_.clear();
  filter_.clear();
  start_.clear();
  planes_.clear();
  atOffset_.clear();
  span_ = 0;
  std::vector<Placed> byOffset;
  for (const Placed& r : records)
    if (r.offset >= first && r.offset <= last && r.length > 0) byOffset.push_back(r);
  std::stable_sort(byOffset.begin(), byOffset.end(),
                   [](const Placed& a, const Placed& b) { return a.offset < b.offset; });
  entries_.reserve(byOffset.size());
  std::vector<Placed> scattered;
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
  if (scattered.empty()) return;

  // Records of one offset stay in number order (the sort above is stable).
  filterFirst_ = scattered.front().offset;
  span_ = static_cast<size_t>(scattered.back().offset - filterFirst_ + 1);
  atOffset_.assign(span_ + 1, 0);
  for (const Placed& r : scattered) ++atOffset_[static_cast<size_t>(r.offset - filterFirst_) + 1];
  // Planes of a run: the most records any offset of the run has.
  const size_t runs = (span_ + 15) / 16;
  planes_.assign(runs, 0);
  for (size_t at = 0; at < span_; ++at)
    planes_[at / 16] = std::max<uint8_t>(planes_[at / 16], static_cast<uint8_t>(atOffset_[at + 1]));
  for (size_t k = 0; k < span_; ++k) atOffset_[k + 1] += atOffset_[k];
  start_.assign(runs, 0);
  size_t size = 0;
  for (size_t run = 0; run < runs; ++run) {
    start_[run] = static_cast<uint32_t>(size);
    size += planes_[run] * kPlaneBytes;
  }
  filter_.assign(size, 0);
  for (size_t run = 0; run < runs; ++run)
    for (size_t p = 0; p < planes_[run]; ++p)
      std::fill_n(filter_.begin() + static_cast<ptrdiff_t>(start_[run] + p * kPlaneBytes), 16, uint8_t{1});
  scattered_.reserve(scattered.size());
  size_t plane = 0;
  for (size_t k = 0; k < scattered.size(); ++k) {
    const Placed& r = scattered[k];
    const size_t at = static_cast<size_t>(r.offset - filterFirst_);
    plane = k > 0 && scattered[k - 1].offset == r.offset ? plane + 1 : 0;
    const bool wild = r.pattern[0] == WildcardByte;
    const size_t place = start_[at / 16] + plane * kPlaneBytes + at % 16;
    filter_[place] = wild ? 0 : r.pattern[0];
    filter_[place + 16] = wild ? 0 : 0xFF;
    const bool literalSecond = r.length >= 2 && r.pattern[1] != WildcardByte;
    filter_[place + 32] = literalSecond ? r.pattern[1] : 0;
    filter_[place + 48] = literalSecond ? 0xFF : 0;
    const bool second = r.length >= 2 && r.pattern[1] != WildcardByte;
    scattered_.push_back({r.number, r.length, second ? r.pattern[1] : uint8_t{0},
                          second ? uint8_t{0xFF} : uint8_t{0}, r.pattern});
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
  return span_ > 0 ? LowestScattered(anchor, low, high, best) : best;
}

int32_t PlacedPatternIndex::LowestScattered(const uint8_t* anchor, int64_t low, int64_t high, int32_t best) const {
  const int64_t from = std::max(low, filterFirst_);
  const int64_t to = std::min(high, filterFirst_ + static_cast<int64_t>(span_));  // one past
  // The records at `offset` (in number order) that fit and match.
  auto check = [&](int64_t offset) {
    const size_t at = static_cast<size_t>(offset - filterFirst_);
    for (uint32_t k = atOffset_[at]; k < atOffset_[at + 1]; ++k) {
      const Scattered& r = scattered_[k];
      if (r.number >= best) break;
      // A pattern of two bytes or more that fits has its second byte there.
      if (offset + r.length <= high && (r.length < 2 || (anchor[offset + 1] & r.secondMask) == r.second) &&
          MatchesAt(r.pattern, r.length, anchor + offset)) {
        best = r.number;
        break;
      }
    }
  };
  auto scalar = [&](int64_t offset) {
    const size_t at = static_cast<size_t>(offset - filterFirst_);
    const uint8_t* run = filter_.data() + start_[at / 16] + at % 16;
    for (size_t p = 0; p < planes_[at / 16]; ++p) {
      if ((anchor[offset] & run[p * kPlaneBytes + 16]) == run[p * kPlaneBytes]) {
        check(offset);
        return;
      }
    }
  };
  int64_t offset = from;
#if defined(__SSE2__)
  // Up to the first run boundary one by one, then whole runs.
  for (; offset < to && (offset - filterFirst_) % 16 != 0; ++offset) scalar(offset);
  // Whole runs while the byte after the run is there too: each offset's
  // first and second byte are compared at once.
  for (; offset + 16 <= to && offset + 17 <= high; offset += 16) {
    const size_t at = static_cast<size_t>(offset - filterFirst_);
    const size_t planes = planes_[at / 16];
    if (planes == 0) continue;
    const uint8_t* run = filter_.data() + start_[at / 16];
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(anchor + offset));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(anchor + offset + 1));
    int hits = 0;
    for (size_t p = 0; p < planes; ++p) {
      const uint8_t* plane = run + p * kPlaneBytes;
      auto equal = [&](const __m128i& data, size_t part) {
        const __m128i value = _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane + part));
        const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane + part + 16));
        return _mm_cmpeq_epi8(_mm_and_si128(data, mask), value);
      };
      hits |= _mm_movemask_epi8(_mm_and_si128(equal(first, 0), equal(second, 32)));
    }
    while (hits != 0) {
      check(offset + __builtin_ctz(static_cast<unsigned>(hits)));
      hits &= hits - 1;
    }
  }
#endif
  for (; offset < to; ++offset) scalar(offset);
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
    x.entry.Build(entry, 0, 0);
    x.head.Build(head, 0, kHeadBytes - 1);
    x.tail.Build(tail, -kTailBytes, -1);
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
