/*
 * Empties the report along with its counters, and ends the whole process once memory has run out.
 */
#include "scanner/app/scan_state.h"

#include <cstdio>
#include <cstdlib>

namespace qv {

void ClearHistory(ScannerRun& run) {
  run.ui.TrimRows(0);
  run.statistics = ScanStatistics{};
}

void FatalOutOfMemory(ScannerRun& run) {
  run.ui.ShowMessage(MessageKind::kError, kOutOfMemoryText);
  // _Exit runs no destructors and need not flush streams, so buffered output is pushed out first.
  std::fflush(nullptr);
  std::_Exit(run.session.consoleMode ? 2 : 0);
}

}  // namespace qv
