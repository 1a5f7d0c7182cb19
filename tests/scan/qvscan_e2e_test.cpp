// The real qvscan program on temporary trees, in console mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files.h"
#include "tests/support/crafted_win32.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

using test::ReadFile;
using test::RunProgram;
using test::TempDir;
using test::WriteFile;

using test::kEicar;
// Opens both the log header and the statistics block: 78 dashes and CRLF make 80 bytes, and its
// size() serves as an offset where log prefixes are compared.
const std::string kSeparator = std::string(78, '-') + "\r\n";

// gtest builds a new fixture for each test, so a sample that one test deletes or renames is back
// for the next. The program gets work_ as its working folder and leaves qvscan.log there, apart
// from tree_, so the log does not count among the scanned files.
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
    // Skips the header by stepping past four CRLF pairs, so the log has to hold at least those
    // four lines. A run adds its header and lines behind an existing log, so tests that compare
    // the body of several runs remove the file in between.
    std::string log = ReadFile(work_ / "qvscan.log");
    size_t at = 0;
    for (int i = 0; i < 4; ++i) at = log.find("\r\n", at) + 2;
    return log.substr(at);
  }

  // The expected closing block, compared byte for byte. Cured, deleted and renamed stay at 0 even
  // after a successful action, because the scan's own actions add to no counter; files is the
  // number of entries collected or listed, which may be larger than checked.
  static std::string Statistics(int files, int checked, int infected, int suspicious) {
    // Right-aligns in eight columns: 4 becomes seven blanks and "4". Numbers must have at most
    // eight digits, since 8 - s.size() is unsigned and would wrap.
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

TEST(QvscanUserMasks, EicarInAnExtensionlessExecutableIsFoundOnlyUnderExecutableFiles) {
  // A program folder of its own, so quarvex.ini can differ per case.
  TempDir program, tree, work;
  std::filesystem::copy_file(test::BinDir() + "/qvscan", program / "qvscan");
  const std::string tool = tree / "tool", notes = tree / "notes";
  WriteFile(tool, kEicar);
  ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
  WriteFile(notes, kEicar);  // no execute bit, no ELF header: never selected by /EX
  struct Case {
    const char* ini;  // empty: a fresh configuration
    std::vector<std::string> args;
    bool found;
  };
  // The first three rows switch on the extension filter with /EX, the last two with the ini
  // setting and no option. Neither file has an extension, so tool passes the filter by
  // ExecutableFiles or not at all.
  const Case cases[] = {
      {"", {"/EX"}, true},
      {"[Windows]\r\nExecutableFiles=No\r\n", {"/EX"}, false},
      {"[Windows]\r\nExecutableFiles=No\r\n", {"/EX", "/INI-"}, true},  // the defaults again
      {"[Windows]\r\nExecutableFiles=No\r\nCheckOnlyFilesWithSpecificExtensions=Yes\r\n", {}, false},
      {"[Windows]\r\nExecutableFiles=Yes\r\nCheckOnlyFilesWithSpecificExtensions=Yes\r\n", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ini) + (c.args.size() > 1 ? c.args[1] : ""));
    std::filesystem::remove(program / "quarvex.ini");
    if (*c.ini != '\0') WriteFile(program / "quarvex.ini", c.ini);
    std::vector<std::string> args = {tree.path()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"/TM-", "/CONSOLE"});
    auto r = RunProgram(program / "qvscan", args, work.path());
    EXPECT_EQ(r.exitCode, c.found ? 1 : 0) << r.err;
    EXPECT_EQ(r.out.find(tool + "\t") != std::string::npos, c.found) << r.out;
    EXPECT_EQ(r.out.find(notes), std::string::npos) << r.out;
    // Cuts out the last line: the search starts at size() - 2 to pass over the closing newline.
    // For the bare output "0/0\n" it finds nothing, and npos + 1 is 0, so the whole text is taken.
    EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), c.found ? "1/1\n" : "0/0\n") << r.out;
  }
}

