// The checker's run: Create, Test or Delete checksums over a locality, with
// the companion step, the actions on findings, the statistics, the log file
// and the output list. Talks to the user only through RunUi.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "checker/companion.h"
#include "checker/config.h"
#include "checker/crc_file.h"
#include "checker/lists.h"
#include "language/language.h"
#include "shared/run_ui.h"

namespace qv {

// The nine statistics counters, in the order they are printed.
struct CheckerCounters {
  int32_t checkedFiles = 0;
  int32_t changedFiles = 0;
  int32_t companionViruses = 0;
  int32_t crcFilesCreated = 0;
  int32_t crcFilesDeleted = 0;
  int32_t renamedFiles = 0;   // Renames chosen from the report window's menu
  int32_t deletedFiles = 0;   // Deletes chosen from the report window's menu
  int32_t restoredFiles = 0;
  int32_t filesFailedToRestore = 0;
};

// Everything the checker keeps for the life of the program. The windows and
// the console front end both work on one instance.
struct CheckerSession {
  CheckerSession();

  CheckerConfig config;
  LanguageTexts texts;
  ExceptionList exceptions;
  // Full paths of findings handled with Report; never emptied.
  std::vector<std::string> outputList;
  CheckerCounters counters;
  // Report rows filled since start-up or the last ClearHistory.
  int rowsFilled = 0;
  CrcRecordTable records;
  std::vector<Companion> companions;
  // Every log line gathered since the program started, each ending in
  // "\r\n"; never emptied, so each log written holds them all.
  std::vector<std::string> LogLines;
  // Whether Create and Test open the next files ahead of the loop that reads
  // them, so the disk works meanwhile (the results are the same either way).
  bool openAhead = true;
};

// What one run came to, for the console's exit status.
struct RunSummary {
  bool nothingToRun = false; // no drive or no folder: the windows give the main window back
  int findings = 0;      // changed files and companions reported (any action)
  bool failed = false;   // a message or an error ended the run early
  bool labelled = false; // the run came to its end and set the "changed/checked" label
  bool incomplete = false; // a recorded file could not be read, so was not checked
};

// Runs `mode` over `locality` (see the run request rules: "*" every fixed
// drive, "+" every remote drive, else a folder; the input list of the
// configuration, when on, replaces the walk once and is switched off).
// Never throws: file and conversion errors are shown as error messages.
RunSummary RunChecksums(CheckerSession& session, RunMode mode, const std::string& locality,
                        RunUi& ui);

// The report window's "Clear history": the nine counters and the rows.
void ClearHistory(CheckerSession& session, RunUi& ui);

// The report window's action menu on a row's file (see DeleteReportedFile:
// a row that knows no file is acted on by no action). Returns the text for
// the row's Action cell; successful deletes and renames add to their
// counters. kNone returns an empty text and changes nothing.
enum class ReportMenuAction { kDelete, kRename, kRestore, kNone };
std::string ApplyReportMenuAction(CheckerSession& session, ReportMenuAction action,
                                  const ReportedFile* file);

// The nine statistics lines (label, padded count, CR LF), in print order.
std::vector<std::string> StatisticsLines(const CheckerSession& session);

}  // namespace qv
