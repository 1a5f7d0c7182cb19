// Both programs write the log header's date in the user's locale. The locale
// is generated into a temporary folder, so the test needs no installed one.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "tests/support/test_support.h"

namespace qv {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

class LogDateLocale : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    locales_ = new TempDir;
    auto made = test::RunProgram(
        "/bin/sh",
        {"-c", "command -v localedef >/dev/null && localedef -i de_DE -f UTF-8 \"$1\"/de_DE.UTF-8",
         "sh", locales_->path()},
        locales_->path());
    // localedef may warn (status 1) and still write a usable locale.
    usable_ = made.exitCode <= 1 && std::filesystem::exists(locales_->path() + "/de_DE.UTF-8");
  }
  static void TearDownTestSuite() {
    delete locales_;
    locales_ = nullptr;
  }
  void SetUp() override {
    if (!usable_) GTEST_SKIP() << "localedef cannot make a de_DE locale here";
  }

  std::vector<std::string> Environment() const {
    return {"LOCPATH=" + locales_->path(), "LC_ALL=de_DE.UTF-8"};
  }
  // The third line of a log, without its line end.
  static std::string DateLine(const std::string& log) {
    size_t start = 0;
    for (int i = 0; i < 2; ++i) start = log.find("\r\n", start) + 2;
    return log.substr(start, log.find("\r\n", start) - start);
  }

  static TempDir* locales_;
  static bool usable_;
};

TempDir* LogDateLocale::locales_ = nullptr;
bool LogDateLocale::usable_ = false;

TEST_F(LogDateLocale, ScannerAndCheckerBothWriteTheLocalesDate) {
  // dd.mm.yyyy, hh:mm:ss: the German short date and long time.
  const std::regex german(R"(\d\d\.\d\d\.\d{4}, \d\d:\d\d:\d\d)");
  TempDir tree, work, program;
  WriteFile(tree / "app.exe", "application");

  auto scanned = test::RunProgram(test::BinDir() + "/qvscan", {tree.path(), "/TM-", "/CONSOLE"},
                                  work.path(), Environment());
  ASSERT_EQ(scanned.exitCode, 0) << scanned.err;
  std::string scanLine = DateLine(ReadFile(work / "qvscan.log"));
  EXPECT_TRUE(std::regex_match(scanLine, german)) << "qvscan.log: " << scanLine;

  std::filesystem::copy_file(test::BinDir() + "/qvcheck", program / "qvcheck");
  WriteFile(program / "except.txt", "");
  auto checked = test::RunProgram(program / "qvcheck", {tree.path(), "/CC", "/CONSOLE"},
                                  work.path(), Environment());
  ASSERT_EQ(checked.exitCode, 0) << checked.err;
  std::string checkLine = DateLine(ReadFile(work / "qvcheck.log"));
  EXPECT_TRUE(std::regex_match(checkLine, german)) << "qvcheck.log: " << checkLine;
}

}  // namespace
}  // namespace qv
