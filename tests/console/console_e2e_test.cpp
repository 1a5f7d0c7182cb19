// The built programs on the console, run as a script or a cron job would:
// usage text, ignored arguments, the exit status of every kind of outcome,
// the messages of missing and unreadable things, quiet output, Ctrl+C, and
// a display that is named but cannot be reached.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

extern char** environ;

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunProgram;
using test::TempDir;
using test::WriteFile;

using test::kEicar;
constexpr const char* kVersion = QV_VERSION;

using test::BinPath;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Makes a folder (and the path to it) usable by an unprivileged user.
void OpenUp(const std::string& path, fs::perms perms) {
  fs::permissions(path, perms, fs::perm_options::replace);
}

// ---------------------------------------------------------------------------
// Usage, version and ignored arguments

TEST(ConsoleUsage, HelpAndVersionOfEveryProgram) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::vector<std::string> env;  // a display that cannot be reached changes nothing
  };
  TempDir work;
  fs::create_directory(work / "data");
  const std::string data = work / "data";
  const Case cases[] = {
      {"qvscan", {"--help"}, {}},
      {"qvscan", {"-h"}, {}},
      {"qvscan", {"/?"}, {}},
      {"qvscan", {data, "/TM-", "--help"}, {}},
      {"qvscan", {"--help"}, {"DISPLAY=:4711"}},
      {"qvcheck", {"--help"}, {}},
      {"qvcheck", {"-h", "/TC"}, {}},
      {"qvcheck", {data, "/CC", "/?"}, {}},
      {"update", {"--help"}, {}},
      {"update", {"-h"}, {"DISPLAY=:4711"}},
      {"update", {"/?"}, {}},
      {"update", {"/CONSOLE", "/?"}, {}},
  };
  for (const Case& c : cases) {
    std::string what = std::string(c.program) + " " + testing::PrintToString(c.args);
    auto r = RunProgram(BinPath(c.program), c.args, work.path(), c.env);
    EXPECT_EQ(r.exitCode, 0) << what;
    EXPECT_EQ(r.err, "") << what;
    EXPECT_TRUE(r.out.starts_with(std::string("Usage: ") + c.program + " ")) << what << r.out;
    EXPECT_TRUE(Contains(r.out, "Exit status")) << what;
    EXPECT_TRUE(Contains(r.out, "--version")) << what;
  }
  // Nothing ran: no log, no checksum file.
  EXPECT_EQ(test::ListFolder(work.path()), std::vector<std::string>{"data"});
  EXPECT_TRUE(test::ListFolder(data).empty());

  for (const char* program : {"qvscan", "qvcheck", "update"}) {
    auto r = RunProgram(BinPath(program), {"--version"}, work.path());
    EXPECT_EQ(r.exitCode, 0) << program;
    // The scanner adds the record counts of its definition tables.
    const std::string counts = std::string(program) == "qvscan"
                                   ? "Definition records (built-in + local): dosdef 3 + 0, batdef 0 + 0, "
                                     "scriptdef 0 + 0, staticdef 2 + 0, W32def 2 + 0\n"
                                   : "";
    EXPECT_EQ(r.out, std::string(program) + " (Quarvex) " + kVersion + "\n" + counts);
    EXPECT_EQ(r.err, "");
  }
}

// Every "/NAME" (or "/NAME=x" for an option with a value) that the usage
// text of `program` lists.
std::vector<std::string> UsageOptions(const char* program, const std::string& work) {
  std::string usage = RunProgram(BinPath(program), {"--help"}, work).out;
  std::vector<std::string> options;
  for (size_t at = usage.find(" /"); at != std::string::npos; at = usage.find(" /", at + 1)) {
    size_t end = usage.find_first_of(" \n=\"", at + 1);
    std::string option = usage.substr(at + 1, end - at - 1);
    if (usage[end] == '=') option += "=x";
    // A path the text names ("/tmp", "/etc/quarvex/") is no option.
    const bool path = option == "/tmp" || option.find('/', 1) != std::string::npos;
    if (option.size() > 1 && !path) options.push_back(option);
  }
  return options;
}

TEST(ConsoleUsage, OptionsNamedInTheUsageTextAreKnown) {
  // Every "/NAME" the usage text lists is taken as an option, not ignored.
  TempDir work;
  for (const char* program : {"qvscan", "qvcheck"}) {
    const std::vector<std::string> options = UsageOptions(program, work.path());
    ASSERT_GT(options.size(), 15u) << program;
    std::vector<std::string> args = {"/TM-", "/CONSOLE"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("/RP-");
    auto r = RunProgram(BinPath(program), args, work.path());
    for (const std::string& line : Lines(r.err))
      EXPECT_FALSE(line.starts_with("Ignored argument")) << program << ": " << line;
  }
}

TEST(ConsoleUsage, TheManualPageNamesEveryOptionOfTheUsageText) {
  TempDir work;
  for (const char* program : {"qvscan", "qvcheck"}) {
    std::string page = ReadFile(std::string(QV_SOURCE_DIR) + "/docs/man/" + program + ".1");
    for (size_t at = page.find("\\-"); at != std::string::npos; at = page.find("\\-", at))
      page.erase(at, 1);
    for (std::string option : UsageOptions(program, work.path())) {
      if (option.ends_with("=x")) option.pop_back();
      // The name, not the start of a longer one ("/TF" in "/TFX").
      bool named = false;
      for (size_t at = page.find(option); at != std::string::npos && !named; at = page.find(option, at + 1)) {
        const size_t end = at + option.size();
        named = end == page.size() || !std::isalnum(static_cast<unsigned char>(page[end]));
      }
      EXPECT_TRUE(named) << program << ".1 lacks " << option;
    }
  }
}

TEST(ConsoleUsage, ArgumentsNotUnderstoodAreNamedAndTheRunGoesOn) {
  TempDir work;
  fs::create_directory(work / "data");
  WriteFile(work / "data/hello.com", std::string("\xB4\x09\xBA\x08\x01\xCD\x21\xC3", 8) + "Hello$");
  const std::string data = work / "data";
  const std::vector<std::string> junk = {"bogus", "-v", "/NOPE", "", "/tmp"};
  const std::string named = "Ignored argument: bogus\nIgnored argument: -v\n"
                            "Ignored argument: /NOPE\nIgnored argument: /tmp\n";

  std::vector<std::string> args = {data, "/TM-", "/CONSOLE"};
  args.insert(args.end(), junk.begin(), junk.end());
  auto scan = RunProgram(BinPath("qvscan"), args, work.path());
  EXPECT_EQ(scan.err, named);
  EXPECT_EQ(scan.exitCode, 0);
  EXPECT_EQ(scan.out, "0/1\n");

  args = {data, "/CC", "/CONSOLE"};
  args.insert(args.end(), junk.begin(), junk.end());
  auto check = RunProgram(BinPath("qvcheck"), args, work.path());
  EXPECT_EQ(check.err, named);
  EXPECT_EQ(check.exitCode, 0);
  EXPECT_TRUE(fs::exists(work / "data/crc.dat"));
}

// ---------------------------------------------------------------------------
// The scanner's exit status

class ScannerStatus : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tree_ / "clean");
    fs::create_directories(tree_ / "infected");
    fs::create_directories(tree_ / "empty");
    WriteFile(tree_ / "clean/hello.com", std::string("\xB4\x09\xBA\x08\x01\xCD\x21\xC3", 8) + "Hello$");
    WriteFile(tree_ / "infected/eicar.com", kEicar);
    ASSERT_EQ(::mkfifo((tree_ / "pipe").c_str(), 0644), 0);
  }
  std::string List(const std::string& name, const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& e : entries) text += e + "\n";
    WriteFile(tree_ / name, text);
    return "/@l=" + (tree_ / name);
  }
  TempDir tree_;
};

