#include "scanner/engine/checks/single_point.h"

#include <algorithm>

#include "scanner/engine/dosdef.h"
#include "scanner/engine/engine_util.h"

namespace qv {

namespace {
constexpr int64_t kHeadBytes = 6000;
constexpr int64_t kTailBytes = 10000;

// How far into the head and back from the end the records of the working
// table reach: only those bytes are read. Derived once per table.
struct Reach {
  uint64_t generation = 0;
  int64_t head = 0;
  int64_t tail = 0;
};

const Reach& ReachOf(const DefinitionTable<DosDefinition>& table) {
  static Reach reach;
  if (reach.generation != table.Generation()) {
    reach = {table.Generation(), 0, 0};
    for (const DosDefinition& record : table) {
      if (record.HeadOffset >= 0)
        reach.head = std::max(reach.head, int64_t{record.HeadOffset} + record.PatternLength);
      if (int64_t{record.TailOffset} + record.PatternLength <= 0)
        reach.tail = std::max(reach.tail, -int64_t{record.TailOffset});
    }
    reach.head = std::min(reach.head, kHeadBytes);
    reach.tail = std::min(reach.tail, kTailBytes);
  }
  return reach;
}

}  // namespace

TestResult SinglePointTest(ScanFile& file) {
  if (!file.IsOpen()) return kTestUnreadable;
  const int64_t size = file.Size();
  const auto& table = dosdef::Table();
  const Reach& reach = ReachOf(table);

  // The test looks at the first 6,000 and the last 10,000 bytes; of those,
  // only the ones some record can match are read. The end of a file the
  // first read took whole comes from the kept start.
  static_assert(ScanFile::kPrefixCapacity >= kHeadBytes && ScanFile::kTailCapacity >= kTailBytes);
  const int64_t head_length = std::min(size, kHeadBytes);
  const int64_t tail_length = std::min(size, kTailBytes);
  const int64_t head_read = std::min(head_length, reach.head);
  const int64_t tail_read = std::min(tail_length, reach.tail);
  const uint8_t* head = nullptr;
  const uint8_t* tail_end = nullptr;  // one past the last byte of the file
  if (file.Prefix(head_read, head) != head_read) return kTestUnreadable;
  if (tail_read > 0) {
    const uint8_t* tail = nullptr;
    if (file.Tail(tail_read, tail) != tail_read) return kTestUnreadable;
    tail_end = tail + tail_read;
  }

  for (int32_t number = 1; number <= table.Count(); ++number) {
    const DosDefinition& record = table[number];
    if (record.HeadOffset >= 0 && int64_t{record.HeadOffset} + record.PatternLength <= head_length &&
        detail::MatchesAt(record.Pattern, record.PatternLength, head + record.HeadOffset))
      return number;
  }
  for (int32_t number = 1; number <= table.Count(); ++number) {
    const DosDefinition& record = table[number];
    const int64_t tail = record.TailOffset;
    if (tail + record.PatternLength <= 0 && -tail <= tail_length &&
        detail::MatchesAt(record.Pattern, record.PatternLength, tail_end + tail))
      return number;
  }
  return kTestNothingFound;
}

TestResult SinglePointTest(const std::string& path) {
  return detail::OnPath(path, [](ScanFile& file) { return SinglePointTest(file); });
}

}  // namespace qv
