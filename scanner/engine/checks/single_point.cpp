#include "scanner/engine/checks/single_point.h"

#include <algorithm>

#include "scanner/engine/definition_set.h"
#include "scanner/engine/engine_util.h"
#include "scanner/engine/pattern_index.h"

namespace qv {

namespace {
constexpr int64_t kHeadBytes = 6000;
constexpr int64_t kTailBytes = 10000;
}  // namespace

TestResult SinglePointTest(ScanFile& file, const DefinitionSet& definitions) {
  if (!file.IsOpen()) return kTestUnreadable;
  const int64_t size = file.Size();
  const detail::DosIndexes* index = definitions.DosIndex();
  if (index == nullptr) return kTestOutOfMemory;

  // The test looks at the first 6,000 and the last 10,000 bytes; of those,
  // only the ones some record can match are read. The end of a file the
  // first read took whole comes from the kept start.
  static_assert(ScanFile::kPrefixCapacity >= kHeadBytes && ScanFile::kTailCapacity >= kTailBytes);
  const int64_t head_length = std::min(size, kHeadBytes);
  const int64_t tail_length = std::min(size, kTailBytes);
  const int64_t head_read = std::min(head_length, index->headReach);
  const int64_t tail_read = std::min(tail_length, index->tailReach);
  const uint8_t* head = nullptr;
  const uint8_t* tail_end = nullptr;  // one past the last byte of the file
  if (file.Prefix(head_read, head) != head_read) return kTestUnreadable;
  if (tail_read > 0) {
    const uint8_t* tail = nullptr;
    if (file.Tail(tail_read, tail) != tail_read) return kTestUnreadable;
    tail_end = tail + tail_read;
  }

  // The whole head pass before the tail pass: a head match of a later
  // record wins over a tail match of an earlier one. Only the bytes read
  // are looked at: no record reaches beyond them.
  const int32_t none = definitions.dos.Count() + 1;
  int32_t found = index->head.Lowest(head, 0, std::min(head_length, head_read), none);
  if (found < none) return found;
  if (tail_end != nullptr) {
    found = index->tail.Lowest(tail_end, -std::min(tail_length, tail_read), 0, none);
    if (found < none) return found;
  }
  return kTestNothingFound;
}

TestResult SinglePointTest(const std::string& path, const DefinitionSet& definitions) {
  return detail::OnPath(path, [&](ScanFile& file) { return SinglePointTest(file, definitions); });
}

}  // namespace qv