// Four samples give three rows: hello.com is clean and gets none, so with the status line there
// are four lines. "1/4" counts infected and checked files; the suspicious backup.bat is not among
// the infected.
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
  EXPECT_EQ(r.err, "");

  std::string body = LogBody();
  EXPECT_NE(body.find(t + "/eicar.com infected with EICAR Test File\r\n"), std::string::npos);
  EXPECT_NE(body.find(t + "/backup.bat file is suspicious to contain BAT virus\r\n"), std::string::npos);
  EXPECT_EQ(body.substr(body.size() - Statistics(4, 4, 1, 1).size()), Statistics(4, 4, 1, 1));
  std::string log = ReadFile(work_ / "qvscan.log");
  EXPECT_EQ(log.substr(0, kSeparator.size() + 27), kSeparator + "Quarvex for Windows 95-XP\r\n");
}

// Each case scans a fresh EICAR file named on the command line. Curing it fails, so /IFC falls
// through to the /UF option, and without one the file stays as it is.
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
    // The next run would add to this log, and LogBody skips just one header, so the file has to go
    // before the next case.
    std::filesystem::remove(work_ / "qvscan.log");
  }
}

// A Linux program renamed by the scan's action can no longer be started: its
// execute and set-id bits go with its old name, its other bits stay.
TEST_F(Qvscan, RenamedProgramsCanNoLongerBeStarted) {
  const std::vector<std::string> cases[] = {{"/IFR"}, {"/IFC", "/UFR"}};
  for (const std::vector<std::string>& options : cases) {
    SCOPED_TRACE(options.back());
    TempDir dir;
    const std::string file = dir / "eicar-exec";
    WriteFile(file, kEicar);
    // Set-user-id and set-group-id on top of 0755, so the check below can see both groups of bits
    // go: 06755 without 06111 leaves 0644.
    ASSERT_EQ(::chmod(file.c_str(), 06755), 0);
    // The EICAR text need not run as a program; an answer other than -EACCES means that the
    // permissions did not stop the start.
    ASSERT_NE(test::StartProgram(file), -EACCES);  // the system would start it
    std::vector<std::string> args{file};
    args.insert(args.end(), options.begin(), options.end());
    auto r = Run(args);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.out.find("\t infected with EICAR Test File\t"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("enamed.\n1/1\n"), std::string::npos) << r.out;  // "Renamed.", "Unable to cure, renamed."
    struct stat st {};
    // The name has no dot, so eicar-exec turns into eicar-exe_: the last character is replaced,
    // not an extension. lstat looks at the entry itself and would not follow a link.
    ASSERT_EQ(::lstat((dir / "eicar-exe_").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u) << std::oct << (st.st_mode & 07777);
    // Linux refuses even root a file with no execute bit at all, so this holds whoever runs the
    // test.
    EXPECT_EQ(test::StartProgram(dir / "eicar-exe_"), -EACCES);
    EXPECT_FALSE(platform::FileExists(file));
  }
}

TEST_F(Qvscan, FailedActionsLeaveTheFileAsItWas) {
  TempDir dir;
  std::string file = dir / "eicar.com";
  WriteFile(file, kEicar);
  // The target name of the rename is taken. A plain rename() would replace that file without
  // asking, so the test has to see the program refuse and leave the content.
  WriteFile(dir / "eicar.co_", "keep me");
  ::chmod(file.c_str(), 0444);
  auto r = Run({file, "/IFR"});
  EXPECT_EQ(r.out, "File\t" + file + "\t infected with EICAR Test File\tUnable to rename.\n1/1\n");
  // File mode 0444 does not stop unlink(), which depends on the folder's permissions, so this
  // refusal is the program's own regard for a read-only file.
  r = Run({file, "/IFD"});
  EXPECT_EQ(r.out, "File\t" + file + "\t infected with EICAR Test File\tUnable to delete.\n1/1\n");
  EXPECT_EQ(ReadFile(file), kEicar);
  EXPECT_EQ(ReadFile(dir / "eicar.co_"), "keep me");
}

// Twenty folders of 240-byte names: paths of nearly 5,000 bytes, beyond the
// system's path limit, are scanned like any other through their folders.
TEST_F(Qvscan, FilesDeeperThanThePathLimitAreScannedAndActedOn) {
  TempDir deep;
  // 20 names of 240 bytes with a slash each make 4,820 bytes beneath the temporary folder, more
  // than the 4,096 a path may have in one system call. The files there are therefore written and
  // looked up through the long-path helpers.
  const std::string bottom = test::MakeDeepFolders(deep.path(), std::string(240, 'd'), 20);
  ASSERT_GT(bottom.size(), 4096u);
  const std::string eicar = bottom + "/eicar.com";
  test::WriteLongPathFile(eicar, kEicar);
  test::WriteLongPathFile(bottom + "/clean.com", ReadFile(tree_ / "hello.com"));

  auto r = Run({deep.path()});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.out, "File\t" + eicar + "\t infected with EICAR Test File\t\n1/2\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(LogBody(), eicar + " infected with EICAR Test File\r\n" + Statistics(2, 2, 1, 0));

  // The scan's own action reaches the file there too.
  r = Run({deep.path(), "/IFD"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.out, "File\t" + eicar + "\t infected with EICAR Test File\tDeleted.\n1/2\n");
  EXPECT_FALSE(test::LongPathExists(eicar));
  EXPECT_TRUE(test::LongPathExists(bottom + "/clean.com"));
}

// A FIFO without a writer would block an ordinary open, and /dev/zero has no end to read to. The
// run can finish only if such entries are turned away before either can happen.
TEST_F(Qvscan, UserListWithOddLinesDoesNotHang) {
  TempDir dir;
  std::string eicar = dir / "eicar.com";
  WriteFile(eicar, kEicar);
  ::mkfifo((dir / "fifo").c_str(), 0644);
  std::string list = dir / "list.txt";
  // Nine lines: an empty one, eicar.com, a missing file, a folder, the FIFO, two devices, a name
  // of 5,000 bytes and hello.com. All nine count in the log's total of files to scan, but two are
  // checked, which gives "1/2" and Statistics(9, 2, 1, 0).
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

// Shows the other two exit statuses: 0 for a scan without findings, and 2 when there was nothing
// to scan or the list could not be opened.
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
  // A log of 1,048,576 bytes is still added to, so the new header starts at offset 1,048,576; one
  // byte more and the file is begun again, so the new header starts at 0.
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
  // The locality is not scanned, which is said and ends with status 2.
  auto r = Run({tree_.path(), "/TF-"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "File testing is switched off in the settings: no file was scanned.\n");
  EXPECT_FALSE(platform::FileExists(work_ / "qvscan.log"));

  r = Run({tree_ / "eicar.com", "/RP-"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(platform::FileExists(work_ / "qvscan.log"));
}

// Every kind of row, from a list so that the order is fixed: the whole log
// body (header aside) is compared byte for byte.
TEST_F(Qvscan, EveryKindOfRowFromAList) {
  TempDir dir;
  const std::string upx = dir / "packed.exe", win32 = dir / "cih.exe", sum = dir / "start.exe",
                    eicar = dir / "eicar.com", bat = tree_ / "backup.bat", zip = tree_ / "docs.zip",
                    clean = tree_ / "hello.com";
  WriteFile(upx, test::CraftedWin32(512, false, true));
  WriteFile(win32, test::CraftedWin32(512, true));
  WriteFile(sum, test::StartPageFile(false));
  WriteFile(eicar, kEicar);
  std::string list = dir / "list.txt";
  // Eight entries, of which gone.exe does not exist: it counts in the total of 8 but not among the
  // checked files.
  WriteFile(list, upx + "\n" + win32 + "\n" + sum + "\n" + eicar + "\n" + bat + "\n" + zip + "\n" +
                      clean + "\n" + dir / "gone.exe" + "\n");
  const std::string packed = " >>> packed by ";
  const std::string notChecked = " (not checked internally) - file is clean";
  const std::string suspicious = " file is suspicious to contain BAT virus";

  struct Case {
    std::vector<std::string> options;
    std::vector<std::pair<std::string, std::string>> rows;  // path, status
    int checked, infected, suspiciousCount;
  };
  // With the defaults 7 of 8 are checked. In the last case the archive drops out too, leaving 6,
  // and start.exe is still checked but no longer found, which takes the infected from 3 to 2.
  const Case cases[] = {
      {{},
       {{upx, packed + "UPX" + notChecked},
        {win32, " infected with Win95.CIH-Killer.1373"},
        {sum, " infected with Trojan Horse.Win32/StartPage.48128"},
        {eicar, " infected with EICAR Test File"},
        {bat, suspicious},
        {zip, packed + "PKZIP" + notChecked}},
       7, 3, 1},
      // Safe sensitivity drops the heuristic verdict but still counts the file.
      {{"/HS"},
       {{upx, packed + "UPX" + notChecked},
        {win32, " infected with Win95.CIH-Killer.1373"},
        {sum, " infected with Trojan Horse.Win32/StartPage.48128"},
        {eicar, " infected with EICAR Test File"},
        {zip, packed + "PKZIP" + notChecked}},
       7, 3, 0},
      // Without packed-file recognition there are no packed rows and the
      // archive is not counted.
      {{"/TP-", "/CA-"},
       {{win32, " infected with Win95.CIH-Killer.1373"},
        {eicar, " infected with EICAR Test File"},
        {bat, suspicious}},
       6, 2, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"/@l=" + list};
    args.insert(args.end(), c.options.begin(), c.options.end());
    auto r = Run(args);
    std::string out, body;
    for (const auto& [path, status] : c.rows) {
      out += "File\t" + path + "\t" + status + "\t\n";
      body += path + status + "\r\n";
    }
    const std::string what = c.options.empty() ? "defaults" : c.options.front();
    EXPECT_EQ(r.out, out + std::to_string(c.infected) + "/" + std::to_string(c.checked) + "\n") << what;
    EXPECT_EQ(LogBody(), body + Statistics(8, c.checked, c.infected, c.suspiciousCount)) << what;
    EXPECT_EQ(r.exitCode, 1);
    std::filesystem::remove(work_ / "qvscan.log");
  }
}

// A list entry is acted on only through links of root or of the user running
// the scan: the list names tree/d/victim.com, and d (or the entry itself)
// is a link into another folder. A link of anyone else is refused before the
// file is opened: the entry is named on the console and in the log, the
// file it led to stays, and the run ends incomplete.
TEST_F(Qvscan, ListEntriesFollowOnlyLinksOfRootOrTheRunningUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give links to other users";
  struct Case {
    const char* what;
    std::string entry;  // beneath tree/; the link is its first part
    bool toFile;        // the link leads to the file itself, not its folder
    uid_t linkOwner;
    bool asUser;        // run by uid 65534 instead of root
    bool followed;
  };
  // A link is followed when its owner is root or the uid that runs the scan. Uid 65534 may thus
  // use its own link but not that of uid 1234, and root does not follow one of 65534.
  const Case cases[] = {
      {"root runs, another user's folder link", "d/victim.com", false, 65534, false, false},
      {"root runs, another user's link to the file", "victim.com", true, 65534, false, false},
      {"root runs, root's folder link", "d/victim.com", false, 0, false, true},
      {"root runs, root's link to the file", "victim.com", true, 0, false, true},
      {"a user runs, the user's own link", "d/victim.com", false, 65534, true, true},
      {"a user runs, a third user's link", "d/victim.com", false, 1234, true, false},
  };
  for (const Case& c : cases) {
    TempDir base, work;
    const std::string tree = base / "tree", target = base / "target";
    std::filesystem::create_directories(tree);
    std::filesystem::create_directories(target);
    const std::string victim = target + "/victim.com";
    WriteFile(victim, kEicar);
    // The scanning user reaches everything; the tree is the other user's.
    ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(tree.c_str(), 65534, 65534), 0);
    if (c.asUser) {
      ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
      ASSERT_EQ(::chown(victim.c_str(), 65534, 65534), 0);
      ASSERT_EQ(::chown(work.path().c_str(), 65534, 65534), 0);
    }
    // The link is the entry's first part: "d" from "d/victim.com". For "victim.com" find returns
    // npos and substr takes the whole name.
    const std::string link = tree + "/" + c.entry.substr(0, c.entry.find('/'));
    ASSERT_EQ(::symlink((c.toFile ? victim : target).c_str(), link.c_str()), 0);
    // lchown changes the link itself; chown would follow it and give away the target instead.
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
    const std::string entry = tree + "/" + c.entry;
    const std::string list = base / "list.txt";
    WriteFile(list, entry + "\n");

    const std::vector<std::string> args{"/@l=" + list, "/IFD", "/TM-", "/CONSOLE"};
    test::ProcessResult r;
    if (c.asUser) {
      // setpriv sets the real and effective ids and drops root's supplementary groups before it
      // starts qvscan, so no group of root's remains to widen its access.
      std::vector<std::string> asUser{"--reuid=65534", "--regid=65534", "--clear-groups", test::BinDir() + "/qvscan"};
      asUser.insert(asUser.end(), args.begin(), args.end());
      r = RunProgram("/usr/bin/setpriv", asUser, work.path());
    } else {
      r = RunProgram(test::BinDir() + "/qvscan", args, work.path());
    }
    const std::string log = ReadFile(work / "qvscan.log");
    if (c.followed) {
      EXPECT_EQ(r.exitCode, 1) << c.what << "\n" << r.err;
      EXPECT_EQ(r.out, "File\t" + entry + "\t infected with EICAR Test File\tDeleted.\n1/1\n") << c.what;
      EXPECT_FALSE(std::filesystem::exists(victim)) << c.what;
    } else {
      const std::string refused = entry + ": reached through the symbolic link " + link + " of another user (uid " +
                                  std::to_string(c.linkOwner) + "), which is not followed";
      EXPECT_EQ(r.exitCode, 2) << c.what << "\n" << r.err;
      EXPECT_EQ(r.out, "0/0\n") << c.what;
      EXPECT_EQ(r.err, refused + "\n") << c.what;
      EXPECT_NE(log.find(refused + "\r\n"), std::string::npos) << c.what << "\n" << log;
      EXPECT_TRUE(std::filesystem::exists(victim)) << c.what;
      if (std::filesystem::exists(victim)) {
        EXPECT_EQ(ReadFile(victim), kEicar) << c.what;
      }
    }
  }
}

// Ctrl+C during the file loop stops at the next file and still writes the
// statistics (with the whole list's size) and the log.
TEST_F(Qvscan, InterruptInTheFileLoopStillWritesTheLog) {
  TempDir dir;
  std::string eicar = dir / "eicar.com";
  WriteFile(eicar, kEicar);
  // One infected file listed 200,000 times keeps the loop busy long after the signal arrives and
  // makes every checked entry an infected one.
  const int listed = 200000;
  std::string list;
  for (int i = 0; i < listed; ++i) list += eicar + "\n";
  WriteFile(dir / "list.txt", list);

  // RunProgram hands back its result after the program has ended, but here the test must read the
  // first row and send a signal while it runs. So the pipe and the process are set up by hand.
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, work_.path().c_str());
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string program = test::BinDir() + "/qvscan", listOption = "/@l=" + (dir / "list.txt");
  char* argv[] = {program.data(), listOption.data(), const_cast<char*>("/TM-"),
                  const_cast<char*>("/CONSOLE"), nullptr};
  pid_t pid;
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
  // The parent's write end is closed next: the read loop further down sees the end of the output
  // only once no process holds the pipe open for writing.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  // The first row is printed once the second file is reported: the loop runs.
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') {
  }
  ::kill(pid, SIGINT);
  // The pipe is read empty before waitpid; a program still writing to a full pipe would block, and
  // the wait would not return.
  std::string rest;
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) rest.append(buffer, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal, not by the stop";
  EXPECT_EQ(WEXITSTATUS(status), 1);

  // The status line "infected/checked" closes the output.
  std::string last = rest.substr(rest.rfind('\n', rest.size() - 2) + 1);
  int infected = std::stoi(last.substr(0, last.find('/')));
  int checked = std::stoi(last.substr(last.find('/') + 1));
  EXPECT_EQ(infected, checked);
  // The loop has reached the second file when the first row appears, so at least 2 are checked;
  // fewer than 200,000 shows that the stop took effect.
  EXPECT_GE(checked, 2);
  EXPECT_LT(checked, listed);
  std::string log = ReadFile(work_ / "qvscan.log");
  EXPECT_NE(log.find("Total amount of files to scan:   200000"), std::string::npos);
  std::string padded = std::to_string(checked);
  padded = std::string(8 - padded.size(), ' ') + padded;
  EXPECT_NE(log.find("Checked files                : " + padded), std::string::npos);
}

}  // namespace
}  // namespace qv
