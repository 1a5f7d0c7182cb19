// Files whose names hold control characters: every row, progress line and
// log line stays one line, and the checker's output list gets no split entry.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "shared/console_run_ui.h"
#include "shared/escape.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

using test::kEicar;

const char* const kHostileNames[] = {
    "a\nFile\tFORGED\t infected with NOTHING\t.com",
    "esc\x1b[2K\x1b[1Aup.com",
    "cr\r\nlf.com",
    "back\\slash.com",
    "bell\x07 del\x7f.com",
    // C1 controls (the control-sequence start and the next-line character)
    // encoded and as raw bytes, bytes that are no UTF-8, the line and
    // paragraph separators, a right-to-left override and an isolate.
    "csi\xc2\x9b" "2J nel\xc2\x85.com",
    "raw\x9b" "31m.com",
    "bad\xff\xfe\xc3.com",
    "sep\xe2\x80\xa8" "line\xe2\x80\xa9.com",
    "report\xe2\x80\xae" "moc.exe\xe2\x81\xa6" "x\xe2\x81\xa9.com",
    // Other scripts stay as they are.
    "caf\xc3\xa9 \xce\xb1 \xe6\x96\x87.com",
};

// Bytes that must never reach a terminal or a log from a name.
const char* const kNeverShown[] = {"\x1b", "\x9b", "\x85", "\xff", "\xfe", "\xe2\x80\xa8",
                                   "\xe2\x80\xa9", "\xe2\x80\xae", "\xe2\x81\xa6", "\xe2\x81\xa9"};

void ExpectNothingHidden(const std::string& text, const std::string& what) {
  for (const char* bytes : kNeverShown)
    EXPECT_EQ(text.find(bytes), std::string::npos) << what << " holds " << Escaped(bytes);
  // A valid name in another script is shown as it is.
  EXPECT_NE(text.find("caf\xc3\xa9 \xce\xb1 \xe6\x96\x87.com"), std::string::npos) << what;
}

std::vector<std::string> Split(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find(end, start)) != std::string::npos; start = at + end.size())
    lines.push_back(text.substr(start, at - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Every "\n" of a log is part of a "\r\n", and no "\r" stands alone.
void ExpectOnlyCrLfLineEnds(const std::string& log) {
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i] == '\r') {
      ASSERT_TRUE(i + 1 < log.size() && log[i + 1] == '\n') << "lone CR at " << i;
    } else if (log[i] == '\n') {
      ASSERT_TRUE(i > 0 && log[i - 1] == '\r') << "lone LF at " << i;
    }
  }
}

TEST(HostileNames, ScannerRowsAndLogKeepOneLinePerObject) {
  TempDir tree, work;
  for (const char* name : kHostileNames) WriteFile(tree / name, kEicar);
  auto r = test::RunProgram(test::BinDir() + "/qvscan", {tree.path(), "/TM-", "/CONSOLE"},
                            work.path());
  EXPECT_EQ(r.exitCode, 1) << r.err;

  std::vector<std::string> lines = Split(r.out, "\n");
  const size_t count = std::size(kHostileNames);
  ASSERT_EQ(lines.size(), count + 1) << r.out;
  EXPECT_EQ(lines.back(), std::to_string(count) + "/" + std::to_string(count));
  lines.pop_back();
  std::vector<std::string> expected;
  for (const char* name : kHostileNames)
    expected.push_back("File\t" + Escaped(tree / name) + "\t infected with EICAR Test File\t");
  std::sort(lines.begin(), lines.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);
  ExpectNothingHidden(r.out, "the rows");
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);

  std::string log = ReadFile(work / "qvscan.log");
  ExpectOnlyCrLfLineEnds(log);
  ExpectNothingHidden(log, "the log");
  std::vector<std::string> logLines = Split(log, "\r\n");
  for (const char* name : kHostileNames) {
    std::string line = Escaped(tree / name) + " infected with EICAR Test File";
    EXPECT_EQ(std::count(logLines.begin(), logLines.end(), line), 1) << line;
  }
  // Four header lines, one per object, the statistics block.
  EXPECT_EQ(logLines.size(), 4 + count + 5);
}

