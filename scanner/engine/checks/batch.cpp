#include "scanner/engine/checks/batch.h"

#include "scanner/engine/definition_set.h"
#include "scanner/engine/engine_util.h"
#include "scanner/engine/text_search.h"

namespace qv {

namespace {

// Texts typical of batch viruses, searched after every batdef record: a FOR
// loop over a set with a batch variable (the 08 matches the variable's
// letter), and a known greeting.
constexpr uint8_t kForLoop[] = {'f', 'o', 'r', ' ', '%', '%', 0x08, ' ', 'i', 'n', ' ', '('};
constexpr char kGreeting[] = "@echo Batch virus greets You !";
static_assert(sizeof kForLoop == 12 && sizeof kGreeting - 1 == 30);
const detail::TextPattern kHeuristicPatterns[] = {
    {kForLoop, sizeof kForLoop},
    {reinterpret_cast<const uint8_t*>(kGreeting), sizeof kGreeting - 1},
};

}  // namespace

namespace detail {
std::span<const TextPattern> BatchHeuristicPatterns() { return kHeuristicPatterns; }
}  // namespace detail

TestResult BATCHTest(ScanFile& file, const DefinitionSet& definitions) {
  const detail::MultiPatternSearch* search = definitions.BatchSearch();
  if (search == nullptr) return kTestOutOfMemory;
  const int64_t rank = detail::SearchTextFile(file, *search);
  if (rank == detail::kSearchReadFailed) return kTestUnreadable;
  if (rank < definitions.batch.Count()) return static_cast<TestResult>(rank + 1);
  return rank < static_cast<int64_t>(search->PatternCount()) ? HeuristicHit : kTestNothingFound;
}

TestResult BATCHTest(const std::string& path, const DefinitionSet& definitions) {
  return detail::OnPath(path, [&](ScanFile& file) { return BATCHTest(file, definitions); });
}

}  // namespace qv
