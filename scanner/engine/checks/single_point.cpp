#include "scanner/engine/checks/single_point.h"

#include <algorithm>

#include "scanner/engine/dosdef.h"
#include "scanner/engine/engine_util.h"

namespace qv {

namespace {
constexpr int64_t kHeadBytes = 6000;
constexpr int64_t kTailBytes = 10000;
}  // namespace

TestResult SinglePointTest(ScanFile& file) {
  if (!file.IsOpen()) return kTestUnreadable;
  const int64_t size = file.Size();

  // A file of up to 10,000 bytes is read once: the head is then the start of
  // the tail, both from the kept start of the file.
  static_assert(ScanFile::kPrefixCapacity >= kTailBytes && ScanFile::kTailCapacity >= kTailBytes);
  const uint8_t* head = nullptr;
  const uint8_t* tail_buffer = nullptr;
  const int64_t head_length = std::min(size, kHeadBytes);
  const int64_t tail_length = std::min(size, kTailBytes);
  if (size <= kTailBytes) {
    if (file.Prefix(size, head) != size) return kTestUnreadable;
    tail_buffer = head;
  } else {
    if (file.Prefix(head_length, head) != head_length || file.Tail(tail_length, tail_buffer) != tail_length)
      return kTestUnreadable;
  }

  const auto& table = dosdef::Table();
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
        detail::MatchesAt(record.Pattern, record.PatternLength, tail_buffer + tail_length + tail))
      return number;
  }
  return kTestNothingFound;
}

TestResult SinglePointTest(const std::string& path) {
  return detail::OnPath(path, [](ScanFile& file) { return SinglePointTest(file); });
}

}  // namespace qv
