// Case-insensitive search for many wildcard patterns at once, used by the
// script and batch tests. It answers one question: which is the lowest-ranked
// pattern found anywhere in a text? Its cost grows with the text's length, not
// with the number or the length of the patterns (a block-skipping filter on
// one literal run of each pattern, verified in full only where that run
// occurs), and it searches a file chunk by chunk without a buffer of the
// file's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <string>
#include <vector>

#include "scanner/engine/definitions.h"

namespace qv {
class ScanFile;
}

namespace qv::detail {

// A pattern as stored: raw bytes (folded while the plan is built); the byte
// 0x08 matches any byte.
struct TextPattern {
  const uint8_t* bytes;
  size_t length;
};

// Folds A-Z to a-z in place; every other byte is left as it is.
void FoldCase(uint8_t* data, size_t length);

class MultiPatternSearch {
 public:
  MultiPatternSearch();

  // Prepares a search for `patterns`; the rank of a pattern is its index.
  void Build(std::span<const TextPattern> patterns);

  size_t PatternCount() const { return patterns_.size(); }
  size_t LongestPattern() const { return longest_; }

  // Lowest rank below `limit` of a pattern lying wholly inside the case-folded
  // `text`, or `limit` when there is none. Never allocates.
  size_t FindLowest(const uint8_t* text, size_t length, size_t limit) const;

 private:
  struct Pattern {
    std::vector<uint8_t> folded;
    size_t anchor;  // offset of the indexed literal run in the pattern
  };
  bool Verify(const Pattern& pattern, const uint8_t* text, size_t length, size_t anchor_start) const;

  std::vector<Pattern> patterns_;
  size_t longest_ = 0;
  size_t block_ = 0;  // bytes of every indexed run (0: nothing indexed)
  // For each pair of folded bytes, how far the end of a block may move on
  // without passing an indexed run's end.
  std::vector<uint8_t> shift_;
  // (pair an indexed run ends in, rank), sorted: the patterns to verify where
  // the shift is 0.
  std::vector<std::pair<uint16_t, uint32_t>> candidates_;
  // Patterns with no literal run of two bytes: searched position by position.
  std::vector<uint32_t> unindexed_;
};

// Result of a file search.
inline constexpr int64_t kSearchReadFailed = -1;

// Reads the first `length` bytes of `file` chunk by chunk, folds them and
// searches them. Returns the lowest rank found, `search.PatternCount()` when
// none was found, or kSearchReadFailed when fewer than `length` bytes could be
// read. The whole `length` is always read, so a short file is always noticed.
// `chunk` is the number of new bytes per read (tests use small values).
int64_t SearchFile(const ScanFile& file, int64_t length, const MultiPatternSearch& search,
                   size_t chunk = 64 * 1024);

// Prepares `search` over the records of a script or batch table, followed
// by fixed patterns of the test's own (`extra`). Throws std::bad_alloc when
// no memory is left.
void BuildTableSearch(const DefinitionTable<TextDefinition>& table, std::span<const TextPattern> extra,
                      MultiPatternSearch& search);

// Searches the first min(size, 8,000,000) bytes of an open file: the lowest
// rank found, `search.PatternCount()` for none, or kSearchReadFailed when the
// file is not open or cannot be read in full.
int64_t SearchTextFile(ScanFile& file, const MultiPatternSearch& search);

}  // namespace qv::detail