TEST_F(ScannerStatus, EveryOutcome) {
  const std::string clean = tree_ / "clean/hello.com";
  const std::string eicar = tree_ / "infected/eicar.com";
  const std::string missing = tree_ / "gone.com";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool logIsAFolder;
    int status;
    std::vector<std::string> errLines;  // each must be a line of standard error
  };
  const Case cases[] = {
      {"nothing found", {tree_ / "clean"}, false, 0, {}},
      {"infected file", {tree_ / "infected"}, false, 1, {}},
      // Checked whole, it just holds no file: no error, as with the checker.
      {"empty folder", {tree_ / "empty"}, false, 0, {"No file(s) found in selected locality."}},
      {"locality that is no file or folder", {tree_ / "pipe"}, false, 2,
       {"No file(s) found in selected locality."}},
      {"missing locality", {tree_ / "nowhere"}, false, 2,
       {"No such file or folder: " + (tree_ / "nowhere"), "No file(s) found in selected locality."}},
      {"missing list file", {"/@l=" + (tree_ / "nolist.txt")}, false, 2, {"Unable to open user list file."}},
      {"list entry that is missing", {List("a.txt", {clean, missing})}, false, 2,
       {"No such file or folder: " + missing}},
      {"list entry that is a folder", {List("b.txt", {tree_ / "clean"})}, false, 2,
       {(tree_ / "clean") + ": Is a directory"}},
      {"list entry that cannot be opened", {List("c.txt", {tree_ / "pipe"})}, false, 2,
       {(tree_ / "pipe") + ": not a regular file"}},
      {"found and an error", {List("d.txt", {eicar, missing})}, false, 1,
       {"No such file or folder: " + missing}},
      {"log not written", {tree_ / "clean"}, true, 2, {}},
      {"found and log not written", {tree_ / "infected"}, true, 1, {}},
  };
  for (const Case& c : cases) {
    TempDir work;
    if (c.logIsAFolder) fs::create_directory(work / "qvscan.log");
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"/TM-", "/CONSOLE"});
    auto r = RunProgram(BinPath("qvscan"), args, work.path());
    EXPECT_EQ(r.exitCode, c.status) << c.what << "\n" << r.err;
    std::vector<std::string> lines = Lines(r.err);
    for (const std::string& line : c.errLines)
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << c.what << ": " << line << "\n" << r.err;
    if (c.logIsAFolder) {
      EXPECT_FALSE(r.err.empty()) << c.what;
    }
    if (c.errLines.empty() && !c.logIsAFolder) {
      EXPECT_EQ(r.err, "") << c.what;
    }
    // A scan that took place writes its log (none when there was nothing to scan).
    const bool scanned = c.status != 2 && std::string(c.what) != "empty folder";
    if (!c.logIsAFolder && scanned) {
      EXPECT_TRUE(fs::is_regular_file(work / "qvscan.log")) << c.what;
    }
  }
}

