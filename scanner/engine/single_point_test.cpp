/*
 * Compares each dosdef pattern at one fixed place from the file's start, then, when no record
 * matches there, at one from its end. All bytes are read into stack buffers first, and the file is
 * closed before comparing starts. Each pass goes up from record 1, so its lowest match wins, but a
 * head match wins over a tail match of a lower number.
 */
#include "scanner/engine/single_point_test.h"

#include <algorithm>

#include "platform/files.h"
#include "scanner/engine/dosdef.h"
#include "scanner/engine/engine_util.h"

namespace qv {

namespace {
constexpr int64_t kHeadBytes = 6000;
constexpr int64_t kTailBytes = 10000;
}  // namespace

TestResult SinglePointTest(const std::string& path) {
  platform::ReadOnlyFile file(path);
  if (!file.IsOpen()) return kTestUnreadable;
  int64_t size = file.Size();
  if (size < 0) return kTestUnreadable;

  // Both buffers are small enough for the stack. A file of up to 10,000
  // bytes is read once: the head is then the start of the tail buffer.
  uint8_t head_buffer[kHeadBytes];
  uint8_t tail_buffer[kTailBytes];
  const int64_t head_length = std::min(size, kHeadBytes);
  const int64_t tail_length = std::min(size, kTailBytes);
  const uint8_t* head = head_buffer;
  if (size <= kTailBytes) {
    if (size > 0 && file.ReadAt(tail_buffer, static_cast<size_t>(size), 0) != size) return kTestUnreadable;
    head = tail_buffer;
  } else {
    if (file.ReadAt(head_buffer, static_cast<size_t>(head_length), 0) != head_length ||
        file.ReadAt(tail_buffer, static_cast<size_t>(tail_length), size - tail_length) != tail_length)
      return kTestUnreadable;
  }
  file.Close();

  const auto& table = dosdef::Table();
  for (int32_t number = 1; number <= table.Count(); ++number) {
    const DosDefinition& record = table[number];
    // A negative HeadOffset leaves the record out of this pass. The pattern must end within the
    // bytes read: 10 bytes at 5,990 fit in 6,000, 11 do not.
    if (record.HeadOffset >= 0 && int64_t{record.HeadOffset} + record.PatternLength <= head_length &&
        detail::MatchesAt(record.Pattern, record.PatternLength, head + record.HeadOffset))
      return number;
  }
  for (int32_t number = 1; number <= table.Count(); ++number) {
    const DosDefinition& record = table[number];
    const int64_t tail = record.TailOffset;
    // TailOffset counts from the file's end: -20 with a 16-byte pattern ends 4 bytes before it and
    // needs at least 20 bytes of tail.
    if (tail + record.PatternLength <= 0 && -tail <= tail_length &&
        detail::MatchesAt(record.Pattern, record.PatternLength, tail_buffer + tail_length + tail))
      return number;
  }
  return kTestNothingFound;
}

}  // namespace qv
