#include "scanner/engine/checks/script.h"

#include <new>

#include "scanner/engine/scriptdef.h"
#include "scanner/engine/engine_util.h"
#include "scanner/engine/text_search.h"

namespace qv {

TestResult SCRIPTTest(ScanFile& file) {
  static detail::TableSearch table_search;
  // The search is prepared once per table contents; memory for that is
  // the only allocation of the test.
  const detail::MultiPatternSearch* prepared = nullptr;
  try {
    prepared = &table_search.For(scriptdef::Table());
  } catch (const std::bad_alloc&) {
    return kTestOutOfMemory;
  }
  const detail::MultiPatternSearch& search = *prepared;
  const int64_t rank = detail::SearchTextFile(file, search);
  if (rank == detail::kSearchReadFailed) return kTestUnreadable;
  return rank < scriptdef::Table().Count() ? static_cast<TestResult>(rank + 1) : kTestNothingFound;
}

TestResult SCRIPTTest(const std::string& path) {
  return detail::OnPath(path, [](ScanFile& file) { return SCRIPTTest(file); });
}

}  // namespace qv