// Run as an unprivileged user where the tests run as root (as in CI), since
// a file without read permission does not keep root out.
std::vector<std::string> AsUnprivileged(const std::string& program, std::vector<std::string> args,
                                        bool& possible) {
  possible = true;
  if (::geteuid() != 0) {
    args.insert(args.begin(), program);
    return args;
  }
  possible = fs::exists("/usr/bin/setpriv");
  std::vector<std::string> all = {"--reuid=65534", "--regid=65534", "--clear-groups", program};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

test::ProcessResult RunUnprivileged(const std::string& program, const std::vector<std::string>& args,
                                    const std::string& work) {
  bool possible = false;
  std::vector<std::string> all = AsUnprivileged(program, args, possible);
  if (!possible) return {-1, "", "no setpriv"};
  std::string runner = ::geteuid() == 0 ? "/usr/bin/setpriv" : all.front();
  if (::geteuid() != 0) all.erase(all.begin());
  return RunProgram(runner, all, work);
}

TEST(UnreadableFile, ScannerAndCheckerSayItAndEndWithStatus2) {
  TempDir tree;
  OpenUp(tree.path(), fs::perms::all);
  fs::create_directory(tree / "data");
  OpenUp(tree / "data", fs::perms::all);
  const std::string secret = tree / "data/secret.exe";
  WriteFile(secret, std::string("MZ") + std::string(200, 'x'));
  WriteFile(tree / "data/open.exe", std::string("MZ") + std::string(100, 'y'));
  OpenUp(tree / "data/open.exe", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);

  // The checksums are recorded while the file can still be read.
  TempDir rootWork;
  auto created = RunProgram(BinPath("qvcheck"), {tree / "data", "/CC", "/CONSOLE"}, rootWork.path());
  ASSERT_EQ(created.exitCode, 0) << created.err;
  OpenUp(tree / "data/crc.dat", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  OpenUp(secret, fs::perms::none);

  auto scan = RunUnprivileged(BinPath("qvscan"), {tree / "data", "/TM-", "/CONSOLE"}, tree.path());
  if (scan.err == "no setpriv") GTEST_SKIP() << "cannot run as an unprivileged user here";
  EXPECT_EQ(scan.exitCode, 2) << scan.err;
  // The console names the reason; the log keeps its line.
  EXPECT_EQ(scan.err, secret + ": Permission denied\n");
  EXPECT_TRUE(scan.out.starts_with("0/")) << scan.out;
  EXPECT_TRUE(Contains(ReadFile(tree / "qvscan.log"), secret + " file could not be read\r\n"));

  auto test = RunUnprivileged(BinPath("qvcheck"), {tree / "data", "/TC", "/CONSOLE"}, tree.path());
  EXPECT_EQ(test.exitCode, 2) << test.err;
  EXPECT_EQ(test.err, secret + ": Permission denied\n");
  EXPECT_EQ(test.out, "0/1\n");

  // Recording anew leaves the file out of crc.dat, and says so.
  auto again = RunUnprivileged(BinPath("qvcheck"), {tree / "data", "/CC", "/CONSOLE", "/Q"}, tree.path());
  EXPECT_EQ(again.exitCode, 2) << again.err;
  EXPECT_EQ(again.err, secret + ": Permission denied\n");
  EXPECT_EQ(again.out, "0/0\n");
}

TEST(UnreadableFolder, EveryWalkSaysItWithTheReasonAndEndsWithStatus2) {
  // A folder the user may not list: nothing below it is checked, which the
  // log says in its line, the console with the reason, and the exit status
  // tells.
  TempDir tree;
  OpenUp(tree.path(), fs::perms::all);
  fs::create_directories(tree / "data/closed");
  OpenUp(tree / "data", fs::perms::all);
  WriteFile(tree / "data/open.exe", std::string("MZ") + std::string(100, 'y'));
  OpenUp(tree / "data/open.exe", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  WriteFile(tree / "data/closed/hidden.exe", "MZ hidden");
  OpenUp(tree / "data/closed", fs::perms::none);
  const std::string line = tree / "data/closed/ folder could not be read";
  const std::string shown = tree / "data/closed/: Permission denied";
  // A folder named in an input list is opened by the run itself, not by a
  // walk: the same lines.
  WriteFile(tree / "folders.txt", tree / "data/closed/" + std::string("\n"));
  OpenUp(tree / "folders.txt", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);

  struct Case {
    const char* program;
    std::vector<std::string> args;
    const char* log;
  };
  const Case cases[] = {
      {"qvscan", {tree / "data", "/TM-", "/CONSOLE"}, "qvscan.log"},
      {"qvcheck", {tree / "data", "/CC", "/CONSOLE"}, "qvcheck.log"},
      {"qvcheck", {tree / "data", "/TC", "/CONSOLE"}, "qvcheck.log"},
      {"qvcheck", {"/@i=" + (tree / "folders.txt"), "/CC", "/CONSOLE"}, "qvcheck.log"},
  };
  for (const Case& c : cases) {
    auto r = RunUnprivileged(BinPath(c.program), c.args, tree.path());
    if (r.err == "no setpriv") GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(r.exitCode, 2) << c.program << " " << c.args[1] << ": " << r.err;
    EXPECT_EQ(r.err, shown + "\n") << c.program << " " << c.args[1];
    EXPECT_TRUE(Contains(ReadFile(tree / c.log), line + "\r\n")) << c.program;
  }
}

TEST(UnreadableFile, UnderExecutableFilesOnlyAProgramThatCannotBeReadIsReported) {
  // Files without a program's extension that the user may not read: one
  // with an execute bit is a program left unchecked; one without is nothing
  // the run was asked to look at.
  TempDir tree;
  OpenUp(tree.path(), fs::perms::all);
  fs::create_directory(tree / "data");
  OpenUp(tree / "data", fs::perms::all);
  WriteFile(tree / "data/open.exe", "MZ open");
  OpenUp(tree / "data/open.exe", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  const std::string tool = tree / "data/secret-tool";
  WriteFile(tool, "#!/bin/sh\n");
  OpenUp(tool, fs::perms::owner_all);
  WriteFile(tree / "data/private-notes", "notes");
  OpenUp(tree / "data/private-notes", fs::perms::owner_read | fs::perms::owner_write);
  const std::vector<std::vector<std::string>> runs = {{"qvscan", "/EX", "/TM-"}, {"qvcheck", "/CC"}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run[0]);
    std::vector<std::string> args = {tree / "data"};
    args.insert(args.end(), run.begin() + 1, run.end());
    args.push_back("/CONSOLE");
    auto r = RunUnprivileged(BinPath(run[0]), args, tree.path());
    if (r.err == "no setpriv") GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.err, tool + ": Permission denied\n");
  }
}

TEST(CrcDatNotCreated, TheFolderIsReportedWithTheReasonAndTheRunGoesOn) {
  // Another user in a folder they may not write, and root where crc.dat is
  // read-only (no write bit keeps root out too).
  for (bool unprivileged : {false, true}) {
    SCOPED_TRACE(unprivileged ? "unprivileged user" : "root, read-only crc.dat");
    if (!unprivileged && ::geteuid() != 0) continue;
    TempDir tree;
    OpenUp(tree.path(), fs::perms::all);
    fs::create_directories(tree / "data/ro");
    OpenUp(tree / "data", fs::perms::all);
    WriteFile(tree / "data/a.exe", "MZ open");
    WriteFile(tree / "data/ro/b.exe", "MZ kept");
    const std::string folder = tree / "data/ro/";
    if (unprivileged) {
      OpenUp(tree / "data/ro", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    } else {
      ASSERT_EQ(RunProgram(BinPath("qvcheck"), {tree / "data", "/CC", "/CONSOLE"}, tree.path()).exitCode, 0);
      OpenUp(folder + "crc.dat", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    const std::string before = unprivileged ? "" : ReadFile(folder + "crc.dat");
    auto run = [&](std::vector<std::string> args) {
      args.insert(args.begin(), tree / "data");
      args.push_back("/CONSOLE");
      return unprivileged ? RunUnprivileged(BinPath("qvcheck"), args, tree.path())
                          : RunProgram(BinPath("qvcheck"), args, tree.path());
    };
    const std::string status = "file crc.dat could not be created (Permission denied)";
    for (bool quiet : {false, true}) {
      auto r = quiet ? run({"/CC", "/Q"}) : run({"/CC"});
      if (r.err == "no setpriv") GTEST_SKIP() << "cannot run as an unprivileged user here";
      EXPECT_EQ(r.exitCode, 2) << r.err;
      // The folder and the text stand apart on the console ("<folder>/file
      // crc.dat ..." would name a file "file"); the log joins them.
      EXPECT_EQ(r.err, folder + ": " + status + "\n");
      EXPECT_TRUE(Contains(r.out, "File\t" + folder + "\t" + status + "\t\n")) << r.out;
      // The folder after it was recorded all the same.
      EXPECT_TRUE(fs::exists(tree / "data/crc.dat"));
      if (!quiet) {
        EXPECT_TRUE(Contains(r.out, "File\t" + (tree / "data/") + "\tfile crc.dat created\t\n"));
      }
    }
    EXPECT_TRUE(Contains(ReadFile(tree / "qvcheck.log"), folder + status + "\r\n"));
    if (unprivileged) {
      EXPECT_FALSE(fs::exists(folder + "crc.dat"));
      // A test finds nothing recorded there, as ever: no error.
      auto tested = run({"/TC"});
      EXPECT_EQ(tested.exitCode, 0) << tested.err;
      EXPECT_EQ(tested.err, "");
      EXPECT_EQ(tested.out, "0/1\n");
    } else {
      EXPECT_EQ(ReadFile(folder + "crc.dat"), before);
    }
  }
}

// A crc.dat that cannot be written in full (the file size limit of the
// process, its signal ignored, as a full disk would) ends the run at once:
// the reason and the file on the error stream, status 2, the old crc.dat
// kept, no temporary file and no log left behind.
TEST(CrcDatNotWritten, TheRunEndsWithTheReasonAndTheOldFileStays) {
  TempDir tree;
  fs::create_directory(tree / "data");
  for (int i = 0; i < 8; ++i) WriteFile(tree / ("data/p" + std::to_string(i) + ".exe"), "MZ program");
  WriteFile(tree / "data/crc.dat", "previous");
  const std::string limited = "ulimit -f 1; trap '' XFSZ; exec \"$0\" \"$@\"";
  auto r = RunProgram("/bin/sh", {"-c", limited, BinPath("qvcheck"), tree / "data", "/CC", "/CONSOLE"},
                      tree.path());
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_EQ(r.err, std::string(std::strerror(EFBIG)) + ": " + (tree / "data/crc.dat") + "\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile(tree / "data/crc.dat"), "previous");
  std::vector<std::string> left = test::ListFolder(tree / "data");
  EXPECT_EQ(left.size(), 9u);
  EXPECT_FALSE(fs::exists(tree / "qvcheck.log"));
}

// Where /proc/self/exe cannot be read (here /proc is an empty folder in a
// mount namespace of the run's own), the program's folder cannot be told:
// each program says so and ends with status 2, and reads nothing from the
// current folder instead (a crc.ini planted there would start its scanner).
TEST(NoProgramFolder, EveryProgramRefusesToStart) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace";
  TempDir work;
  const std::string marker = work / "scanner-started";
  const std::string planted = "[Windows]\nAntiVirus=/bin/sh -c \"echo planted > " + marker + "\"\n";
  WriteFile(work / "crc.ini", planted);
  WriteFile(work / "quarvex.ini", planted);
  WriteFile(work / "update.ini", "[Windows]\r\nURL=http://127.0.0.1:1/qv/\r\n");
  fs::create_directory(work / "data");
  WriteFile(work / "data/prog.exe", "MZ program");
  const std::vector<std::vector<std::string>> runs = {
      {"qvscan", work / "data", "/TM-"},
      {"qvcheck", work / "data", "/CC"},
      {"qvcheck"},
      {"update"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run[0]);
    std::vector<std::string> args = {"--mount", "--propagation", "private", "/bin/sh", "-c",
                                     "mount -t tmpfs none /proc && exec \"$@\"", "sh", BinPath(run[0])};
    args.insert(args.end(), run.begin() + 1, run.end());
    args.push_back("/CONSOLE");
    auto r = RunProgram("/usr/bin/unshare", args, work.path());
    if (Contains(r.err, "unshare failed") || Contains(r.err, "mount:"))
      GTEST_SKIP() << "no mount namespace here: " << r.err;
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.err, "Cannot tell the program's own folder (/proc/self/exe: No such file or directory); "
                     "not starting.\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_FALSE(fs::exists(work / "data/crc.dat"));
  }
}

// A log or output list that another user made beforehand in a folder open to
// all (world-writable, sticky) is theirs: the run names it, writes nothing
// into it or in its place, and ends with status 2. A file of the running
// user, or of the folder's owner, is written as usual.
TEST(SharedFolder, AnotherUsersLogOrOutputListIsLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  constexpr uid_t kOther = 65534;
  TempDir tree, elsewhere;
  fs::create_directory(tree / "data");
  WriteFile(tree / "data/open.exe", std::string("MZ") + std::string(100, 'y'));
  const std::string shared = tree / "shared";
  fs::create_directory(shared);
  struct Case {
    const char* program;
    std::vector<std::string> args;
    bool runInShared;  // the log is written to the current folder
    const char* file;  // in the shared folder
    uid_t fileOwner;
    uid_t folderOwner;
    bool refused;
  };
  const std::string list = "/@o=" + shared + "/found.txt";
  const Case cases[] = {
      {"qvscan", {tree / "data", "/TM-"}, true, "qvscan.log", kOther, 0, true},
      {"qvcheck", {tree / "data", "/CC"}, true, "qvcheck.log", kOther, 0, true},
      {"qvcheck", {tree / "data", "/TC", list}, false, "found.txt", kOther, 0, true},
      {"qvscan", {tree / "data", "/TM-"}, true, "qvscan.log", 0, 0, false},
      {"qvscan", {tree / "data", "/TM-"}, true, "qvscan.log", kOther, kOther, false},
      {"qvcheck", {tree / "data", "/TC", list}, false, "found.txt", 0, 0, false},
      {"qvcheck", {tree / "data", "/TC", list}, false, "found.txt", kOther, kOther, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args[1] + ", " + c.file + " of " +
                 std::to_string(c.fileOwner) + " in a folder of " + std::to_string(c.folderOwner));
    const std::string file = shared + "/" + c.file;
    WriteFile(file, "theirs\n");
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(::chown(file.c_str(), c.fileOwner, c.fileOwner), 0);
    ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    std::vector<std::string> args = c.args;
    args.push_back("/CONSOLE");
    auto r = RunProgram(BinPath(c.program), args, c.runInShared ? shared : elsewhere.path());
    if (c.refused) {
      EXPECT_EQ(r.exitCode, 2) << r.err;
      EXPECT_TRUE(Contains(r.err, std::string(c.file) + ": belongs to another user in a folder open to all"))
          << r.err;
      EXPECT_EQ(ReadFile(file), "theirs\n");
    } else {
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_NE(ReadFile(file), "theirs\n");
    }
    fs::remove(file);
  }
}

// ---------------------------------------------------------------------------
// The checker's exit status

class CheckerStatus : public testing::Test {
 protected:
  void SetUp() override {
    // A program folder of its own: no crc.ini, no except.txt (a fresh install).
    fs::copy_file(BinPath("qvcheck"), program_ / "qvcheck");
    fs::create_directory(tree_ / "progs");
    WriteFile(tree_ / "progs/a.exe", "MZ first program");
    WriteFile(tree_ / "progs/b.com", "\xB4\x4C\xCD\x21 second");
  }
  test::ProcessResult Run(std::vector<std::string> args, const std::string& work) {
    args.push_back("/CONSOLE");
    return RunProgram(program_ / "qvcheck", args, work);
  }
  TempDir program_;
  TempDir tree_;
};

TEST_F(CheckerStatus, EveryOutcome) {
  const std::string progs = tree_ / "progs/";
  struct Case {
    const char* what;
    std::function<void()> change;  // done after the checksums were recorded
    std::vector<std::string> args;
    bool logIsAFolder;
    int status;
    std::vector<std::string> errLines;
  };
  const Case cases[] = {
      {"nothing changed", [] {}, {progs, "/TC"}, false, 0, {}},
      {"a changed file", [&] { WriteFile(progs + "a.exe", "MZ changed!"); }, {progs, "/TC"}, false, 1, {}},
      {"missing locality", [] {}, {tree_ / "nowhere", "/TC"}, false, 2,
       {"No such file or folder: " + (tree_ / "nowhere"), "No file(s) found in selected locality."}},
      {"missing input list", [] {}, {"/@i=" + (tree_ / "nolist.txt"), "/TC"}, false, 2,
       {"Unable to open user list file."}},
      {"a recorded file that cannot be opened",
       [&] {
         fs::remove(progs + "a.exe");
         ASSERT_EQ(::mkfifo((progs + "a.exe").c_str(), 0644), 0);
       },
       {progs, "/TC"}, false, 2, {progs + "a.exe: not a regular file"}},
      {"changed and one that cannot be opened",
       [&] {
         WriteFile(progs + "b.com", "changed");
         fs::remove(progs + "a.exe");
         ASSERT_EQ(::mkfifo((progs + "a.exe").c_str(), 0644), 0);
       },
       {progs, "/TC"}, false, 1, {progs + "a.exe: not a regular file"}},
      {"log not written", [] {}, {progs, "/TC"}, true, 2, {}},
      {"changed and log not written", [&] { WriteFile(progs + "a.exe", "MZ changed!"); }, {progs, "/TC"},
       true, 1, {}},
  };
  for (const Case& c : cases) {
    WriteFile(progs + "a.exe", "MZ first program");
    WriteFile(progs + "b.com", "\xB4\x4C\xCD\x21 second");
    TempDir work;
    auto created = Run({progs, "/CC"}, work.path());
    ASSERT_EQ(created.exitCode, 0) << created.err;
    // Neither the sound warning nor a missing except.txt is mentioned.
    ASSERT_EQ(created.err, "");
    c.change();
    if (c.logIsAFolder) {
      fs::remove(work / "qvcheck.log");
      fs::create_directory(work / "qvcheck.log");
    }
    auto r = Run(c.args, work.path());
    EXPECT_EQ(r.exitCode, c.status) << c.what << "\n" << r.err;
    std::vector<std::string> lines = Lines(r.err);
    for (const std::string& line : c.errLines)
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << c.what << ": " << line << "\n" << r.err;
    if (c.errLines.empty() && !c.logIsAFolder) {
      EXPECT_EQ(r.err, "") << c.what;
    }
    if (c.logIsAFolder) {
      EXPECT_FALSE(r.err.empty()) << c.what;
    }
    fs::remove(progs + "a.exe");
  }
}

TEST(NothingChecked, EachCaseSaysWhyAndEndsWithStatus2) {
  // Runs that check nothing, or leave part of what they were asked
  // untested, never look clean: a line names why and the status is 2.
  TempDir tree;
  fs::create_directory(tree / "progs");
  WriteFile(tree / "progs/a.exe", "MZ first program");
  // A folder whose second program's path does not fit a crc.dat record.
  const std::string deep = tree / ("long" + std::string(200, 'd'));
  fs::create_directory(deep);
  WriteFile(deep + "/a.exe", "MZ short");
  WriteFile(deep + "/" + std::string(60, 'f') + ".exe", "MZ long");
  TempDir setup;
  ASSERT_EQ(RunProgram(BinPath("qvcheck"), {deep, "/CC", "/CONSOLE"}, setup.path()).exitCode, 2);
  const std::string pseudo = fs::is_directory("/sys/kernel") ? "/sys/kernel" : "/proc/self";
  const std::string noJob = "no job (/CC, /TC or /DC)";
  const std::string noLocality = "no locality (a folder, * or +, or /@i=LIST)";
  struct Case {
    const char* what;
    const char* program;
    std::vector<std::string> args;
    std::string line;  // a line of standard error
  };
  const Case cases[] = {
      {"test where no crc.dat lies", "qvcheck", {tree / "progs", "/TC"},
       "No checksum file crc.dat could be read in selected locality: nothing was tested."},
      {"test of records whose names may be cut", "qvcheck", {deep, "/TC"},
       "Some recorded files were not tested: their paths are too long for crc.dat."},
      {"checker on a pseudo file system", "qvcheck", {"/proc", "/TC"},
       "Not checked, it lies on a pseudo file system: /proc"},
      {"checker below a pseudo file system's root", "qvcheck", {pseudo, "/TC"},
       "Not checked, it lies on a pseudo file system: " + pseudo},
      {"scanner on a pseudo file system", "qvscan", {"/proc", "/TM-"},
       "Not checked, it lies on a pseudo file system: /proc"},
      {"checker without job or locality", "qvcheck", {},
       "qvcheck: " + noJob + " and " + noLocality + ": nothing was checked."},
      {"checker without job", "qvcheck", {tree / "progs"}, "qvcheck: " + noJob + ": nothing was checked."},
      {"checker without locality", "qvcheck", {"/TC"}, "qvcheck: " + noLocality + ": nothing was checked."},
      {"scanner without locality or memory test", "qvscan", {"/TM-"},
       "qvscan: no locality (a file or folder, * or +, or /@l=LIST) and no memory test (/TM): nothing was "
       "checked."},
      {"scanner with file and memory test off", "qvscan", {tree / "progs", "/TF-", "/TM-"},
       "File testing is switched off in the settings: no file was scanned."},
  };
  for (const Case& c : cases) {
    TempDir work;
    std::vector<std::string> args = c.args;
    args.push_back("/CONSOLE");
    auto r = RunProgram(BinPath(c.program), args, work.path());
    EXPECT_EQ(r.exitCode, 2) << c.what << "\n" << r.err;
    std::vector<std::string> lines = Lines(r.err);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.what << "\n" << r.err;
    if (c.line.find("nothing was checked") != std::string::npos) {
      const std::string usage = std::string("Usage: ") + c.program + " [LOCALITY] [OPTION]... (" + c.program +
                                " --help lists every option)";
      EXPECT_NE(std::find(lines.begin(), lines.end(), usage), lines.end()) << c.what << "\n" << r.err;
    }
  }
  // The records left untested are named one by one, in the log too.
  TempDir work;
  auto tested = RunProgram(BinPath("qvcheck"), {deep, "/TC", "/CONSOLE"}, work.path());
  EXPECT_TRUE(Contains(tested.err, " path too long for crc.dat: the file is not tested\n")) << tested.err;
  EXPECT_TRUE(Contains(ReadFile(work / "qvcheck.log"), " path too long for crc.dat: the file is not tested\r\n"));
  EXPECT_EQ(tested.out, "0/1\n");
}

TEST_F(CheckerStatus, AProgramTooLargeToRecordIsLeftOutWithoutAnError) {
  // crc.dat holds 32-bit lengths: a program of 3 GiB (sparse here) is not
  // recorded, which is no read error and leaves the run complete.
  const std::string big = tree_ / "progs/big.exe";
  { std::ofstream(big).flush(); }
  fs::resize_file(big, 3ull << 30);
  TempDir work;
  for (const char* mode : {"/CC", "/TC"}) {
    auto r = Run({tree_ / "progs", mode}, work.path());
    EXPECT_EQ(r.exitCode, 0) << mode << "\n" << r.err;
    EXPECT_EQ(r.err, "") << mode;
  }
  EXPECT_EQ(fs::file_size(tree_ / "progs/crc.dat"), 2u * 272u);
}

TEST_F(CheckerStatus, ExceptionListThatExistsButCannotBeReadIsStillReported) {
  TempDir work;
  fs::create_directory(program_ / "except.txt");  // there, but not a readable file
  auto r = Run({tree_ / "progs/", "/CC"}, work.path());
  EXPECT_EQ(r.err, "Unable to open exception list.\n" + program_ / "except.txt" + ": Is a directory\n");
  EXPECT_EQ(r.exitCode, 0);
}

// ---------------------------------------------------------------------------
// Quiet output

TEST(ConsoleQuiet, OnlyFindingsReachStandardOutputTheLogKeepsEverything) {
  TempDir work;
  const std::string samples = std::string(QV_SOURCE_DIR) + "/samples";
  auto loud = RunProgram(BinPath("qvscan"), {samples, "/TM-", "/CONSOLE"}, work.path());
  auto quiet = RunProgram(BinPath("qvscan"), {samples, "/TM-", "/CONSOLE", "/Q"}, work.path());
  EXPECT_EQ(loud.exitCode, 1);
  EXPECT_EQ(quiet.exitCode, 1);
  std::vector<std::string> loudRows = Lines(loud.out), quietRows = Lines(quiet.out);
  ASSERT_EQ(loudRows.size(), 4u) << loud.out;
  ASSERT_EQ(quietRows.size(), 3u) << quiet.out;
  EXPECT_EQ(quietRows.back(), "1/4");
  for (const std::string& row : quietRows) EXPECT_FALSE(Contains(row, "docs.zip")) << row;
  EXPECT_TRUE(Contains(loud.out, "docs.zip"));
  std::string log = ReadFile(work / "qvscan.log");
  size_t second = log.rfind("docs.zip >>> packed by PKZIP");
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(log.find("docs.zip >>> packed by PKZIP"), second) << "each run logs the packed file";

  // The checker: rows for created checksum files are left out, a changed file is not.
  TempDir tree;
  fs::create_directories(tree / "a/b");
  WriteFile(tree / "a/x.exe", "MZ one");
  WriteFile(tree / "a/b/y.exe", "MZ two");
  auto created = RunProgram(BinPath("qvcheck"), {tree.path(), "/CC", "/Q", "/CONSOLE"}, work.path());
  EXPECT_EQ(created.exitCode, 0);
  EXPECT_EQ(created.out, "0/0\n");
  EXPECT_TRUE(Contains(ReadFile(work / "qvcheck.log"), (tree / "a/b/") + "file crc.dat created"));
  WriteFile(tree / "a/x.exe", "MZ one, changed");
  auto tested = RunProgram(BinPath("qvcheck"), {tree.path(), "/TC", "/Q", "/CONSOLE"}, work.path());
  EXPECT_EQ(tested.exitCode, 1);
  EXPECT_EQ(Lines(tested.out).size(), 2u) << tested.out;
  EXPECT_TRUE(Contains(tested.out, tree / "a/x.exe")) << tested.out;
  auto deleted = RunProgram(BinPath("qvcheck"), {tree.path(), "/DC", "/Q", "/CONSOLE"}, work.path());
  EXPECT_EQ(deleted.out, "0/0\n");
  EXPECT_FALSE(fs::exists(tree / "a/crc.dat"));
}

// ---------------------------------------------------------------------------
// Ctrl+C

// A program whose standard output and standard error share one pipe, read
// line by line, so the order of the two streams is kept.
class LiveProgram {
 public:
  LiveProgram(const std::string& program, const std::vector<std::string>& args, const std::string& work) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // A fresh signal mask and dispositions: SIGINT must reach the program.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    int rc = ::posix_spawn(&pid_, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[1]);
    if (rc != 0) throw std::runtime_error("spawn");
    fd_ = fds[0];
  }
  ~LiveProgram() {
    if (fd_ >= 0) ::close(fd_);
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Reads until a line starting with `prefix` has arrived (or 60 s pass).
  bool WaitForLine(const std::string& prefix) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      for (const std::string& line : Lines(text_.substr(0, text_.rfind('\n') + 1)))
        if (line.starts_with(prefix)) return true;
      if (!ReadSome(1000)) return false;
    }
    return false;
  }
  void Signal(int signal) { ::kill(pid_, signal); }
  // Reads the rest and waits for the end; the wait status.
  int Finish() {
    while (ReadSome(60000)) {
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    waited_ = true;
    return status;
  }
  const std::string& Text() const { return text_; }

 private:
  bool ReadSome(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1) return false;
    char buffer[65536];
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) return false;
    text_.append(buffer, static_cast<size_t>(n));
    return true;
  }
  pid_t pid_ = -1;
  int fd_ = -1;
  bool waited_ = false;
  std::string text_;
};

// Ctrl+C and SIGTERM (what a service manager sends) stop a run alike; each
// says so in its own words.
struct StopSignal {
  int number;
  const char* announced;
};
const StopSignal kStopSignals[] = {
    {SIGINT, "Stopping... press Ctrl+C again to quit at once"},
    {SIGTERM, "Stopping on a terminate signal... a second one ends the program at once"},
};

// Folders of one program each, for a checker run that takes a while.
void MakeProgramFolders(const TempDir& tree, int folders) {
  for (int i = 0; i < folders; ++i) {
    fs::create_directory(tree / ("d" + std::to_string(i)));
    WriteFile(tree / ("d" + std::to_string(i) + "/p.exe"), "MZ program");
  }
}

// Temporary files of crc.dat left anywhere in `tree`.
std::vector<std::string> PartFilesIn(const TempDir& tree) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(tree.path()))
    if (entry.path().filename().string().find(".part-") != std::string::npos) found.push_back(entry.path());
  return found;
}

