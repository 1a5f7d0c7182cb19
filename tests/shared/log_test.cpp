/*
 * Writes logs with WriteLogFile into a temporary folder and compares the files byte by byte or
 * line by line. Each write puts a header (separator, product line, date and time, separator)
 * before the caller's lines; the mode and the size limit decide whether older content stays.
 * Failures come back as a Status, which LogWriteErrorText turns into the message for the user. The
 * closing tests cover the file size query and the layout of the statistics block.
 */
#include "shared/log.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "platform/output_file.h"
#include "temp_dir.h"

using qv::test::ReadFile;
using qv::test::TempDir;
using qv::test::WriteFile;

namespace {

const std::string kSep(78, '-');

class LogTest : public ::testing::Test {
 protected:
  // Entries carry their own CR LF, which the tests expect to find in the file unchanged.
  std::vector<std::string> logLines{"/data/a.exe infected with Test\r\n", "/data/b.com - Deleted.\r\n"};

  // Splits the file at CR LF; every line must end in CR LF.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find("\r\n", pos);
      // An unterminated rest is reported as a failure and left out of the result, so line counts
      // then come out short as well.
      if (end == std::string::npos) {
        ADD_FAILURE() << "line without CR LF";
        break;
      }
      out.push_back(text.substr(pos, end - pos));
      pos = end + 2;
    }
    return out;
  }

  TempDir dir;
};

TEST_F(LogTest, OverwriteWritesHeaderAndAllLines) {
  const std::string log = dir / "qvscan.log";
  WriteFile(log, "old content\r\n");
  ASSERT_TRUE(qv::WriteLogFile(logLines, log, qv::kLogOverwrite, qv::kProductScanner, 1024));
  const std::vector<std::string> lines = Lines(ReadFile(log));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], kSep);
  EXPECT_EQ(lines[1], "Quarvex for Windows 95-XP");
  EXPECT_EQ(lines[2].substr(0, lines[2].find(", ")), qv::platform::LocalDateText());
  // The C locale's %x and %X.
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(\d\d/\d\d/\d\d, \d\d:\d\d:\d\d)"))) << lines[2];
  EXPECT_EQ(lines[3], kSep);
  EXPECT_EQ(lines[4], "/data/a.exe infected with Test");
  EXPECT_EQ(lines[5], "/data/b.com - Deleted.");
}

TEST_F(LogTest, ProductLines) {
  const std::string log = dir / "p.log";
  logLines.clear();
  // With no log lines the file is just the header: four lines, or three when the product number is
  // unknown, as the product line is then left out, not written empty.
  ASSERT_TRUE(qv::WriteLogFile(logLines, log, qv::kLogOverwrite, 3, 1));
  std::vector<std::string> lines = Lines(ReadFile(log));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "Quarvex.CRC for Windows 95-XP");

  ASSERT_TRUE(qv::WriteLogFile(logLines, log, qv::kLogOverwrite, 7, 1));
  lines = Lines(ReadFile(log));
  ASSERT_EQ(lines.size(), 3u);  // no product line for an unknown number
  EXPECT_EQ(lines[0], kSep);
  EXPECT_EQ(lines[2], kSep);

  const char* names[] = {"Quarvex for MS-DOS", "Quarvex.CRC for MS-DOS", "Quarvex for Windows 95-XP",
                         "Quarvex.CRC for Windows 95-XP", "Pellam for Windows 95-XP",
                         "Tessor for Windows 95-XP"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(qv::LogProductLine(i), names[i]);
  EXPECT_EQ(qv::LogProductLine(-1), "");
}

