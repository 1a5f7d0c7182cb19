#include "scanner/engine/checks/exe16.h"

#include <algorithm>

#include "scanner/engine/definition_set.h"
#include "scanner/engine/engine_util.h"
#include "scanner/engine/pattern_index.h"

namespace qv {

namespace {
constexpr int64_t kHeaderBytes = 28;   // fixed part of the "MZ" header
constexpr int64_t kEntryWindow = 255;
// The first read takes this much, which holds the entry window of most programs.
constexpr int64_t kFirstRead = 1024;
}  // namespace

TestResult EXE16StdTest(ScanFile& file, const DefinitionSet& definitions) {
  if (!file.IsOpen()) return kTestUnreadable;
  const int64_t size = file.Size();
  if (size <= kHeaderBytes) return kTestNothingFound;

  const uint8_t* first = nullptr;
  if (file.Prefix(std::min(size, kFirstRead), first) < kHeaderBytes) return kTestUnreadable;
  // Header paragraphs * 16 + IP + CS * 16, all unsigned and without wrap-around.
  const int64_t entry = int64_t{detail::ReadU16(first + 8)} * 16 + detail::ReadU16(first + 20) +
                        int64_t{detail::ReadU16(first + 22)} * 16;

  const uint8_t* window = first;
  int64_t length = 0;
  if (entry < size) {
    length = std::min(kEntryWindow, size - entry);
    if (file.Window(entry, length, window) != length) return kTestUnreadable;
  }

  const detail::DosIndexes* index = definitions.DosIndex();
  if (index == nullptr) return kTestOutOfMemory;
  const int32_t none = definitions.dos.Count() + 1;
  const int32_t found = index->entry.Lowest(window, 0, length, none);
  return found < none ? found : kTestNothingFound;
}

TestResult EXE16StdTest(const std::string& path, const DefinitionSet& definitions) {
  return detail::OnPath(path, [&](ScanFile& file) { return EXE16StdTest(file, definitions); });
}

}  // namespace qv