TEST(CtrlC, StoppedCheckerRunEndsWithStatus2AndSaysSo) {
  for (const StopSignal& stop : kStopSignals) {
    SCOPED_TRACE(strsignal(stop.number));
    TempDir tree;
    TempDir work;
    constexpr int kFolders = 500;
    MakeProgramFolders(tree, kFolders);
    LiveProgram p(BinPath("qvcheck"), {tree.path(), "/CC", "/CONSOLE"}, work.path());
    // The first "created" row shows that the folder loop runs.
    ASSERT_TRUE(p.WaitForLine("File\t")) << p.Text();
    p.Signal(stop.number);
    int status = p.Finish();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal, not by the stop";
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::vector<std::string> lines = Lines(p.Text());
    ASSERT_GE(lines.size(), 3u);
    // The stop is announced, then the run says it stopped, then the label.
    EXPECT_EQ(lines[lines.size() - 2], "Stopped.");
    EXPECT_EQ(lines.back(), "0/0");
    EXPECT_NE(std::find(lines.begin(), lines.end(), stop.announced), lines.end()) << p.Text();
    int created = 0;
    for (const std::string& line : lines) created += line.starts_with("File\t") ? 1 : 0;
    EXPECT_LT(created, kFolders);
    EXPECT_TRUE(Contains(ReadFile(work / "qvcheck.log"), "CRC files created")) << "the log is written";
    EXPECT_EQ(PartFilesIn(tree), std::vector<std::string>{});
  }
}

