#include "scanner/engine/batch_test.h"

#include <algorithm>
#include <vector>

#include "platform/files.h"
#include "scanner/engine/batdef.h"
#include "scanner/engine/text_search.h"

namespace qv {

namespace {

constexpr int64_t kLargestText = 8000000;

// Texts typical of batch viruses, searched after every batdef record: a FOR
// loop over a set with a batch variable (the 08 matches the variable's
// letter), and a known greeting.
constexpr uint8_t kForLoop[] = {'f', 'o', 'r', ' ', '%', '%', 0x08, ' ', 'i', 'n', ' ', '('};
constexpr char kGreeting[] = "@echo Batch virus greets You !";
static_assert(sizeof kForLoop == 12 && sizeof kGreeting - 1 == 30);

// The search prepared for the current contents of the table: its records in
// order, then the two heuristic texts.
const detail::MultiPatternSearch& Search() {
  static detail::MultiPatternSearch search;
  static uint64_t built_for = ~uint64_t{0};
  const auto& table = batdef::Table();
  if (built_for != table.Generation()) {
    std::vector<detail::TextPattern> patterns;
    for (const BatchDefinition& record : table)
      patterns.push_back({reinterpret_cast<const uint8_t*>(record.Pattern), record.PatternLength});
    patterns.push_back({kForLoop, sizeof kForLoop});
    patterns.push_back({reinterpret_cast<const uint8_t*>(kGreeting), sizeof kGreeting - 1});
    search.Build(patterns);
    built_for = table.Generation();
  }
  return search;
}

}  // namespace

TestResult BATCHTest(const std::string& path) {
  platform::ReadOnlyFile file(path);
  if (!file.IsOpen()) return kTestUnreadable;
  int64_t size = file.Size();
  if (size < 0) return kTestUnreadable;
  const detail::MultiPatternSearch& search = Search();
  int64_t rank = detail::SearchFile(file, std::min(size, kLargestText), search);
  if (rank == detail::kSearchReadFailed) return kTestUnreadable;
  const int64_t records = batdef::Table().Count();
  if (rank < records) return static_cast<TestResult>(rank + 1);
  if (rank < static_cast<int64_t>(search.PatternCount())) return HeuristicHit;
  return kTestNothingFound;
}

}  // namespace qv
