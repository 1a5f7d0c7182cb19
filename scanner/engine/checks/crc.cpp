#include "scanner/engine/checks/crc.h"

#include <algorithm>

#include "scanner/engine/definition_set.h"
#include "scanner/engine/engine_util.h"
#include "shared/checksum.h"

namespace qv {

namespace {
constexpr int64_t kLargestFile = 8000000;
constexpr size_t kChunk = 64 * 1024;
}  // namespace

TestResult CRCTest(ScanFile& file, const DefinitionSet& definitions) {
  if (!file.IsOpen()) return kTestUnreadable;
  const int64_t size = file.Size();
  if (size > kLargestFile) return kTestNothingFound;

  // The length is compared before the sum, so a file whose length no record
  // has is not read at all.
  const auto& table = definitions.statics;
  const detail::LengthIndex* index = definitions.Lengths();
  if (index == nullptr) return kTestOutOfMemory;
  const auto candidates = index->WithLength(size);
  if (candidates.empty()) return kTestNothingFound;

  // The sum is taken chunk by chunk; no buffer of the file's size is needed.
  // A file the other tests have read whole is not read again.
  uint64_t sum = 0;
  int64_t done = 0;
  const uint8_t* kept = nullptr;
  if (size <= ScanFile::kPrefixCapacity) {
    if (file.Prefix(size, kept) != size) return kTestUnreadable;
    sum = ByteSum(kept, static_cast<size_t>(size));
    done = size;
  }
  uint8_t chunk[kChunk];
  while (done < size) {
    size_t want = static_cast<size_t>(std::min<int64_t>(kChunk, size - done));
    int64_t got = file.ReadAt(chunk, want, done);
    if (got != static_cast<int64_t>(want)) return kTestUnreadable;
    sum += ByteSum(chunk, want);
    done += got;
  }

  // The records of this length, lowest number first.
  for (const int32_t number : candidates)
    if (table[number].ByteSum() == sum) return number;
  return kTestNothingFound;
}

TestResult CRCTest(const std::string& path, const DefinitionSet& definitions) {
  return detail::OnPath(path, [&](ScanFile& file) { return CRCTest(file, definitions); });
}

}  // namespace qv