TEST(HostileNames, CheckerLeavesAPathWithALineBreakOutOfTheOutputList) {
  TempDir program, tree, work;
  std::filesystem::copy_file(test::BinDir() + "/qvcheck", program / "qvcheck");
  WriteFile(program / "except.txt", "");
  const std::string broken = tree / "x\ny.exe";
  const std::string tabbed = tree / "tab\tname.exe";
  const std::string plain = tree / "ok.exe";
  for (const std::string& path : {broken, tabbed, plain}) WriteFile(path, "original");
  auto run = [&](std::vector<std::string> args) {
    args.push_back("/CONSOLE");
    return test::RunProgram(program / "qvcheck", args, work.path());
  };
  auto created = run({tree.path(), "/CC"});
  ASSERT_EQ(created.exitCode, 0) << created.err;
  for (const std::string& path : {broken, tabbed, plain}) WriteFile(path, "changed!");

  auto tested = run({tree.path(), "/TC", "/@o=found.txt"});
  EXPECT_EQ(tested.exitCode, 1) << tested.err;
  // A tab is no line break: that path is an entry as it is.
  std::vector<std::string> entries = Split(ReadFile(work / "found.txt"), "\r\n");
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{plain, tabbed}));
  const std::string notice = "Left out of the output list, as its path holds a line break: ";
  EXPECT_NE(tested.err.find(notice + Escaped(broken) + "\n"), std::string::npos) << tested.err;

  std::vector<std::string> rows = Split(tested.out, "\n");
  ASSERT_EQ(rows.size(), 4u) << tested.out;
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(std::count(rows[i].begin(), rows[i].end(), '\t'), 3) << rows[i];
  EXPECT_NE(std::find(rows.begin(), rows.end(),
                      "File\t" + Escaped(broken) + "\tfile was changed, this may signalize virus activity on your computer\t"),
            rows.end())
      << tested.out;

  std::string log = ReadFile(work / "qvcheck.log");
  ExpectOnlyCrLfLineEnds(log);
  std::vector<std::string> logLines = Split(log, "\r\n");
  EXPECT_NE(std::find(logLines.begin(), logLines.end(), notice + Escaped(broken)), logLines.end())
      << log;
}

TEST(HostileNames, CheckerRowsAndLogShowNothingHidden) {
  TempDir program, tree, work;
  std::filesystem::copy_file(test::BinDir() + "/qvcheck", program / "qvcheck");
  WriteFile(program / "except.txt", "");
  for (const char* name : kHostileNames) WriteFile(tree / name, "original");
  auto run = [&](const char* mode) {
    return test::RunProgram(program / "qvcheck", {tree.path(), mode, "/CONSOLE"}, work.path());
  };
  auto created = run("/CC");
  ASSERT_EQ(created.exitCode, 0) << created.err;
  for (const char* name : kHostileNames) WriteFile(tree / name, "changed!");
  auto tested = run("/TC");
  EXPECT_EQ(tested.exitCode, 1) << tested.err;
  std::vector<std::string> rows = Split(tested.out, "\n");
  ASSERT_EQ(rows.size(), std::size(kHostileNames) + 1) << tested.out;
  for (const char* name : kHostileNames)
    EXPECT_NE(std::find(rows.begin(), rows.end(),
                        "File\t" + Escaped(tree / name) +
                            "\tfile was changed, this may signalize virus activity on your computer\t"),
              rows.end())
        << Escaped(name);
  ExpectNothingHidden(tested.out, "the rows");
  EXPECT_EQ(tested.err.find('\x1b'), std::string::npos);
  const std::string log = ReadFile(work / "qvcheck.log");
  ExpectOnlyCrLfLineEnds(log);
  ExpectNothingHidden(log, "the log");
}

