#include "scanner/engine/checks/batch.h"

#include <new>

#include "scanner/engine/batdef.h"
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

TestResult BATCHTest(ScanFile& file) {
  static detail::TableSearch table_search(kHeuristicPatterns);
  // The search is prepared once per table contents; memory for that is
  // the only allocation of the test.
  const detail::MultiPatternSearch* prepared = nullptr;
  try {
    prepared = &table_search.For(batdef::Table());
  } catch (const std::bad_alloc&) {
    return kTestOutOfMemory;
  }
  const detail::MultiPatternSearch& search = *prepared;
  const int64_t rank = detail::SearchTextFile(file, search);
  if (rank == detail::kSearchReadFailed) return kTestUnreadable;
  if (rank < batdef::Table().Count()) return static_cast<TestResult>(rank + 1);
  return rank < static_cast<int64_t>(search.PatternCount()) ? HeuristicHit : kTestNothingFound;
}

TestResult BATCHTest(const std::string& path) {
  return detail::OnPath(path, [](ScanFile& file) { return BATCHTest(file); });
}

}  // namespace qv
