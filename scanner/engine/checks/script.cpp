/*
 * Turns the rank reported by the prepared script automaton into a test result; the path overload
 * opens the file and runs the same test on it.
 */
#include "scanner/engine/checks/script.h"

#include "scanner/engine/definition_set.h"
#include "scanner/engine/engine_util.h"
#include "scanner/engine/text_search.h"

namespace qv {

TestResult SCRIPTTest(ScanFile& file, const DefinitionSet& definitions) {
  const detail::MultiPatternSearch* search = definitions.ScriptSearch();
  if (search == nullptr) return kTestOutOfMemory;
  const int64_t rank = detail::SearchTextFile(file, *search);
  if (rank == detail::kSearchReadFailed) return kTestUnreadable;
  // Ranks start at 0 and record numbers at 1, so rank 0 gives record 1.
  return rank < definitions.script.Count() ? static_cast<TestResult>(rank + 1) : kTestNothingFound;
}

TestResult SCRIPTTest(const std::string& path, const DefinitionSet& definitions) {
  return detail::OnPath(path, [&](ScanFile& file) { return SCRIPTTest(file, definitions); });
}

}  // namespace qv
