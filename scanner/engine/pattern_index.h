// Indexes over the working tables that keep the first-match rule: a test
// asks for the lowest-numbered matching record and gets the same answer as a
// scan from record 1 upwards, but looks only at the records that can match
// the bytes (or the length) at hand. Built when the definitions are
// prepared; lookups never allocate.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "scanner/engine/definitions.h"

namespace qv::detail {

// Byte patterns, each placed at an offset from an anchor. Records that share
// an offset with many others are looked up by the pattern's first two bytes
// (those whose second byte is the wildcard by the first byte, kept apart and
// merged in number order). Records of rarely used offsets, and those of the
// others that start with the wildcard, are found through a filter of
// probes: each record's first two literal bytes in a row, at their place in
// the data. A plane holds up to 16 probes of the 16 offsets from its base
// and up to 16 of the 16 offsets after those, so one compare (with AVX2, or
// two with SSSE3) tests 32 records, whichever offset each sits at; only
// records whose probe is present are compared in full. Records without two
// literal bytes in a row are compared one by one.
class PlacedPatternIndex {
 public:
  struct Placed {
    int32_t number;
    int64_t offset;
    const uint8_t* pattern;
    uint8_t length;
  };

  // `records` in ascending number; those placed outside [first, last] are
  // left out (no lookup ever reaches them).
  void Build(const std::vector<Placed>& records, int64_t first, int64_t last);

  // Lowest number below `limit` of a record whose pattern, placed at
  // anchor + offset, lies wholly inside [anchor + low, anchor + high) and
  // matches there; `limit` when there is none. Only those bytes are read.
  int32_t Lowest(const uint8_t* anchor, int64_t low, int64_t high, int32_t limit) const;

  // The instructions planes are compared with: the best the processor has
  // up to `path`. Tests choose each in turn.
  enum class FilterPath { kPlain, kSsse3, kAvx2 };
  void UseFilterPath(FilterPath path);
  // The best the processor has.
  static FilterPath BestFilterPath();

 private:
  struct Entry {
    uint16_t key;  // first two bytes, or the first byte
    int32_t number;
    const uint8_t* pattern;
    uint8_t length;
    bool operator<(const Entry& other) const {
      return key != other.key ? key < other.key : number < other.number;
    }
  };
  struct Group {
    int64_t offset;
    // Ranges of entries_: keyed by two bytes, keyed by the first byte only,
    // and with a wildcard first byte (in number order).
    uint32_t pairs, singles, wild, end;
  };
  static int32_t FirstMatch(const Entry* begin, const Entry* end, uint16_t key, bool keyed,
                            const uint8_t* at, int64_t available, int32_t best);

  // A record the filter finds, or one compared one by one.
  struct Scattered {
    int32_t number;
    uint8_t length;
    int64_t offset;
    const uint8_t* pattern;
  };
  // Lane i (of 32) is the record scattered_[32 * plane + i] when bit i of
  // `valid` is set: its probe at base + 16 * (i / 16) + at[i] holds
  // first[i] and, one byte on, second[i]. An unused lane has at[i] = 0x80
  // (which gives the vector compare a zero byte) and first[i] = 1, so it
  // never matches.
  struct alignas(64) Plane {
    uint8_t at[32];
    uint8_t first[32];
    uint8_t second[32];
    int64_t base;
    uint32_t valid;
  };
  int32_t LowestScattered(const uint8_t* anchor, int64_t low, int64_t high, int32_t best) const;
  int32_t LowestScatteredSsse3(const uint8_t* anchor, int64_t low, int64_t high, int32_t best) const;
  int32_t LowestScatteredAvx2(const uint8_t* anchor, int64_t low, int64_t high, int32_t best) const;
  template <class Hits>
  int32_t ScanPlanes(const uint8_t* anchor, int64_t low, int64_t high, int32_t best, Hits hits) const;

  std::vector<Entry> entries_;
  std::vector<Group> groups_;         // by offset
  std::vector<Scattered> scattered_;  // 32 a plane, in lane order
  std::vector<Plane> planes_;         // by base
  std::vector<Scattered> loose_;      // without a probe, in number order
  FilterPath path_ = BestFilterPath();
};

// The DOS table's three indexes: at the entry window (every record at 0),
// the single-point head pass (at HeadOffset) and tail pass (at TailOffset,
// from the end of the file).
struct DosIndexes {
  PlacedPatternIndex entry;
  PlacedPatternIndex head;
  PlacedPatternIndex tail;
  int64_t headReach = 0;  // bytes of the file start some head record covers
  int64_t tailReach = 0;  // bytes before the end some tail record covers
};

// Builds the three indexes of a dosdef table; throws std::bad_alloc when no
// memory is left.
void BuildDosIndexes(const DefinitionTable<DosDefinition>& table, DosIndexes& indexes);

// Numbers of the whole-file records of one file length, ascending.
class LengthIndex {
 public:
  // Throws std::bad_alloc when no memory is left.
  void Build(const DefinitionTable<StaticDefinition>& table);
  std::span<const int32_t> WithLength(int64_t length) const;

 private:
  // The records' lengths in ascending order, and at the same places their
  // numbers (ascending among equal lengths).
  std::vector<int32_t> lengths_;
  std::vector<int32_t> numbers_;
};

}  // namespace qv::detail