TEST_F(LogTest, AppendCreatesAMissingFileAndAppendsToAnExistingOne) {
  const std::string log = dir / "sub.log";
  ASSERT_TRUE(qv::WriteLogFile(logLines, log, qv::kLogAppend, 2, 1024));
  const std::string first = ReadFile(log);
  EXPECT_EQ(Lines(first).size(), 6u);
  logLines.push_back("/data/c.bat file is suspicious to contain BAT virus\r\n");
  ASSERT_TRUE(qv::WriteLogFile(logLines, log, qv::kLogAppend, 2, 1024));
  const std::string both = ReadFile(log);
  ASSERT_EQ(both.compare(0, first.size(), first), 0);
  // The first write gives 4 header lines and 2 log lines. The second adds a header of its own and
  // the whole vector again, now 3 lines, hence 7.
  EXPECT_EQ(Lines(both).size(), 6u + 7u);
}

TEST_F(LogTest, SizeLimitTestIsStrictlyGreater) {
  const std::string log = dir / "limit.log";
  struct Case {
    size_t existing;
    int32_t limitKb;
    bool appended;
  };
  // The limit counts units of 1024 bytes: 5000 bytes exceed 4 (4096) but not 5 (5120). The size
  // compared is that of the existing file, before the new lines are added.
  const Case cases[] = {
      {1024, 1, true},    // exactly the limit: appended
      {1025, 1, false},   // one byte over: started anew
      {0, 0, true},       // empty file, limit 0: 0 is not greater than 0
      {1, 0, false},      // limit 0 starts anew whenever the file is not empty
      {5000, 4, false},
      {5000, 5, true},
  };
  for (const Case& c : cases) {
    WriteFile(log, std::string(c.existing, 'z'));
    ASSERT_TRUE(qv::WriteLogFile(logLines, log, qv::kLogAppend, 2, c.limitKb));
    const std::string text = ReadFile(log);
    // An appended header follows the old bytes directly, with no line break put between them.
    const std::string expectStart = c.appended ? std::string(c.existing, 'z') + kSep : kSep;
    EXPECT_EQ(text.compare(0, expectStart.size(), expectStart), 0)
        << c.existing << " bytes, limit " << c.limitKb;
  }
}

TEST_F(LogTest, TwoWritesInOneRunRepeatEveryLineUnderOneHeader) {
  const std::string log = dir / "two.log";
  ASSERT_TRUE(qv::WriteLogFile(logLines, log, qv::kLogOverwrite, 2, 10));
  logLines.push_back("second scan line\r\n");
  ASSERT_TRUE(qv::WriteLogFile(logLines, log, qv::kLogOverwrite, 2, 10));
  const std::vector<std::string> lines = Lines(ReadFile(log));
  // The second overwrite drops the first file, so 4 header lines and all 3 log lines remain. A
  // caller must therefore keep the full vector, not just the new lines.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[4], "/data/a.exe infected with Test");
  EXPECT_EQ(lines[6], "second scan line");
}

// The system's message comes first; a second line names the file, a
// relative name after the current folder, and gives the reason.
TEST_F(LogTest, ErrorsThrowTheSystemMessageAndNameTheFile) {
  // A read-only log stays untouched, for root too.
  const std::string ro = dir / "ro.log";
  WriteFile(ro, "keep");
  ::chmod(ro.c_str(), 0444);
  struct Case {
    std::string name;
    int mode;
    std::string expected;
  };
  const Case cases[] = {
      {dir.path(), qv::kLogOverwrite, "Is a directory\n" + dir.path() + ": Is a directory"},
      {ro, qv::kLogOverwrite, "Permission denied\n" + ro + ": Permission denied"},
      {ro, qv::kLogAppend, "Permission denied\n" + ro + ": Permission denied"},
      {"ro.log", qv::kLogAppend, "Permission denied\n" + ro + ": Permission denied"},
      {"no/such/folder.log", qv::kLogOverwrite,
       "No such file or directory\n" + dir / "no/such/folder.log" + ": No such file or directory"},
  };
  const auto before = std::filesystem::current_path();
  // The relative names in the table are resolved against this folder, and the expected texts show
  // them as full paths.
  std::filesystem::current_path(dir.path());
  for (const Case& c : cases) {
    const qv::platform::Status written = qv::WriteLogFile(logLines, c.name, c.mode, 2, 1);
    EXPECT_FALSE(written) << "no error for " << c.name;
    // The failure is read only from a Status that holds one.
    if (!written) {
      EXPECT_EQ(qv::LogWriteErrorText(written.failure()), c.expected);
    }
  }
  // The loop uses only EXPECT checks, so the old folder is restored even after a mismatch, before
  // the fixture removes the temporary one.
  std::filesystem::current_path(before);
  EXPECT_EQ(ReadFile(ro), "keep");
}

