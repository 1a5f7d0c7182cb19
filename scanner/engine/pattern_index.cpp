#include "scanner/engine/pattern_index.h"

#include <algorithm>
#include <climits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "scanner/engine/engine_util.h"

namespace qv::detail {

namespace {
// An offset with fewer records than this has them in the scattered list.
constexpr size_t kIndexedGroup = 8;

// Where a record's first two literal bytes in a row start; length - 1 or
// more when it has none.
size_t ProbeAt(const PlacedPatternIndex::Placed& r) {
  size_t j = 0;
  while (j + 1 < r.length && (r.pattern[j] == WildcardByte || r.pattern[j + 1] == WildcardByte)) ++j;
  return j;
}

bool HasProbe(const PlacedPatternIndex::Placed& r) { return ProbeAt(r) + 1 < r.length; }
}  // namespace

void PlacedPatternIndex::Build(const std::vector<Placed>& records, int64_t first, int64_t last) {
  entries_.clear();
  groups_.clear();
  scattered_.clear();
  planes_.clear();
  loose_.clear();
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
        // Compared for every lookup unless the filter can take it by two
        // literal bytes further on.
        if (HasProbe(r)) scattered.push_back(r);
        else wild.push_back(entry);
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

  // Each record's probe: its first two literal bytes in a row. Lookups take
  // the lowest number of all records that match, so the order of probes in
  // a plane does not matter.
  struct Probe {
    int64_t at;  // offset of the probe's first byte
    size_t record;
  };
  std::vector<Probe> probes;
  probes.reserve(scattered.size());
  for (size_t k = 0; k < scattered.size(); ++k) {
    const Placed& r = scattered[k];
    const size_t j = ProbeAt(r);
    if (j + 1 < r.length) probes.push_back({r.offset + static_cast<int64_t>(j), k});
    else loose_.push_back({r.number, r.length, r.offset, r.pattern});
  }
  std::sort(probes.begin(), probes.end(), [](const Probe& x, const Probe& y) { return x.at < y.at; });
  // Planes filled front to back: a plane starts at the next probe and takes
  // up to 16 probes of the 16 offsets from there, then up to 16 of the next
  // 16 offsets.
  for (size_t k = 0; k < probes.size();) {
    // Made in place: a plane is over-aligned, and a copy made on the stack
    // need not keep that alignment everywhere (a sanitizer's fake stack).
    const size_t index = planes_.size();
    Plane& plane = planes_.emplace_back();
    std::fill_n(plane.at, 32, uint8_t{0x80});
    std::fill_n(plane.first, 32, uint8_t{1});
    plane.base = probes[k].at;
    scattered_.resize(32 * (index + 1), Scattered{INT32_MAX, 0, 0, nullptr});
    for (unsigned half = 0; half < 2; ++half) {
      const int64_t from = plane.base + 16 * half;
      for (unsigned lane = 16 * half; lane < 16 * half + 16 && k < probes.size() && probes[k].at >= from &&
                                      probes[k].at < from + 16;
           ++lane, ++k) {
        const Placed& r = scattered[probes[k].record];
        const auto j = static_cast<size_t>(probes[k].at - r.offset);
        plane.at[lane] = static_cast<uint8_t>(probes[k].at - from);
        plane.first[lane] = r.pattern[j];
        plane.second[lane] = r.pattern[j + 1];
        plane.valid |= 1u << lane;
        scattered_[32 * index + lane] = {r.number, r.length, r.offset, r.pattern};
      }
    }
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
  return planes_.empty() && loose_.empty() ? best : LowestScattered(anchor, low, high, best);
}

PlacedPatternIndex::FilterPath PlacedPatternIndex::BestFilterPath() {
#if defined(__x86_64__) && defined(__GNUC__)
  if (__builtin_cpu_supports("avx2")) return FilterPath::kAvx2;
  if (__builtin_cpu_supports("ssse3")) return FilterPath::kSsse3;
#endif
  return FilterPath::kPlain;
}

void PlacedPatternIndex::UseFilterPath(FilterPath path) { path_ = std::min(path, BestFilterPath()); }

// The planes whose probes can lie in [low, high), in order; `hits` gives the
// lanes of a plane whose 33 bytes from the base are inside that are present
// in the data at `at` (the plane's base). Always inlined, so that the
// vector forms are compiled for the instructions they use.
template <class Hits>
[[gnu::always_inline]] inline int32_t PlacedPatternIndex::ScanPlanes(const uint8_t* anchor, int64_t low, int64_t high,
                                                                     int32_t best, Hits hits) const {
  auto check = [&](const Scattered& r) {
    if (r.number < best && r.offset >= low && r.offset + r.length <= high &&
        MatchesAt(r.pattern, r.length, anchor + r.offset))
      best = r.number;
  };
  auto report = [&](const Plane& plane, uint32_t found) {
    const Scattered* records = scattered_.data() + 32 * static_cast<size_t>(&plane - planes_.data());
    for (; found != 0; found &= found - 1) check(records[__builtin_ctz(found)]);
  };
  // At the edges of the bytes, lane by lane, the probes inside.
  auto edge = [&](const Plane& plane) {
    uint32_t found = 0;
    for (uint32_t lane = 0; lane < 32; ++lane) {
      const int64_t at = plane.base + 16 * (lane / 16) + plane.at[lane];
      if ((plane.valid >> lane & 1u) != 0 && at >= low && at + 2 <= high && anchor[at] == plane.first[lane] &&
          anchor[at + 1] == plane.second[lane])
        found |= 1u << lane;
    }
    report(plane, found);
  };
  for (const Scattered& r : loose_) check(r);
  // A plane whose base is 32 or more before `low` has every probe before it.
  const Plane* plane = std::lower_bound(planes_.data(), planes_.data() + planes_.size(), low - 31,
                                        [](const Plane& p, int64_t offset) { return p.base < offset; });
  const Plane* const end = planes_.data() + planes_.size();
  for (; plane != end && plane->base < low && plane->base < high; ++plane) edge(*plane);
  for (; plane != end && plane->base + 33 <= high; ++plane)
    if (const uint32_t found = hits(anchor + plane->base, *plane)) report(*plane, found);
  for (; plane != end && plane->base < high; ++plane) edge(*plane);
  return best;
}

namespace {

// Lanes of a plane whose probe is present, one by one.
struct PlainHits {
  uint32_t operator()(const uint8_t* at, const auto& plane) const {
    uint32_t found = 0;
    for (uint32_t lane = 0; lane < 32; ++lane) {
      const uint8_t* probe = at + 16 * (lane / 16) + plane.at[lane];
      if ((plane.valid >> lane & 1u) != 0 && probe[0] == plane.first[lane] && probe[1] == plane.second[lane])
        found |= 1u << lane;
    }
    return found;
  }
};

#if defined(__x86_64__) && defined(__GNUC__)
// Sixteen lanes at once: each takes the data byte at its place (an unused
// lane a zero, never equal to its value).
struct Ssse3Hits {
  __attribute__((target("ssse3"))) static uint32_t Half(const uint8_t* at, const uint8_t* place,
                                                         const uint8_t* first, const uint8_t* second) {
    const __m128i index = _mm_loadu_si128(reinterpret_cast<const __m128i*>(place));
    const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), index);
    const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1)), index);
    const __m128i equal = _mm_and_si128(_mm_cmpeq_epi8(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(first))),
                                        _mm_cmpeq_epi8(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(second))));
    return static_cast<uint32_t>(_mm_movemask_epi8(equal));
  }
  __attribute__((target("ssse3"))) uint32_t operator()(const uint8_t* at, const auto& plane) const {
    return Half(at, plane.at, plane.first, plane.second) |
           Half(at + 16, plane.at + 16, plane.first + 16, plane.second + 16) << 16;
  }
};

