/*
 * Finds the lowest-ranked pattern in case-folded text by sliding a block over it, verifying
 * candidates where the block may end an indexed literal run, then trying the unindexed patterns
 * position by position. Build derives the block length, shift table and sorted candidates that
 * FindLowest reads, so it has to run first, and the text has to be folded beforehand.
 * SearchTextFile hands a short text straight to FindLowest and leaves the rest to SearchFile,
 * which carries the best rank and a folded tail from chunk to chunk.
 */
#include "scanner/engine/text_search.h"

#include <algorithm>
#include <cstring>

#include "scanner/engine/scan_file.h"
#include "scanner/engine/engine_util.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv::detail {

namespace {

constexpr size_t kPairs = 65536;
constexpr size_t kLongestBlock = 32;  // longer runs buy little extra skip
constexpr size_t kLargestChunk = 64 * 1024;
constexpr size_t kLongestPatternByte = 255;

inline size_t PairAt(const uint8_t* text, size_t end) {
  return (static_cast<size_t>(text[end - 1]) << 8) | text[end];
}

}  // namespace

void FoldCase(uint8_t* data, size_t length) {
  size_t i = 0;
#if defined(__SSE2__)
  // 'A'..'Z' moved to the bottom of the signed range, then one comparison.
  const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80 - 'A'));
  // 'A' (65) plus the bias of 63 wraps to -128 and 'Z' to -103, both below this limit of -102; '['
  // lands on -102 and stays as it is.
  const __m128i limit = _mm_set1_epi8(static_cast<char>(-128 + 26));
  const __m128i gap = _mm_set1_epi8(32);
  for (; i + 16 <= length; i += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    __m128i upper = _mm_cmplt_epi8(_mm_add_epi8(bytes, bias), limit);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(data + i), _mm_add_epi8(bytes, _mm_and_si128(upper, gap)));
  }
#endif
  for (; i < length; ++i) data[i] = detail::FoldCase(data[i]);
}

MultiPatternSearch::MultiPatternSearch() = default;

void MultiPatternSearch::Build(std::span<const TextPattern> patterns) {
  patterns_.clear();
  unindexed_.clear();
  candidates_.clear();
  longest_ = 0;
  block_ = 0;

  // The longest run of literal bytes of each pattern is its anchor.
  std::vector<size_t> run_length(patterns.size(), 0);
  for (size_t rank = 0; rank < patterns.size(); ++rank) {
    Pattern pattern;
    pattern.folded.assign(patterns[rank].bytes, patterns[rank].bytes + patterns[rank].length);
    FoldCase(pattern.folded.data(), pattern.folded.size());
    pattern.anchor = 0;
    size_t run = 0;
    for (size_t k = 0; k < pattern.folded.size(); ++k) {
      run = pattern.folded[k] == WildcardByte ? 0 : run + 1;
      if (run > run_length[rank]) {
        run_length[rank] = run;
        // For "ab", a wildcard and "cde", k is 5 and run is 3 at the last byte, so the anchor is
        // 3. Of equally long runs the first is kept.
        pattern.anchor = k + 1 - run;
      }
    }
    longest_ = std::max(longest_, pattern.folded.size());
    patterns_.push_back(std::move(pattern));
  }

  for (size_t rank = 0; rank < patterns_.size(); ++rank) {
    // The shortest indexed run sets the block, so every indexed run has at least block_ literal
    // bytes to compare. A run of one byte holds no pair and does not count.
    if (run_length[rank] >= 2) block_ = block_ == 0 ? run_length[rank] : std::min(block_, run_length[rank]);
  }
  block_ = std::min(block_, kLongestBlock);

  // A pair found in no indexed block lets the block end jump block_ - 1 bytes: a block ending
  // sooner would have to contain that pair.
  shift_.assign(kPairs, static_cast<uint8_t>(block_ > 0 ? block_ - 1 : 0));
  for (size_t rank = 0; rank < patterns_.size(); ++rank) {
    if (block_ == 0 || run_length[rank] < 2) {
      unindexed_.push_back(static_cast<uint32_t>(rank));
      continue;
    }
    const uint8_t* run = patterns_[rank].folded.data() + patterns_[rank].anchor;
    for (size_t q = 1; q < block_; ++q) {
      uint8_t& shift = shift_[PairAt(run, q)];
      // With a block of 4 and the run "abcd", "ab" gets 2, "bc" 1 and "cd" 0, while unknown pairs
      // keep 3. The smallest shift over all runs must win, or a run could be jumped over.
      shift = std::min(shift, static_cast<uint8_t>(block_ - 1 - q));
    }
    candidates_.emplace_back(static_cast<uint16_t>(PairAt(run, block_ - 1)), static_cast<uint32_t>(rank));
  }
  // Pair first, then rank: FindLowest relies on the candidates of one pair standing together in
  // rising rank.
  std::sort(candidates_.begin(), candidates_.end());
}

