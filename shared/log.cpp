/*
 * Builds the text of a run's log and writes it to disk. WriteLogFile checks the present size to
 * choose between appending and starting anew, then sends the header and the escaped entries
 * through one buffer. The statistics helpers return finished lines that a caller can put among
 * those entries. ParseWholeNumber turns typed text into a 32-bit number, such as the limit in KB.
 */
#include "shared/log.h"

#include <clocale>

#include "platform/files.h"
#include "platform/output_file.h"
#include "shared/actions.h"
#include "shared/escape.h"

namespace qv {

std::string LogSeparatorLine() { return std::string(78, '-'); }

std::string LogProductLine(int product) {
  switch (product) {
    case 0: return "Quarvex for MS-DOS";
    case 1: return "Quarvex.CRC for MS-DOS";
    case 2: return "Quarvex for Windows 95-XP";
    case 3: return "Quarvex.CRC for Windows 95-XP";
    case 4: return "Pellam for Windows 95-XP";
    case 5: return "Tessor for Windows 95-XP";
    default: return {};
  }
}

int64_t GetFileSizeOrMissing(const std::string& path) {
  if (!platform::FileExists(path)) return -1;
  platform::Result<platform::ReadOnlyFile> file = platform::ReadOnlyFile::Open(path);
  if (!file) return 0;
  int64_t size = file->Size();
  return size < 0 ? 0 : size;
}

platform::Status WriteLogFile(const std::vector<std::string>& logLines, const std::string& fileName, int mode,
                              int product, int32_t limitKb) {
  int64_t size = GetFileSizeOrMissing(fileName);
  // A missing file counts as empty, so append mode stays in force for any limit of 0 or more.
  if (size < 0) size = 0;
  // 64-bit, so that large limits do not wrap.
  const int64_t limitBytes = static_cast<int64_t>(limitKb) * 1024;
  // Only the size before this write counts: with a limit of 100, a file of 102400 bytes is
  // appended to, however much is added, and one of 102401 is started anew.
  const bool append = mode == kLogAppend && size <= limitBytes;
  platform::Result<platform::OutputFile> file = platform::OutputFile::Open(
      fileName, append ? platform::OutputFile::Mode::kAppend : platform::OutputFile::Mode::kCreate);
  if (!file) return file.failure();

  std::string chunk = LogSeparatorLine() + kLineEnd;
  const std::string productLine = LogProductLine(product);
  if (!productLine.empty()) chunk += productLine + kLineEnd;
  chunk += platform::LocalDateText() + ", " + platform::LocalTimeText() + kLineEnd;
  chunk += LogSeparatorLine() + kLineEnd;

  constexpr size_t kChunk = 64 * 1024;
  for (const std::string& line : logLines) {
    AppendEscapedLogLine(chunk, line);
    // Entries gather until 64 KiB is reached, so that a long log does not cost one write per line;
    // the header goes out with the first chunk.
    if (chunk.size() >= kChunk) {
      if (platform::Status written = file->Write(chunk); !written) return written;
      chunk.clear();
    }
  }
  if (platform::Status written = file->Write(chunk); !written) return written;
  // The result of closing is passed on, so a failure that shows up only then still reaches the
  // caller.
  return file->Close();
}

std::string LogWriteErrorText(const platform::Failure& failure) {
  // A refusal with its own reason names the file itself; otherwise the
  // system's message stays first and a second line names the file.
  if (!failure.reason.empty()) return failure.Text();
  return platform::FileErrorText(failure.Reason(), failure.what, failure.code);
}

// Only LC_TIME changes; the other locale categories, such as number formatting, keep their
// setting.
void UseUserLocaleForLogDates() { std::setlocale(LC_TIME, ""); }

std::string StatisticsLine(const std::string& label, int64_t count) {
  return label + PadLeft8(std::to_string(count)) + kLineEnd;
}

std::vector<std::string> ScannerStatisticsBlock(const ScannerStatisticsLabels& l,
                                                const ScannerStatisticsCounts& c) {
  auto num = [](int64_t n) { return PadLeft8(std::to_string(n)); };
  return {
      LogSeparatorLine() + kLineEnd,
      l.filesToScan + num(c.filesToScan) + l.curedFiles + num(c.cured) + kLineEnd,
      l.checkedFiles + num(c.checked) + l.deletedFiles + num(c.deleted) + kLineEnd,
      l.infectedFiles + num(c.infected) + l.renamedFiles + num(c.renamed) + kLineEnd,
      l.suspiciousFiles + num(c.suspicious) + kLineEnd,
  };
}

platform::Result<int32_t> ParseWholeNumber(const std::string& text) {
  const platform::Failure invalid{0, {}, "'" + text + "' is not a valid integer value"};
  size_t at = text.find_first_not_of(' ');
  if (at == std::string::npos) return invalid;
  bool negative = text[at] == '-';
  if (text[at] == '+' || text[at] == '-') ++at;
  if (at == text.size()) return invalid;
  int64_t value = 0;
  for (; at < text.size(); ++at) {
    if (text[at] < '0' || text[at] > '9') return invalid;
    value = value * 10 + (text[at] - '0');
    // Stopping here keeps the 64-bit value from overflowing on long input. One past INT32_MAX is
    // let through because "-2147483648" needs it; without the minus sign, the range check after
    // the loop refuses that number.
    if (value > int64_t{INT32_MAX} + 1) return invalid;
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return invalid;
  return static_cast<int32_t>(value);
}

}  // namespace qv