// All 32 at once: the two halves of a 32-byte register are the two sixteen
// offsets.
struct Avx2Hits {
  __attribute__((target("avx2"))) uint32_t operator()(const uint8_t* at, const auto& plane) const {
    const __m256i index = _mm256_load_si256(reinterpret_cast<const __m256i*>(plane.at));
    const __m256i a = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), index);
    const __m256i b = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1)), index);
    const __m256i equal =
        _mm256_and_si256(_mm256_cmpeq_epi8(a, _mm256_load_si256(reinterpret_cast<const __m256i*>(plane.first))),
                         _mm256_cmpeq_epi8(b, _mm256_load_si256(reinterpret_cast<const __m256i*>(plane.second))));
    return static_cast<uint32_t>(_mm256_movemask_epi8(equal));
  }
};
#endif

}  // namespace

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("ssse3"))) int32_t PlacedPatternIndex::LowestScatteredSsse3(const uint8_t* anchor, int64_t low,
                                                                                 int64_t high, int32_t best) const {
  return ScanPlanes(anchor, low, high, best, Ssse3Hits{});
}

__attribute__((target("avx2"))) int32_t PlacedPatternIndex::LowestScatteredAvx2(const uint8_t* anchor, int64_t low,
                                                                               int64_t high, int32_t best) const {
  return ScanPlanes(anchor, low, high, best, Avx2Hits{});
}
#endif

