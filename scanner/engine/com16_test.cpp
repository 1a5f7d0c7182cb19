#include "scanner/engine/com16_test.h"

#include <algorithm>

#include "platform/files.h"
#include "scanner/engine/dosdef.h"
#include "scanner/engine/engine_util.h"

namespace qv {

namespace {
constexpr int64_t kProgramWindow = 65535;
constexpr int64_t kLongestPattern = 255;
constexpr int64_t kJumpBytes = 5;  // the longest instruction looked at: EA and a 32-bit operand
}  // namespace

TestResult COM16StdTest(const std::string& path) {
  platform::ReadOnlyFile file(path);
  if (!file.IsOpen()) return kTestUnreadable;
  int64_t size = file.Size();
  if (size < 0) return kTestUnreadable;
  const int64_t n = std::min(size, kProgramWindow);

  // Only the first instruction and the bytes a pattern can cover at its
  // target are read, not the whole program window.
  uint8_t start[kJumpBytes];
  int64_t start_length = std::min(n, kJumpBytes);
  if (start_length > 0 && file.ReadAt(start, static_cast<size_t>(start_length), 0) != start_length)
    return kTestUnreadable;
  if (n >= 1 && start[0] != 0xE8 && start[0] != 0xE9 && start[0] != 0xEA && start[0] != 0xEB)
    return kTestNothingFound;

  // Operands are never sign-extended.
  int64_t target = 0;
  if (start[0] == 0xEB && n >= 2) target = int64_t{start[1]} + 2;
  else if ((start[0] == 0xE9 || start[0] == 0xE8) && n >= 3) target = int64_t{detail::ReadU16(start + 1)} + 3;
  else if (start[0] == 0xEA && n >= 5) target = int64_t{detail::ReadU32(start + 1)} + 5;

  uint8_t window[kLongestPattern];
  int64_t length = 0;  // bytes of the program window from the target on
  if (target < n) {
    length = std::min(kLongestPattern, n - target);
    if (file.ReadAt(window, static_cast<size_t>(length), target) != length) return kTestUnreadable;
  }
  // A file that shrank below the window it promised counts as unreadable.
  if (n > 0 && file.Size() < n) return kTestUnreadable;
  file.Close();

  const auto& table = dosdef::Table();
  for (int32_t number = 1; number <= table.Count(); ++number) {
    const DosDefinition& record = table[number];
    if (target + record.PatternLength <= n && detail::MatchesAt(record.Pattern, record.PatternLength, window))
      return number;
  }
  return detail::LowerExtension(path) == ".com" ? HeuristicHit : kTestNothingFound;
}

}  // namespace qv