// SIGTERM at any moment of a checksum run: the run stops, the log is
// written, status 2, and no temporary file of a crc.dat is left behind.
TEST(Terminate, ACheckerRunStoppedAtAnyMomentLeavesNoPartFile) {
  TempDir tree;
  constexpr int kFolders = 1500;
  MakeProgramFolders(tree, kFolders);
  int stopped = 0;
  for (int delayMs : {0, 1, 2, 4, 8, 16, 32, 64}) {
    SCOPED_TRACE(delayMs);
    TempDir work;
    LiveProgram p(BinPath("qvcheck"), {tree.path(), "/CC", "/CONSOLE"}, work.path());
    ASSERT_TRUE(p.WaitForLine("File\t")) << p.Text();
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    p.Signal(SIGTERM);
    const int status = p.Finish();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal, not by the stop";
    const std::vector<std::string> lines = Lines(p.Text());
    ASSERT_GE(lines.size(), 2u) << p.Text();
    // A signal that came after the last folder finds the run over: it ends
    // as it would have, with everything written.
    if (std::find(lines.begin(), lines.end(), "Stopped.") != lines.end()) {
      ++stopped;
      EXPECT_EQ(WEXITSTATUS(status), 2) << p.Text();
      EXPECT_EQ(lines.end()[-2], "Stopped.") << p.Text();
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 0) << p.Text();
    }
    EXPECT_EQ(PartFilesIn(tree), std::vector<std::string>{});
    EXPECT_TRUE(Contains(ReadFile(work / "qvcheck.log"), "CRC files created")) << "the log is written";
  }
  EXPECT_GE(stopped, 4) << "most signals must land while the run goes on";
}