bool MultiPatternSearch::Verify(const Pattern& pattern, const uint8_t* text, size_t length,
                                size_t anchor_start) const {
  // The pattern would begin before the text; without this check the subtraction below would wrap.
  if (anchor_start < pattern.anchor) return false;
  const size_t start = anchor_start - pattern.anchor;
  const size_t size = pattern.folded.size();
  if (size > length - start) return false;
  if (std::memcmp(pattern.folded.data() + pattern.anchor, text + anchor_start, block_) != 0) return false;
  return MatchesAt(pattern.folded.data(), size, text + start);
}

size_t MultiPatternSearch::FindLowest(const uint8_t* text, size_t length, size_t limit) const {
  size_t best = limit;
  if (block_ >= 2 && length >= block_) {
    const uint8_t* shift = shift_.data();
    size_t end = block_ - 1;  // last byte of the block being looked at
    while (end < length) {
      const size_t pair = PairAt(text, end);
      const size_t step = shift[pair];
      if (step != 0) {
        end += step;
        continue;
      }
      auto candidate = std::lower_bound(candidates_.begin(), candidates_.end(),
                                        std::pair<uint16_t, uint32_t>(static_cast<uint16_t>(pair), 0));
      for (; candidate != candidates_.end() && candidate->first == pair; ++candidate) {
        const uint32_t rank = candidate->second;
        // Ranks rise within a pair, so no later candidate can beat best either.
        if (rank >= best) break;
        if (Verify(patterns_[rank], text, length, end + 1 - block_)) {
          best = rank;
          if (best == 0) return 0;
          break;
        }
      }
      ++end;
    }
  }
  // unindexed_ is in rising rank too, so the first pattern found ends the search, and a rank not
  // below best makes the rest pointless.
  for (uint32_t rank : unindexed_) {
    if (rank >= best) break;
    const std::vector<uint8_t>& pattern = patterns_[rank].folded;
    for (size_t start = 0; pattern.size() <= length && start <= length - pattern.size(); ++start) {
      if (MatchesAt(pattern.data(), pattern.size(), text + start)) {
        best = rank;
        break;
      }
    }
    if (best == rank) break;
  }
  return best;
}

int64_t SearchFile(const ScanFile& file, int64_t length, const MultiPatternSearch& search,
                   size_t chunk) {
  uint8_t buffer[kLargestChunk + kLongestPatternByte];
  chunk = std::clamp<size_t>(chunk, 1, kLargestChunk);
  // Bytes kept from the previous chunk so that a pattern across the seam is seen.
  const size_t overlap = std::min(search.LongestPattern() > 0 ? search.LongestPattern() - 1 : 0, kLongestPatternByte);
  const size_t none = search.PatternCount();
  size_t best = none;
  size_t kept = 0;
  int64_t done = 0;
  if (length <= 0) {
    static const uint8_t kNothing[1] = {0};  // only a pattern of no bytes is found in nothing
    return static_cast<int64_t>(search.FindLowest(kNothing, 0, none));
  }
  while (done < length) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(chunk), length - done));
    if (file.ReadAt(buffer + kept, want, done) != static_cast<int64_t>(want)) return kSearchReadFailed;
    done += static_cast<int64_t>(want);
    // With no patterns at all `none` is 0, so this also skips the search and the result still
    // equals PatternCount().
    if (best == 0) continue;  // nothing lower can be found; read on only to see the whole file
    FoldCase(buffer + kept, want);
    const size_t total = kept + want;
    // The best rank so far is the limit, so a later chunk can only lower it.
    best = search.FindLowest(buffer, total, best);
    // With a longest pattern of 5 the overlap is 4; chunks of 1 byte then build up a tail of 1, 2,
    // 3 and at last 4 bytes.
    kept = std::min(overlap, total);
    std::memmove(buffer, buffer + total - kept, kept);
  }
  return static_cast<int64_t>(best);
}

void BuildTableSearch(const DefinitionTable<TextDefinition>& table, std::span<const TextPattern> extra,
                      MultiPatternSearch& search) {
  std::vector<TextPattern> patterns;
  patterns.reserve(static_cast<size_t>(table.Count()) + extra.size());
  for (const TextDefinition& record : table)
    patterns.push_back({reinterpret_cast<const uint8_t*>(record.Pattern), record.PatternLength});
  // Extras rank behind the table's records, so when both occur the record is the one reported.
  patterns.insert(patterns.end(), extra.begin(), extra.end());
  search.Build(patterns);
}

int64_t SearchTextFile(ScanFile& file, const MultiPatternSearch& search) {
  constexpr int64_t kLargestText = 8000000;
  if (!file.IsOpen()) return kSearchReadFailed;
  const int64_t length = std::min(file.Size(), kLargestText);
  if (length > 0 && length <= ScanFile::kPrefixCapacity) {
    // A short text is taken from the bytes already read, folded in a copy.
    const uint8_t* kept = nullptr;
    if (file.Prefix(length, kept) != length) return kSearchReadFailed;
    uint8_t text[ScanFile::kPrefixCapacity];
    std::memcpy(text, kept, static_cast<size_t>(length));
    FoldCase(text, static_cast<size_t>(length));
    return static_cast<int64_t>(search.FindLowest(text, static_cast<size_t>(length), search.PatternCount()));
  }
  return SearchFile(file, length, search);
}

}  // namespace qv::detail