TEST_F(LogTest, AFailedWriteKeepsWhatWasWrittenBefore) {
  const std::string log = dir / "full.log";
  // Each line has at least 32 bytes, so 2000 of them go far beyond the 10000 byte limit set below.
  for (int i = 0; i < 2000; ++i) logLines.push_back("/some/long/path/name/file" + std::to_string(i) + ".exe\r\n");
  // Limit the file size of this process: writes beyond it fail with EFBIG.
  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process; once it is ignored, the write returns the error instead.
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again without privileges.
  small.rlim_cur = 10000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string message;
  if (const qv::platform::Status written = qv::WriteLogFile(logLines, log, qv::kLogOverwrite, 2, 1); !written)
    message = qv::LogWriteErrorText(written.failure());
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  // Checked only after the limit and the handler are back, so a failure here cannot disturb later
  // tests.
  EXPECT_EQ(message, "File too large\n" + log + ": File too large");
  const std::string text = ReadFile(log);
  // The file is filled exactly up to the limit and is neither removed nor cut back after the
  // error.
  EXPECT_EQ(text.size(), 10000u);
  EXPECT_EQ(text.compare(0, kSep.size(), kSep), 0);
}

TEST(LogSize, GetFileSizeOrMissing) {
  TempDir dir;
  WriteFile(dir / "f", "12345");
  WriteFile(dir / "empty", "");
  // Nothing ever writes to this FIFO, so a blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  EXPECT_EQ(qv::GetFileSizeOrMissing(dir / "f"), 5);
  EXPECT_EQ(qv::GetFileSizeOrMissing(dir / "empty"), 0);
  // -1 stands for a missing file and for a folder alike, which keeps both apart from an empty file
  // with size 0.
  EXPECT_EQ(qv::GetFileSizeOrMissing(dir / "missing"), -1);
  EXPECT_EQ(qv::GetFileSizeOrMissing(dir.path()), -1);
  EXPECT_EQ(qv::GetFileSizeOrMissing(dir / "fifo"), 0);  // exists, cannot be opened for reading
}

TEST(Statistics, ScannerBlockByteForByte) {
  qv::ScannerStatisticsCounts counts;
  counts.filesToScan = 1234;
  counts.cured = 0;
  counts.checked = 1200;
  counts.deleted = 3;
  counts.infected = 12345678;
  counts.renamed = 2;
  // Numbers are right-aligned to 8 places. This one has 9 digits and widens its line instead of
  // being cut.
  counts.suspicious = 123456789;
  const std::vector<std::string> block = qv::ScannerStatisticsBlock({}, counts);
  const std::vector<std::string> expected = {
      std::string(78, '-') + "\r\n",
      "Total amount of files to scan:     1234    Cured files  :        0\r\n",
      "Checked files                :     1200    Deleted files:        3\r\n",
      "Infected files               : 12345678    Renamed files:        2\r\n",
      "Suspicious files             : 123456789\r\n",
  };
  EXPECT_EQ(block, expected);

  qv::ScannerStatisticsLabels german;
  german.filesToScan = "Dateien: ";
  // The label is used as given, without padding to the default's width: 9 characters plus 8 for
  // the number make 17.
  EXPECT_EQ(qv::ScannerStatisticsBlock(german, counts)[1].substr(0, 17), "Dateien:     1234");
  EXPECT_EQ(qv::StatisticsLine("Checked files              : ", 118),
            "Checked files              :      118\r\n");
}

}  // namespace