TEST(CtrlC, StoppedScanSaysStoppedBeforeItsStatusLine) {
  TempDir tree;
  WriteFile(tree / "hello.com", std::string("\xB4\x09\xBA\x08\x01\xCD\x21\xC3", 8) + "Hello$");
  // A missing first entry makes a line on standard error once the file loop runs.
  std::string list = (tree / "missing.com") + "\n";
  constexpr int kEntries = 200000;
  for (int i = 0; i < kEntries; ++i) list += (tree / "hello.com") + "\n";
  WriteFile(tree / "list.txt", list);
  for (const StopSignal& stop : kStopSignals) {
    SCOPED_TRACE(strsignal(stop.number));
    TempDir work;
    LiveProgram p(BinPath("qvscan"), {"/@l=" + (tree / "list.txt"), "/TM-", "/CONSOLE"}, work.path());
    ASSERT_TRUE(p.WaitForLine("No such file or folder: ")) << p.Text();
    p.Signal(stop.number);
    int status = p.Finish();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal, not by the stop";
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::vector<std::string> lines = Lines(p.Text());
    ASSERT_GE(lines.size(), 3u) << p.Text();
    EXPECT_EQ(lines[lines.size() - 3], stop.announced);
    EXPECT_EQ(lines[lines.size() - 2], "Stopped.");
    std::string last = lines.back();
    ASSERT_TRUE(last.starts_with("0/")) << last;
    EXPECT_LT(std::stoi(last.substr(2)), kEntries);
    EXPECT_TRUE(Contains(ReadFile(work / "qvscan.log"), "Total amount of files to scan:   200001"));
  }
}

