// What a scan and a memory test share: the cumulative statistics, the log
// options of the run, the user interface, and the fatal out-of-memory end.
#pragma once

#include <cstdint>
#include <string>

#include "scanner/app/startup.h"
#include "shared/run_ui.h"

namespace qv {

// Cumulative counters; cleared only by ClearHistory and by each memory test.
struct ScanStatistics {
  int32_t CheckedCount = 0;
  int32_t InfectedCount = 0;
  int32_t SuspiciousCount = 0;
  int32_t CuredCount = 0;
  int32_t DeletedCount = 0;
  int32_t RenamedCount = 0;
  int32_t ReportRowCount = 0;
};

// The log controls of the settings dialog, held for this run only.
struct LogFileOptions {
  bool append = true;                 // "Append" (else "Overwrite")
  std::string fileName = "qvscan.log";
  std::string sizeLimitText = "1024";  // "Max. length (KB)"
};

// Everything a scan or memory test reads and changes.
struct ScannerRun {
  ScannerSession& session;
  ScanStatistics& statistics;
  LogFileOptions& logOptions;
  RunUi& ui;
  // Set when a run reported an infected or suspicious object (the console's
  // exit status).
  bool findingsReported = false;
  // Set when an error, or a warning that nothing could be scanned, ended a
  // run early, or when part of a run could not be checked (an unreadable
  // file, a missing list entry): the console's exit status.
  bool errorReported = false;
  // Set when a scan ended because it found no drive or no file: the windows
  // then close the report window again.
  bool endedWithNothingToScan = false;
  // Whether the scan opens the next files ahead of the engine, so the disk
  // works while the engine does (rows, log and actions are the same either
  // way).
  bool openAhead = true;
};

// Empties the report and sets every counter to 0; the log lines stay.
void ClearHistory(ScannerRun& run);

// The fixed, untranslated text of the fatal out-of-memory box.
inline constexpr const char* kOutOfMemoryText = "ERROR: Out of memory.";

// Shows the out-of-memory error and ends the program at once, writing
// nothing more. The exit status is 0 with windows and 2 in console mode.
[[noreturn]] void FatalOutOfMemory(ScannerRun& run);

}  // namespace qv
