// Indexes over the working tables that keep the first-match rule: a test
// asks for the lowest-numbered matching record and gets the same answer as a
// scan from record 1 upwards, but looks only at the records that can match
// the bytes (or the length) at hand. Built once per table contents; lookups
// never allocate.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "scanner/engine/definitions.h"

namespace qv::detail {

// Byte patterns, each placed at an offset from an anchor. Records that share
// an offset with many others are looked up by the pattern's first two bytes
// (those whose second or first byte is the wildcard kept apart and merged in
// number order). Records of rarely used offsets are found through a filter:
// one byte plane per record of an offset holding the record's first byte
// (or nothing) at its offset, compared with the data 16 bytes at a time, so
// only offsets where some record's first byte is present are looked at.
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
  // A record of a rarely used offset, with its second pattern byte at hand
  // (mask 0 where it is the wildcard or missing), compared before the
  // pattern is fetched.
  struct Scattered {
    int32_t number;
    uint8_t length;
    uint8_t second;
    uint8_t secondMask;
    const uint8_t* pattern;
  };
  struct Group {
    int64_t offset;
    // Ranges of entries_: keyed by two bytes, keyed by the first byte only,
    // and with a wildcard first byte (in number order).
    uint32_t pairs, singles, wild, end;
  };
  static int32_t FirstMatch(const Entry* begin, const Entry* end, uint16_t key, bool keyed,
                            const uint8_t* at, int64_t available, int32_t best);

  std::vector<Entry> entries_;
  std::vector<Group> groups_;  // by offset
  int32_t LowestScattered(const uint8_t* anchor, int64_t low, int64_t high, int32_t best) const;

  // The filter over offsets filterFirst_ to filterFirst_ + span_ - 1, in
  // runs of 16 offsets. Run r has planes_[r] planes from filter_[start_[r]]
  // on, each 16 values and 16 masks of first bytes, then the same of second
  // bytes: plane p holds at each offset the first byte of the offset's p-th
  // record with the mask 0xFF, or the value 0 and mask 0 for a wildcard, or
  // the value 1 and mask 0 where the offset has fewer records (never equal);
  // second bytes likewise, with value 0 and mask 0 for a wildcard or a
  // pattern of one byte. Runs are laid out one after the other, so the
  // filter is read front to back.
  int64_t filterFirst_ = 0;
  size_t span_ = 0;
  std::vector<uint8_t> filter_;
  std::vector<uint32_t> start_;
  std::vector<uint8_t> planes_;
  std::vector<uint32_t> atOffset_;        // span_ + 1 starts into scattered_
  std::vector<Scattered> scattered_;     // by offset, then number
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

// The indexes of the current dosdef table; nullptr when no memory was left
// to build them.
const DosIndexes* DosIndexesOf(const DefinitionTable<DosDefinition>& table);

// Numbers of the whole-file records of one file length, ascending.
class LengthIndex {
 public:
  void Build(const DefinitionTable<StaticDefinition>& table);
  std::span<const std::pair<int32_t, int32_t>> WithLength(int64_t length) const;

 private:
  std::vector<std::pair<int32_t, int32_t>> byLength_;  // (length, number), sorted
};

// The index of the current staticdef table; nullptr when no memory was left.
const LengthIndex* LengthIndexOf(const DefinitionTable<StaticDefinition>& table);

}  // namespace qv::detail