// ---------------------------------------------------------------------------
// A display that is named but cannot be reached

TEST(UnreachableDisplay, ScannerRunsOnTheConsoleInsteadOfAborting) {
  TempDir work;
  fs::create_directory(work / "data");
  WriteFile(work / "data/eicar.com", kEicar);
  const std::string message = "Cannot open the display; running on the console.";
  const std::string silentX = ":" + std::to_string(5000 + ::getpid() % 900);
  TempDir runtime;
  const std::vector<std::string> envs[] = {
      {"DISPLAY=" + silentX},
      {"WAYLAND_DISPLAY=wayland-none", "XDG_RUNTIME_DIR=" + runtime.path()},
  };
  for (const auto& env : envs) {
    auto r = RunProgram(BinPath("qvscan"), {work / "data", "/TM-"}, work.path(), env,
                        {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"});
    EXPECT_EQ(r.exitCode, 1) << env[0] << "\n" << r.err;
    EXPECT_EQ(r.err, message + "\n") << env[0];
    EXPECT_TRUE(Contains(r.out, "eicar.com\t infected with EICAR Test File")) << env[0] << "\n" << r.out;
  }
}

TEST(UnreachableDisplay, CheckerRunsOnTheConsoleInsteadOfAborting) {
  TempDir work;
  fs::create_directory(work / "data");
  WriteFile(work / "data/prog.exe", "MZ program");
  const std::string silentX = ":" + std::to_string(5000 + ::getpid() % 900);
  auto r = RunProgram(BinPath("qvcheck"), {work / "data", "/CC"}, work.path(), {"DISPLAY=" + silentX},
                      {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.err.starts_with("Cannot open the display; running on the console.\n")) << r.err;
  EXPECT_TRUE(Contains(r.out, "file crc.dat created")) << r.out;
  EXPECT_TRUE(fs::exists(work / "data/crc.dat"));
}

TEST(UnreachableDisplay, UpdaterRunsOnTheConsoleInsteadOfAborting) {
  TempDir program;
  TempDir runtime;
  TempDir work;
  fs::copy_file(BinPath("update"), program / "update");
  // Nothing listens on port 1, so the run fails fast and ends with status 2.
  WriteFile(program / "update.ini", "[Windows]\r\nURL=http://127.0.0.1:1/qv/\r\n");
  const std::string message = "Cannot open the display; running on the console.";
  const std::string silentX = ":" + std::to_string(5000 + ::getpid() % 900);
  struct Case {
    const char* what;
    std::vector<std::string> env;
    std::vector<std::string> args;
    bool says;
  };
  const Case cases[] = {
      {"X display nobody serves", {"DISPLAY=" + silentX}, {}, true},
      {"Wayland socket that is not there",
       {"WAYLAND_DISPLAY=wayland-none", "XDG_RUNTIME_DIR=" + runtime.path()}, {}, true},
      {"/CONSOLE given", {"DISPLAY=" + silentX}, {"/CONSOLE"}, false},
      {"no display named", {}, {}, false},
  };
  for (const Case& c : cases) {
    auto r = RunProgram(program / "update", c.args, work.path(), c.env,
                        {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"});
    EXPECT_EQ(r.exitCode, 2) << c.what << "\n" << r.err;
    EXPECT_EQ(r.err.starts_with(message + "\n"), c.says) << c.what << "\n" << r.err;
  }
}

}  // namespace
}  // namespace qv
