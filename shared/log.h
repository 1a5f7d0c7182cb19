// The run's log: the in-memory lines and the log file writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

namespace qv {

inline constexpr const char* kLineEnd = "\r\n";

// 78 "-" characters (no line end).
std::string LogSeparatorLine();

// LogProduct numbers.
inline constexpr int kProductScannerDos = 0;
inline constexpr int kProductCheckerDos = 1;
inline constexpr int kProductScanner = 2;  // qvscan
inline constexpr int kProductChecker = 3;  // qvcheck
// The header's product line for `product` (no line end); empty for an unknown number.
std::string LogProductLine(int product);

// Size of the file in bytes; -1 when there is no such file (or it is a
// folder); 0 when it exists but cannot be opened for reading.
int64_t GetFileSizeOrMissing(const std::string& path);

// Log modes.
inline constexpr int kLogOverwrite = 0;
inline constexpr int kLogAppend = 1;

// Writes the header (separator, product line unless unknown, "<date>, <time>",
// separator) and every entry of `logLines` (the program's log lines, each
// ending in "\r\n") to `fileName`. kLogAppend appends to
// an existing file unless it is strictly larger than limitKb * 1024 bytes, in
// which case the file is started anew; kLogAppend creates a missing file; any
// other mode starts the file anew. A relative name is taken from the current
// folder. A failure names `fileName` (LogWriteErrorText gives its message);
// what was written before the failure stays in the file.
platform::Status WriteLogFile(const std::vector<std::string>& logLines, const std::string& fileName,
                              int mode, int product, int32_t limitKb);
// The message of a failed log write: the system's message, then on a second
// line "<path>: <reason>" with the path made whole; a refused link, special
// file or another user's file is named on one line with its own reason.
std::string LogWriteErrorText(const platform::Failure& failure);

// Makes the log header's date and time follow the user's locale (LC_ALL,
// LC_TIME, LANG), as the platform's short date and long time formats do.
// Each program calls it once at start-up.
void UseUserLocaleForLogDates();

// One statistics line: label + PadLeft8(decimal count) + "\r\n".
std::string StatisticsLine(const std::string& label, int64_t count);

// Labels of the scanner's statistics block (language texts; built-in English here).
struct ScannerStatisticsLabels {
  std::string filesToScan = "Total amount of files to scan: ";
  std::string curedFiles = "    Cured files  : ";
  std::string checkedFiles = "Checked files                : ";
  std::string deletedFiles = "    Deleted files: ";
  std::string infectedFiles = "Infected files               : ";
  std::string renamedFiles = "    Renamed files: ";
  std::string suspiciousFiles = "Suspicious files             : ";
};

struct ScannerStatisticsCounts {
  int64_t filesToScan = 0;  // entries of this scan's file list
  int32_t cured = 0;
  int32_t checked = 0;
  int32_t deleted = 0;
  int32_t infected = 0;
  int32_t renamed = 0;
  int32_t suspicious = 0;
};

// The scanner's five-line statistics block (separator first), each line
// ending in "\r\n", numbers padded by PadLeft8.
std::vector<std::string> ScannerStatisticsBlock(const ScannerStatisticsLabels& labels,
                                                const ScannerStatisticsCounts& counts);

// The size limit of a log as its text box holds it: a whole decimal number
// (leading blanks and a sign allowed) that fits 32 bits. Anything else fails
// with the conversion error shown to the user as the failure's text (no log
// is written then).
platform::Result<int32_t> ParseWholeNumber(const std::string& text);

}  // namespace qv
