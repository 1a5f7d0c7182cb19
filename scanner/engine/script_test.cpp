/*
 * Searches a file for the script table's excerpts and turns the resulting rank into a record
 * number.
 */
#include "scanner/engine/script_test.h"

#include "scanner/engine/scriptdef.h"
#include "scanner/engine/text_search.h"

namespace qv {

TestResult SCRIPTTest(const std::string& path) {
  static detail::TableSearch table_search;
  const detail::MultiPatternSearch& search = table_search.For(scriptdef::Table());
  const int64_t rank = detail::SearchTextFile(path, search);
  if (rank == detail::kSearchReadFailed) return kTestUnreadable;
  // Ranks start at 0 and records at 1, so rank 4 gives record 5.
  return rank < scriptdef::Table().Count() ? static_cast<TestResult>(rank + 1) : kTestNothingFound;
}

}  // namespace qv