// A file that could not be checked is named on standard error in the same
// escaped form, as in the log.
TEST(HostileNames, ProblemsNamingAFileAreEscaped) {
  TempDir tree, work;
  // A list holds one name a line: the names with line breaks are left out.
  std::vector<std::string> names;
  for (const std::string name : kHostileNames)
    if (name.find_first_of("\r\n") == std::string::npos) names.push_back(name);
  std::string list;
  for (const std::string& name : names) list += tree / name + "\r\n";
  WriteFile(work / "list.txt", list);
  auto r = test::RunProgram(test::BinDir() + "/qvscan", {"/TM-", "/@l=" + (work / "list.txt"), "/CONSOLE"},
                            work.path());
  EXPECT_EQ(r.exitCode, 2) << r.err;
  for (const std::string& name : names)
    EXPECT_NE(r.err.find("No such file or folder: " + Escaped(tree / name) + "\n"), std::string::npos)
        << Escaped(name) << "\n" << r.err;
  ExpectNothingHidden(r.err, "standard error");
  for (const char* control : {"\t", "\r", "\x07", "\x7f"})
    EXPECT_EQ(r.err.find(control), std::string::npos) << Escaped(control);
}

// What the progress line shows on a terminal for `status`; empty (with
// `skipped` set) where no pseudo-terminal can be had.
std::string ShownOnATerminal(const std::string& status, bool& skipped) {
  skipped = false;
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    skipped = true;
    return "";
  }
  int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  EXPECT_GE(slave, 0);
  std::FILE* err = ::fdopen(slave, "w");
  std::FILE* out = std::tmpfile();
  {
    ConsoleRunUi ui(out, err);
    ui.SetStatus(status);
  }
  std::fclose(err);
  std::fclose(out);
  std::string shown;
  char buffer[512];
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
  ::close(master);
  return shown;
}

// The progress line on a terminal: a name cannot move the cursor or erase
// what is shown.
TEST(HostileNames, ProgressLineOnATerminalIsEscaped) {
  bool skipped = false;
  std::string shown = ShownOnATerminal("/tmp/x\x1b[1A\x1b[2Kforged\n\rname", skipped);
  if (skipped) GTEST_SKIP() << "no pseudo-terminal here";
  EXPECT_NE(shown.find("\r\x1b[K/tmp/x\\x1B[1A\\x1B[2Kforged\\n\\rname"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("\x1b[1A"), std::string::npos);
}

// A long path is shortened in the middle between characters: a cut never
// leaves part of a character, which a terminal would take for a byte of its own.
TEST(HostileNames, ProgressLineIsShortenedBetweenCharacters) {
  for (const std::string& letter : {std::string("\xc3\xa9"), std::string("\xe6\x96\x87"),
                                    std::string("\xf0\x9f\x98\x80")}) {
    for (size_t shift = 0; shift < 4; ++shift) {
      std::string status = "/" + std::string(shift, 'a');
      while (status.size() < 400) status += letter;
      bool skipped = false;
      const std::string shown = ShownOnATerminal(status, skipped);
      if (skipped) GTEST_SKIP() << "no pseudo-terminal here";
      ASSERT_NE(shown.find("..."), std::string::npos) << shown;
      // Everything shown is whole characters: the text around the cut
      // holds the letter only whole.
      std::string text = shown.substr(shown.find("\x1b[K") + 3);
      text = text.substr(0, text.find('\r'));
      std::string head = text.substr(0, text.find("...")), tail = text.substr(text.find("...") + 3);
      head.erase(0, 1 + shift);
      EXPECT_EQ(head.size() % letter.size(), 0u) << Escaped(head);
      EXPECT_EQ(tail.size() % letter.size(), 0u) << Escaped(tail);
      EXPECT_EQ(Escaped(head + tail), head + tail);
    }
  }
}

}  // namespace
}  // namespace qv
