/*
 * Finds the entry point of a DOS EXE from its header and compares up to 255 bytes there with the
 * DOS table. The result is the number of the first matching record, so table order decides between
 * several matches.
 */
#include "scanner/engine/exe16_test.h"

#include <algorithm>

#include "platform/files.h"
#include "scanner/engine/dosdef.h"
#include "scanner/engine/engine_util.h"

namespace qv {

namespace {
constexpr int64_t kHeaderBytes = 28;   // fixed part of the "MZ" header
constexpr int64_t kEntryWindow = 255;
}  // namespace

TestResult EXE16StdTest(const std::string& path) {
  platform::ReadOnlyFile file(path);
  if (!file.IsOpen()) return kTestUnreadable;
  int64_t size = file.Size();
  if (size < 0) return kTestUnreadable;
  if (size <= kHeaderBytes) return kTestNothingFound;

  uint8_t header[kHeaderBytes];
  // With 2 header paragraphs, IP 256 and CS 1, the entry is 32 + 256 + 16 = 304.
  if (file.ReadAt(header, sizeof header, 0) != kHeaderBytes) return kTestUnreadable;
  // Header paragraphs * 16 + IP + CS * 16, all unsigned and without wrap-around.
  int64_t entry = int64_t{detail::ReadU16(header + 8)} * 16 + detail::ReadU16(header + 20) +
                  int64_t{detail::ReadU16(header + 22)} * 16;

  uint8_t window[kEntryWindow];
  int64_t length = 0;
  // An entry at or past the end leaves length at 0, so no pattern of one or more bytes is compared
  // with the unfilled window.
  if (entry < size) {
    length = std::min(kEntryWindow, size - entry);
    if (file.ReadAt(window, static_cast<size_t>(length), entry) != length) return kTestUnreadable;
  }
  file.Close();

  const auto& table = dosdef::Table();
  for (int32_t number = 1; number <= table.Count(); ++number) {
    const DosDefinition& record = table[number];
    if (record.PatternLength <= length && detail::MatchesAt(record.Pattern, record.PatternLength, window))
      return number;
  }
  return kTestNothingFound;
}

}  // namespace qv
