#include "scanner/engine/checks/exe16.h"

#include <algorithm>

#include "scanner/engine/dosdef.h"
#include "scanner/engine/engine_util.h"

namespace qv {

namespace {
constexpr int64_t kHeaderBytes = 28;   // fixed part of the "MZ" header
constexpr int64_t kEntryWindow = 255;
// The first read takes this much, which holds the entry window of most programs.
constexpr int64_t kFirstRead = 1024;
}  // namespace

TestResult EXE16StdTest(ScanFile& file) {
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

  const auto& table = dosdef::Table();
  for (int32_t number = 1; number <= table.Count(); ++number) {
    const DosDefinition& record = table[number];
    if (record.PatternLength <= length && detail::MatchesAt(record.Pattern, record.PatternLength, window))
      return number;
  }
  return kTestNothingFound;
}

TestResult EXE16StdTest(const std::string& path) {
  return detail::OnPath(path, [](ScanFile& file) { return EXE16StdTest(file); });
}

}  // namespace qv