int32_t PlacedPatternIndex::LowestScattered(const uint8_t* anchor, int64_t low, int64_t high, int32_t best) const {
#if defined(__x86_64__) && defined(__GNUC__)
  if (path_ == FilterPath::kAvx2) return LowestScatteredAvx2(anchor, low, high, best);
  if (path_ == FilterPath::kSsse3) return LowestScatteredSsse3(anchor, low, high, best);
#endif
  return ScanPlanes(anchor, low, high, best, PlainHits{});
}

namespace {

constexpr int64_t kHeadBytes = 6000;
constexpr int64_t kTailBytes = 10000;

}  // namespace

void BuildDosIndexes(const DefinitionTable<DosDefinition>& table, DosIndexes& x) {
  std::vector<PlacedPatternIndex::Placed> entry, head, tail;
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
}

void LengthIndex::Build(const DefinitionTable<StaticDefinition>& table) {
  const auto count = static_cast<size_t>(table.Count());
  // A stable radix sort by length, 11 bits a pass, of the records in number
  // order; the sign bit flipped, so that lengths sort as signed numbers.
  std::vector<uint32_t> keys(count), nextKeys(count);
  std::vector<int32_t> numbers(count), nextNumbers(count);
  for (size_t k = 0; k < count; ++k) {
    keys[k] = static_cast<uint32_t>(table[static_cast<int32_t>(k) + 1].FileLength) ^ 0x80000000u;
    numbers[k] = static_cast<int32_t>(k) + 1;
  }
  constexpr unsigned kBits = 11;
  for (unsigned shift = 0; shift < 32; shift += kBits) {
    size_t starts[(1u << kBits) + 1] = {};
    for (uint32_t key : keys) ++starts[((key >> shift) & ((1u << kBits) - 1)) + 1];
    for (size_t b = 1; b <= (1u << kBits); ++b) starts[b] += starts[b - 1];
    for (size_t k = 0; k < count; ++k) {
      const size_t to = starts[(keys[k] >> shift) & ((1u << kBits) - 1)]++;
      nextKeys[to] = keys[k];
      nextNumbers[to] = numbers[k];
    }
    keys.swap(nextKeys);
    numbers.swap(nextNumbers);
  }
  lengths_.resize(count);
  for (size_t k = 0; k < count; ++k) lengths_[k] = static_cast<int32_t>(keys[k] ^ 0x80000000u);
  numbers_ = std::move(numbers);
}

std::span<const int32_t> LengthIndex::WithLength(int64_t length) const {
  if (length < INT32_MIN || length > INT32_MAX) return {};
  const auto key = static_cast<int32_t>(length);
  const auto first = std::lower_bound(lengths_.begin(), lengths_.end(), key);
  auto last = first;
  while (last != lengths_.end() && *last == key) ++last;  // lengths seldom repeat
  return {numbers_.data() + (first - lengths_.begin()), static_cast<size_t>(last - first)};
}

}  // namespace qv::detail
