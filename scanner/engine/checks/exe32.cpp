#include "scanner/engine/checks/exe32.h"

#include <algorithm>

#include "scanner/engine/definition_set.h"
#include "scanner/engine/engine_util.h"
#include "scanner/engine/hex_conversion.h"

namespace qv {

namespace {

constexpr int64_t kMinimumSize = 64;
constexpr int64_t kHeaderOffsetField = 60;
constexpr int64_t kEntryPointField = 40;  // in the header block
constexpr int64_t kEntryWindow = 255;
// The first read takes this much, which holds the header block of most programs.
constexpr int64_t kFirstRead = 1024;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Walks the units of a pattern text over the entry window. Bounds are tested
// only before a literal byte, so a trailing "**" or skip needs no bytes.
bool Matches(const Win32Definition& record, const uint8_t* window, int64_t length) {
  const char* text = record.PatternText;
  if (text == nullptr) return false;
  int64_t position = 0;
  for (int unit = 0; unit < record.PatternLength; ++unit) {
    const char first = text[2 * unit];
    if (first == '\0') return false;  // text shorter than its length says
    const char second = text[2 * unit + 1];
    if (second == '\0') return false;
    if (first == '*' && second == '*') {
      position += 1;
    } else if (first == '?' && IsHexDigit(second)) {
      position += HexDigitValue(second);
    } else {
      if (position >= length || HexPairToByte(std::string_view(text + 2 * unit, 2)) != window[position])
        return false;
      position += 1;
    }
  }
  return true;
}

}  // namespace

TestResult EXE32StdTest(ScanFile& file, const DefinitionSet& definitions) {
  if (!file.IsOpen()) return kTestUnreadable;
  const int64_t size = file.Size();
  if (size <= kMinimumSize) return kTestNothingFound;

  const uint8_t* first = nullptr;
  if (file.Prefix(std::min(size, kFirstRead), first) < kHeaderOffsetField + 4) return kTestUnreadable;
  const int64_t header = detail::ReadU32(first + kHeaderOffsetField);
  if (header + kPeHeaderBlock >= size) return kTestNothingFound;

  const uint8_t* block = nullptr;
  if (file.Window(header, kPeHeaderBlock, block) != kPeHeaderBlock) return kTestUnreadable;
  int64_t entry = detail::ReadU32(block + kEntryPointField);  // used as a file offset as it stands
  if (entry >= size) return kTestNothingFound;

  const uint8_t* window = nullptr;
  const int64_t length = std::min(kEntryWindow, size - entry);
  if (file.Window(entry, length, window) != length) return kTestUnreadable;

  const auto& table = definitions.win32;
  for (int32_t number = 1; number <= table.Count(); ++number) {
    const Win32Definition& record = table[number];
    if (record.PatternLength <= length && Matches(record, window, length)) return number;
  }
  return kTestNothingFound;
}

TestResult EXE32StdTest(const std::string& path, const DefinitionSet& definitions) {
  return detail::OnPath(path, [&](ScanFile& file) { return EXE32StdTest(file, definitions); });
}

}  // namespace qv
