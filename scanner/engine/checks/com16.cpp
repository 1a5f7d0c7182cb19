#include "scanner/engine/checks/com16.h"

#include <algorithm>

#include "scanner/engine/definition_set.h"
#include "scanner/engine/engine_util.h"
#include "scanner/engine/pattern_index.h"

namespace qv {

namespace {
constexpr int64_t kProgramWindow = 65535;
constexpr int64_t kLongestPattern = 255;
constexpr int64_t kFirstRead = 4096;
}  // namespace

TestResult COM16StdTest(ScanFile& file, const DefinitionSet& definitions) {
  if (!file.IsOpen()) return kTestUnreadable;
  const int64_t n = std::min(file.Size(), kProgramWindow);

  // Only the bytes the test looks at are read: the start of the file, and the
  // bytes a pattern can cover at the jump target when they lie further on.
  // A read that comes back short means the file shrank: -1.
  const uint8_t* first = nullptr;
  const int64_t first_length = std::min(n, kFirstRead);
  if (file.Prefix(first_length, first) != first_length) return kTestUnreadable;
  const uint8_t opcode = n >= 1 ? first[0] : 0;
  if (n >= 1 && opcode != 0xE8 && opcode != 0xE9 && opcode != 0xEA && opcode != 0xEB) return kTestNothingFound;

  // Operands are never sign-extended.
  int64_t target = 0;
  if (opcode == 0xEB && n >= 2) target = int64_t{first[1]} + 2;
  else if ((opcode == 0xE9 || opcode == 0xE8) && n >= 3) target = int64_t{detail::ReadU16(first + 1)} + 3;
  else if (opcode == 0xEA && n >= 5) target = int64_t{detail::ReadU32(first + 1)} + 5;

  const uint8_t* window = first;  // the window's bytes from the target on
  if (target < n) {
    const int64_t length = std::min(kLongestPattern, n - target);
    if (file.Window(target, length, window) != length) return kTestUnreadable;
  }

  // A record takes part when target + its length is at most n.
  const detail::DosIndexes* index = definitions.DosIndex();
  if (index == nullptr) return kTestOutOfMemory;
  const int32_t none = definitions.dos.Count() + 1;
  const int32_t found = target < n ? index->entry.Lowest(window, 0, n - target, none) : none;
  if (found < none) return found;
  return detail::ExtensionIs(detail::Extension(file.Path()), ".com") ? HeuristicHit : kTestNothingFound;
}

TestResult COM16StdTest(const std::string& path, const DefinitionSet& definitions) {
  return detail::OnPath(path, [&](ScanFile& file) { return COM16StdTest(file, definitions); });
}

}  // namespace qv
