// The real qvscan program on temporary trees, in console mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "platform/files.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

using test::ReadFile;
using test::RunProgram;
using test::TempDir;
using test::WriteFile;

constexpr const char* kEicar =
    "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
const std::string kSeparator = std::string(78, '-') + "\r\n";

class Qvscan : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy(std::string(QV_SOURCE_DIR) + "/samples", tree_.path(),
                          std::filesystem::copy_options::recursive);
  }

  test::ProcessResult Run(std::vector<std::string> args) {
    args.push_back("/TM-");
    args.push_back("/CONSOLE");
    return RunProgram(test::BinDir() + "/qvscan", args, work_.path());
  }

  // The log file without its four header lines.
  std::string LogBody() {
    std::string log = ReadFile(work_ / "qvscan.log");
    size_t at = 0;
    for (int i = 0; i < 4; ++i) at = log.find("\r\n", at) + 2;
    return log.substr(at);
  }

  static std::string Statistics(int files, int checked, int infected, int suspicious) {
    auto pad = [](int n) {
      std::string s = std::to_string(n);
      return std::string(8 - s.size(), ' ') + s;
    };
    return kSeparator + "Total amount of files to scan: " + pad(files) + "    Cured files  : " + pad(0) +
           "\r\nChecked files                : " + pad(checked) + "    Deleted files: " + pad(0) +
           "\r\nInfected files               : " + pad(infected) + "    Renamed files: " + pad(0) +
           "\r\nSuspicious files             : " + pad(suspicious) + "\r\n";
  }

  TempDir tree_;
  TempDir work_;
};

TEST_F(Qvscan, SampleFolderRowsStatusAndLog) {
  auto r = Run({tree_.path()});
  EXPECT_EQ(r.exitCode, 1);
  const std::string t = tree_.path();
  // Rows come in walk order, which is the file system's; compare as a set.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < r.out.size()) {
    size_t end = r.out.find('\n', start);
    lines.push_back(r.out.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines.back(), "1/4");
  lines.pop_back();
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "File\t" + t + "/backup.bat\t file is suspicious to contain BAT virus\t",
                       "File\t" + t + "/docs.zip\t >>> packed by PKZIP (not checked internally) - file is clean\t",
                       "File\t" + t + "/eicar.com\t infected with EICAR Test File\t",
                   }));
  EXPECT_EQ(r.err, "Can not find file alert.wav file. Sound disabled.\n");

  std::string body = LogBody();
  EXPECT_NE(body.find(t + "/eicar.com infected with EICAR Test File\r\n"), std::string::npos);
  EXPECT_NE(body.find(t + "/backup.bat file is suspicious to contain BAT virus\r\n"), std::string::npos);
  EXPECT_EQ(body.substr(body.size() - Statistics(4, 4, 1, 1).size()), Statistics(4, 4, 1, 1));
  std::string log = ReadFile(work_ / "qvscan.log");
  EXPECT_EQ(log.substr(0, kSeparator.size() + 27), kSeparator + "Quarvex for Windows 95-XP\r\n");
}

