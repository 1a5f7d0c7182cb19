#include "scanner/engine/script_test.h"

#include <algorithm>
#include <vector>

#include "platform/files.h"
#include "scanner/engine/scriptdef.h"
#include "scanner/engine/text_search.h"

namespace qv {

namespace {

constexpr int64_t kLargestText = 8000000;

// The search prepared for the current contents of the table.
const detail::MultiPatternSearch& Search() {
  static detail::MultiPatternSearch search;
  static uint64_t built_for = ~uint64_t{0};
  const auto& table = scriptdef::Table();
  if (built_for != table.Generation()) {
    std::vector<detail::TextPattern> patterns;
    for (const ScriptDefinition& record : table)
      patterns.push_back({reinterpret_cast<const uint8_t*>(record.Pattern), record.PatternLength});
    search.Build(patterns);
    built_for = table.Generation();
  }
  return search;
}

}  // namespace

TestResult SCRIPTTest(const std::string& path) {
  platform::ReadOnlyFile file(path);
  if (!file.IsOpen()) return kTestUnreadable;
  int64_t size = file.Size();
  if (size < 0) return kTestUnreadable;
  const detail::MultiPatternSearch& search = Search();
  int64_t rank = detail::SearchFile(file, std::min(size, kLargestText), search);
  if (rank == detail::kSearchReadFailed) return kTestUnreadable;
  return rank < static_cast<int64_t>(search.PatternCount()) ? static_cast<TestResult>(rank + 1) : kTestNothingFound;
}

}  // namespace qv