TEST_F(Qvscan, ActionsFromTheCommandLine) {
  struct Case {
    std::vector<std::string> options;
    std::string result;
    bool stays;
    bool renamed;
  };
  const Case cases[] = {
      {{"/IFD"}, "Deleted.", false, false},
      {{"/IFR"}, "Renamed.", false, true},
      {{"/IFC", "/UFD"}, "Unable to cure, deleted.", false, false},
      {{"/IFC", "/UFR"}, "Unable to cure, renamed.", false, true},
      {{"/IFC"}, "Unable to cure.", true, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string file = dir / "eicar.com";
    WriteFile(file, kEicar);
    std::vector<std::string> args{file};
    args.insert(args.end(), c.options.begin(), c.options.end());
    auto r = Run(args);
    EXPECT_EQ(r.out, "File\t" + file + "\t infected with EICAR Test File\t" + c.result + "\n1/1\n")
        << c.result;
    EXPECT_EQ(platform::FileExists(file), c.stays) << c.result;
    EXPECT_EQ(platform::FileExists(dir / "eicar.co_"), c.renamed) << c.result;
    EXPECT_EQ(LogBody(), file + " infected with EICAR Test File - " + c.result + "\r\n" +
                             Statistics(1, 1, 1, 0))
        << c.result;
    std::filesystem::remove(work_ / "qvscan.log");
  }
}

TEST_F(Qvscan, FailedActionsLeaveTheFileAsItWas) {
  TempDir dir;
  std::string file = dir / "eicar.com";
  WriteFile(file, kEicar);
  WriteFile(dir / "eicar.co_", "keep me");
  ::chmod(file.c_str(), 0444);
  auto r = Run({file, "/IFR"});
  EXPECT_EQ(r.out, "File\t" + file + "\t infected with EICAR Test File\tUnable to rename.\n1/1\n");
  r = Run({file, "/IFD"});
  EXPECT_EQ(r.out, "File\t" + file + "\t infected with EICAR Test File\tUnable to delete.\n1/1\n");
  EXPECT_EQ(ReadFile(file), kEicar);
  EXPECT_EQ(ReadFile(dir / "eicar.co_"), "keep me");
}

TEST_F(Qvscan, UserListWithOddLinesDoesNotHang) {
  TempDir dir;
  std::string eicar = dir / "eicar.com";
  WriteFile(eicar, kEicar);
  ::mkfifo((dir / "fifo").c_str(), 0644);
  std::string list = dir / "list.txt";
  WriteFile(list, "\n" + eicar + "\r\n" + dir / "missing.com" + "\n" + dir.path() + "\n" +
                      dir / "fifo" + "\n/dev/null\n/dev/zero\n" + std::string(5000, 'x') + "\n" +
                      tree_ / "hello.com" + "\n");
  auto r = Run({"/@l=" + list});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "File\t" + eicar + "\t infected with EICAR Test File\t\n1/2\n");
  // The FIFO and the devices exist but cannot be opened as files.
  EXPECT_EQ(LogBody(), eicar + " infected with EICAR Test File\r\n" + dir / "fifo" +
                           " file could not be read\r\n/dev/null file could not be read\r\n"
                           "/dev/zero file could not be read\r\n" + Statistics(9, 2, 1, 0));
}

TEST_F(Qvscan, CleanTreeAndMissingLocality) {
  TempDir clean;
  WriteFile(clean / "a.txt", "hello");
  std::filesystem::create_directory(clean / "sub");
  WriteFile(clean / "sub/b.com", ReadFile(tree_ / "hello.com"));
  auto r = Run({clean.path()});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "0/2\n");

  r = Run({clean / "nothing-here"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("No file(s) found in selected locality.\n"), std::string::npos);

  r = Run({"/@l=" + (clean / "no-list.txt")});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("Unable to open user list file.\n"), std::string::npos);
}

TEST_F(Qvscan, LogSizeLimitIsStrictlyGreater) {
  const int64_t limit = 1024 * 1024;  // the default of 1024 KB
  for (int64_t size : {limit, limit + 1}) {
    WriteFile(work_ / "qvscan.log", std::string(static_cast<size_t>(size), 'o'));
    Run({tree_ / "eicar.com"});
    std::string log = ReadFile(work_ / "qvscan.log");
    if (size == limit) {
      EXPECT_EQ(log.substr(0, static_cast<size_t>(limit)), std::string(static_cast<size_t>(limit), 'o'));
      EXPECT_EQ(log.substr(static_cast<size_t>(limit), kSeparator.size()), kSeparator);
    } else {
      EXPECT_EQ(log.substr(0, kSeparator.size()), kSeparator) << "file not started anew";
      EXPECT_LT(log.size(), 2000u);
    }
  }
}

TEST_F(Qvscan, FileTestingOffAndReportOff) {
  auto r = Run({tree_.path(), "/TF-"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(platform::FileExists(work_ / "qvscan.log"));

  r = Run({tree_ / "eicar.com", "/RP-"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(platform::FileExists(work_ / "qvscan.log"));
}

}  // namespace
}  // namespace qv
