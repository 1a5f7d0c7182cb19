// Local definition files through the real qvscan: a portable copy in a
// temporary program folder reads "definitions/" beside it. Every record the
// tests load is made here, from random bytes, never taken from real malware.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>

#include "tests/support/crafted_win32.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// Runs a private copy of qvscan over samples and definition records made on the spot, and checks
// its rows, exit status, messages and record counts. Random bytes usually go into a file under
// data_, and the same bytes go into a table file in the definitions folder, as hex, as text or
// through --make-definition. The program is started afresh for each scan or --version call, so it
// sees the folder as it is then. Tests with several cases empty that folder first, because
// AddDefinitions appends. A find gives exit status 1 even when a definition problem was reported;
// without a find such a problem gives 2.
std::string RandomBytes(std::mt19937& random, size_t n, int low = 0, int high = 255) {
  std::uniform_int_distribution<int> byte(low, high);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(byte(random));
  return s;
}

// The separator goes before each pair but the first, which is recognised by the still empty
// result: the bytes 0A FF give "0A FF" with a space and "0AFF" with an empty separator. Taking the
// bytes as unsigned keeps FF from being widened to a negative number and printed as more than two
// digits.
std::string Hex(const std::string& bytes, const char* separator) {
  std::string out;
  for (unsigned char c : bytes) {
    char b[4];
    std::snprintf(b, sizeof b, "%02X", c);
    if (!out.empty()) out += separator;
    out += b;
  }
  return out;
}

class LocalDefinitions : public testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(test::BinDir() + "/qvscan", program_ / "qvscan");
    fs::create_directories(Definitions());
    fs::create_directories(data_);
  }

  std::string Definitions() const { return program_ / "definitions"; }
  // Appends by reading the old text and writing the whole file again; a file that does not exist
  // yet counts as empty. The text must end its own lines, or the next call continues the last
  // record.
  void AddDefinitions(const std::string& file, const std::string& text) {
    std::string path = Definitions() + "/" + file;
    WriteFile(path, (fs::exists(path) ? ReadFile(path) : std::string()) + text);
  }

  test::ProcessResult Qvscan(std::vector<std::string> args) {
    // The program runs with work_ as its folder, which is where the tests look for qvscan.log
    // afterwards.
    return test::RunProgram(program_ / "qvscan", args, work_.path());
  }
  test::ProcessResult Scan() { return Qvscan({data_, "/TM-", "/CONSOLE", "/CA", "/SA"}); }

  // A whole-file record made by the program itself.
  std::string MakeDefinition(const std::string& file, const std::string& name) {
    test::ProcessResult r = Qvscan({"--make-definition", file, name, "made by the test from random bytes"});
    // An ASSERT cannot be used here, because it returns without a value and this method returns a
    // string. The output is a finished record line, line end included, which callers store
    // unchanged.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }

  // The last column, the action, is empty, hence the tab right before the line end.
  std::string Row(const std::string& file, const std::string& name) const {
    return "File\t" + data_ + "/" + file + "\t infected with " + name + "\t\n";
  }

  // Seeded anew for each test, so a failure may depend on bytes that the next run will not repeat.
  std::mt19937 random_{std::random_device{}()};
  test::TempDir program_, work_, files_;
  // Has to stay below files_: members are initialised in the order of their declaration, and this
  // one uses that folder's path.
  std::string data_ = files_ / "data";
};

TEST_F(LocalDefinitions, ALocalRecordOfEachTableFindsItsSample) {
  // DOS: a pattern at the target of a COM program's first jump.
  const std::string dos = RandomBytes(random_, 40);
  // E9 is the near jump with a two-byte distance. A distance of 0 lands right behind the
  // three-byte instruction, at offset 3, where the 40 pattern bytes begin. The explicit length is
  // needed because the literal would otherwise end at its first zero byte.
  WriteFile(data_ + "/dos.com", std::string("\xE9\x00\x00", 3) + dos + RandomBytes(random_, 300));
  AddDefinitions("site.dosdef.tsv", "# made by the test\nLocal.Dos.40\t0\t0\t40\t1\t1\tN/A.\t" + Hex(dos, " ") +
                                        "\ttest\n");
  // Win32: a pattern at the entry point of a crafted Win32 program.
  const std::string entry = RandomBytes(random_, 20);
  std::string win32 = test::CraftedWin32(2048, false);
  // Replaces as many bytes as it inserts, so nothing behind the entry point moves and the crafted
  // headers still fit the file.
  win32.replace(test::kEntryPoint, entry.size(), entry);
  WriteFile(data_ + "/win32.exe", win32);
  AddDefinitions("site.W32def.tsv", "Local.Win32.20\t20\t2\t0\tnop.\t" + Hex(entry, "") + "\ttest\n");
  // Whole file: a Win32 program with random contents, made into a record.
  std::string whole = test::CraftedWin32(4096, false);
  // Leaves the first 1024 bytes as crafted, so the file is still taken for a Win32 program, and
  // randomises the 3072 bytes after them.
  whole.replace(1024, 3072, RandomBytes(random_, 3072));
  WriteFile(data_ + "/whole.exe", whole);
  AddDefinitions("site.staticdef.tsv", MakeDefinition(data_ + "/whole.exe", "Local.Whole/Sample"));
  // Script and batch: excerpts of random letters, found in capitals too.
  const std::string script = RandomBytes(random_, 60, 'a', 'z');
  std::string upper = script;
  // Works because the excerpt was drawn from 'a' to 'z' alone. The page gets the capitals while
  // the record keeps the small letters, so the row appears only if the comparison ignores case.
  for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
  WriteFile(data_ + "/page.htm", "var shown = 1;\r\n" + upper + "\r\n");
  AddDefinitions("site.scriptdef.tsv", "Local.Script\t1\t\"" + script + "\"\ttest\n");
  const std::string batch = RandomBytes(random_, 50, 'a', 'z');
  WriteFile(data_ + "/run.bat", "@echo off\r\nrem " + batch + "\r\n");
  // The doubled backslashes put the escapes \r\n into the record as four characters, while the
  // batch file holds the two real bytes. A match therefore needs the loader to turn the escapes
  // back into bytes.
  AddDefinitions("site.batdef.tsv", "Local.Batch\t2\t\"rem " + batch + "\\r\\n\"\ttest\n");

  test::ProcessResult r = Scan();
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.err.find("definitions"), std::string::npos) << r.err;
  const std::string log = ReadFile(work_ / "qvscan.log");
  const std::pair<const char*, const char*> found[] = {{"dos.com", "Local.Dos.40"},
                                                       {"win32.exe", "Local.Win32.20"},
                                                       {"whole.exe", "Local.Whole/Sample"},
                                                       {"page.htm", "Local.Script"},
                                                       {"run.bat", "Local.Batch"}};
  for (const auto& [file, name] : found) {
    EXPECT_NE(r.out.find(Row(file, name)), std::string::npos) << file << "\n" << r.out;
    // The log line has single spaces where the row has tabs, so Row cannot be used for it.
    EXPECT_NE(log.find(data_ + "/" + file + " infected with " + name), std::string::npos) << file << "\n" << log;
  }
  EXPECT_NE(r.out.find("5/5\n"), std::string::npos) << r.out;

  test::ProcessResult version = Qvscan({"--version"});
  EXPECT_EQ(version.exitCode, 0) << version.err;
  // Built-in and local records are counted apart, and each of the five files above adds one to its
  // own table.
  EXPECT_NE(version.out.find("dosdef 3 + 1, batdef 0 + 1, scriptdef 0 + 1, staticdef 2 + 1, W32def 2 + 1"),
            std::string::npos)
      << version.out;
}

TEST_F(LocalDefinitions, ABuiltInRecordKeepsItsNameOverALocalOneForTheSameFile) {
  // The EICAR test file matches built-in record 3 and a local copy of it.
  WriteFile(data_ + "/eicar.com", test::kEicar);
  // The pattern is the complete EICAR text of 68 bytes, so this record fits the same file as the
  // built-in one. The local name must not show up at all, not even as a second row.
  AddDefinitions("copy.dosdef.tsv",
                 "Local.Eicar.Copy\t0\t-68\t68\t1\t1\tN/A.\t" + Hex(test::kEicar, " ") + "\ttest\n");
  test::ProcessResult r = Scan();
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.out.find(Row("eicar.com", "EICAR Test File")), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Local.Eicar.Copy"), std::string::npos) << r.out;
}

TEST_F(LocalDefinitions, WithoutLocalFilesTheCountsAreTheBuiltInOnes) {
  // A missing folder is no problem to report: standard error stays empty and the status is 0,
  // unlike the case further down where a plain file stands in the folder's place.
  fs::remove_all(Definitions());
  test::ProcessResult r = Qvscan({"--version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "qvscan (Quarvex) 1.0.0\nDefinition records (built-in + local): dosdef 3 + 0, batdef 0 + 0, "
            "scriptdef 0 + 0, staticdef 2 + 0, W32def 2 + 0\n");
}

TEST_F(LocalDefinitions, WhatCannotBeLoadedIsNamedAndTheRestWorks) {
  std::string whole = test::CraftedWin32(3000, false);
  whole.replace(1024, 1000, RandomBytes(random_, 1000));
  WriteFile(data_ + "/whole.exe", whole);
  // Made while the definitions folder is still empty, and reused by the cases, each of which fills
  // the folder in its own way.
  const std::string good = MakeDefinition(data_ + "/whole.exe", "Local.Good");
  const std::string definitions = Definitions();
  const struct Case {
    const char* what;
    std::function<void()> setUp;
    std::vector<std::string> named;  // on standard error
    bool goodLoads;
  } cases[] = {
      {"malformed lines",
       [&] {
         AddDefinitions("a.staticdef.tsv", "# comment\nBroken\t12\n" + good + "Other\t1\t0\t1\tsrc\n");
       },
       {definitions + "/a.staticdef.tsv:2: expected 5 TAB-separated fields, found 2",
        definitions + "/a.staticdef.tsv:4: field 3 must be a whole number from 1"},
       true},
      {"a file that is no regular file",
       [&] {
         // A plain open of a FIFO for reading waits until somebody writes to it, and nobody does
         // here, so the program has to recognise the file's kind instead of hanging.
         ASSERT_EQ(::mkfifo((definitions + "/pipe.dosdef.tsv").c_str(), 0644), 0);
         AddDefinitions("z.staticdef.tsv", good);
       },
       {definitions + "/pipe.dosdef.tsv: cannot be read: not a regular file"},
       true},
      {"a name that says no table",
       [&] {
         // The same record goes into both files, so a local count of 1 below shows that the file
         // without a table name added nothing.
         AddDefinitions("notes.tsv", good);
         AddDefinitions("good.staticdef.tsv", good);
       },
       {definitions + "/notes.tsv: the name says no table"},
       true},
      {"a definitions folder that is no folder",
       [&] {
         fs::remove_all(definitions);
         WriteFile(definitions, good);
       },
       {definitions + "/: cannot be read: not a folder"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // AddDefinitions would otherwise append to the files of the case before, and its pipe would be
    // reported again.
    fs::remove_all(definitions);
    fs::create_directories(definitions);
    c.setUp();
    test::ProcessResult r = Scan();
    for (const std::string& named : c.named) EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
    if (c.goodLoads) {
      EXPECT_EQ(r.exitCode, 1) << r.err;
      EXPECT_NE(r.out.find(Row("whole.exe", "Local.Good")), std::string::npos) << r.out;
    } else {
      // Nothing found, and part of what was asked could not be used.
      EXPECT_EQ(r.exitCode, 2) << r.err;
    }
    test::ProcessResult version = Qvscan({"--version"});
    // The problem shows in the status here even for the cases whose scan ended with 1, since no
    // find takes its place.
    EXPECT_EQ(version.exitCode, 2);
    // The comma belongs to the searched text, so that a count such as 2 + 10 cannot pass for 2 +
    // 1.
    EXPECT_NE(version.out.find(c.goodLoads ? "staticdef 2 + 1," : "staticdef 2 + 0,"), std::string::npos)
        << version.out;
    for (const std::string& named : c.named) EXPECT_NE(version.err.find(named), std::string::npos) << version.err;
  }
}

// Permission denied for real: as root (CI) the program runs as an
// unprivileged user, since no mode bit keeps root out.
TEST_F(LocalDefinitions, AFileOrFolderWithoutReadPermissionIsNamed) {
  std::vector<std::string> command = {program_ / "qvscan", "--version"};
  if (::geteuid() == 0) {
    command.insert(command.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    // The other user needs to enter both folders to start the program and list the definitions.
    for (const std::string& folder : {program_.path(), Definitions()}) ::chmod(folder.c_str(), 0755);
    // Has to run before any definitions are added: with the folder empty, --version ends with 0,
    // so another status means that the change of user failed and not that a record was refused.
    test::ProcessResult probe = test::RunProgram(command[0], {command.begin() + 1, command.end()}, "/");
    if (probe.exitCode != 0) GTEST_SKIP() << "no unprivileged user can be made here: " << probe.err;
  }
  auto run = [&] { return test::RunProgram(command[0], {command.begin() + 1, command.end()}, "/"); };
  // No sample belongs to this record. It only has to be well formed, because --version counts
  // records without scanning.
  const std::string good = "Local.Good\t300\t4\t1\tmade by the test\n";
  AddDefinitions("a.staticdef.tsv", good);
  AddDefinitions("b.staticdef.tsv", good);
  ::chmod((Definitions() + "/a.staticdef.tsv").c_str(), 0644);
  ::chmod((Definitions() + "/b.staticdef.tsv").c_str(), 0);
  test::ProcessResult r = run();
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find(Definitions() + "/b.staticdef.tsv: cannot be read: Permission denied; file skipped"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("staticdef 2 + 1,"), std::string::npos) << r.out;

  ::chmod(Definitions().c_str(), 0);
  // With the folder itself closed, even the readable a.staticdef.tsv is out of reach, so the local
  // count falls from 1 to 0.
  r = run();
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find(Definitions() + "/: cannot be read: Permission denied; nothing read from it"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("staticdef 2 + 0,"), std::string::npos) << r.out;
  ::chmod(Definitions().c_str(), 0755);
}

// Whether `text` holds a byte or character that a terminal acts on or that
// turns text around: control bytes but the line end, DEL, the C1 controls
// and the line, paragraph and direction characters.
bool HoldsRawControls(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Past the end both following bytes count as 0, which is in none of the ranges below, so a
    // sequence cut off by the end of the text is not taken for a complete one.
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    const auto third = i + 2 < text.size() ? static_cast<unsigned char>(text[i + 2]) : 0;
    // A tab counts as a control byte too, so the messages checked with this may not contain one.
    if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
    // C2 80 to C2 9F is how UTF-8 writes U+0080 to U+009F.
    if (c == 0xC2 && next >= 0x80 && next <= 0x9F) return true;
    // These three bytes are U+2028 to U+202E, and those of the next test are U+2066 to U+2069.
    if (c == 0xE2 && next == 0x80 && third >= 0xA8 && third <= 0xAE) return true;
    if (c == 0xE2 && next == 0x81 && third >= 0xA6 && third <= 0xA9) return true;
  }
  return false;
}

// A definition problem names the file and quotes the line's text: both reach
// standard error escaped, as the log writes names, whatever bytes they hold.
TEST_F(LocalDefinitions, ProblemLinesAreEscaped) {
  const struct Case {
    const char* what;
    // Some values below are written as two adjacent literals, because a hex escape takes in all
    // hex digits that follow: without the split, the "31" after \x9b would become part of the
    // escape.
    std::string raw;
    std::string escaped;
  } cases[] = {
      {"a colour sequence", "\x1b[31mred", "\\x1B[31mred"},
      {"a window title", "\x1b]0;owned\x07", "\\x1B]0;owned\\x07"},
      {"a C1 control", "\xc2\x9b" "31m", "\\xC2\\x9B31m"},
      {"a direction override", "\xe2\x80\xae" "exe.txt", "\\u{202E}exe.txt"},
      {"an isolate", "\xe2\x81\xa6" "x", "\\u{2066}x"},
      {"a byte that is no UTF-8", "\xff" "x", "\\xFFx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Definitions());
    fs::create_directories(Definitions());
    // In the file's name, and in a field the reason quotes.
    AddDefinitions("n" + c.raw + ".staticdef.tsv", "Local.Name\t1\t" + c.raw + "\t1\tsource\n");
    test::ProcessResult r = Qvscan({"--version"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_FALSE(HoldsRawControls(r.err)) << r.err;
    EXPECT_NE(r.err.find(Definitions() + "/n" + c.escaped + ".staticdef.tsv:1: field 3 must be a whole number"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("found \"" + c.escaped + "\"; line skipped"), std::string::npos) << r.err;
  }
}

// The first ten malformed lines of a file are named, the rest counted in one
// line; the good records of the file still load. A file of random bytes
// costs a few lines however large it is.
TEST_F(LocalDefinitions, OnlyTheFirstProblemsOfAFileAreNamed) {
  const std::string good = "Local.Good\t300\t4\t1\tmade by the test\n";
  std::string text;
  for (int i = 1; i <= 25; ++i) text += "Broken." + std::to_string(i) + "\t12\n" + (i == 20 ? good : "");
  AddDefinitions("a.staticdef.tsv", text);
  // Four MiB of random bytes hold thousands of line ends, so without the limit this file alone
  // would give thousands of messages. None of its lines may load either, as the local count stays
  // at 1.
  AddDefinitions("b.staticdef.tsv", RandomBytes(random_, 4 << 20));
  test::ProcessResult r = Qvscan({"--version"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.out.find("staticdef 2 + 1,"), std::string::npos) << r.out;
  const std::string a = Definitions() + "/a.staticdef.tsv";
  for (int line = 1; line <= 10; ++line)
    EXPECT_NE(r.err.find(a + ":" + std::to_string(line) + ": expected 5 TAB-separated fields"), std::string::npos)
        << line;
  EXPECT_EQ(r.err.find(a + ":11:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(a + ": 15 more malformed lines skipped (only the first 10 of a file are named)\n"),
            std::string::npos)
      << r.err;
  // Ten lines and the count for each file, nothing more.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 22) << r.err;
  EXPECT_NE(r.err.find(Definitions() + "/b.staticdef.tsv: "), std::string::npos) << r.err.substr(0, 2000);
  // The number of lines alone would not keep the output small: this bound also fails if long
  // stretches of random bytes are quoted whole.
  EXPECT_LT(r.err.size(), 8000u);
}

// A record name is at most 255 bytes: a longer one is refused by name, and
// its text never reaches a message, a row or the log whole.
TEST_F(LocalDefinitions, ANameLongerThan255BytesIsRefused) {
  std::string whole = test::CraftedWin32(2000, false);
  whole.replace(1024, 900, RandomBytes(random_, 900));
  WriteFile(data_ + "/whole.exe", whole);
  const std::string record = MakeDefinition(data_ + "/whole.exe", "Local.Short");
  // Starts at the first tab, so putting another name in front gives a record that still fits
  // whole.exe and differs only in its name.
  const std::string rest = record.substr(record.find('\t'));
  // "Local." has 6 characters, and 249 more make exactly 255, the longest name that loads; one
  // more "n" is refused.
  const std::string longest = "Local." + std::string(249, 'n');
  ASSERT_EQ(longest.size(), 255u);
  const struct Case {
    std::string name;
    bool loads;
  } cases[] = {{longest, true}, {longest + "n", false}, {"Local." + std::string(20 << 20, 'h'), false}};
  for (const Case& c : cases) {
    // Traces the length and not the name, which in the last case is over 20 MiB long.
    SCOPED_TRACE(c.name.size());
    fs::remove_all(Definitions());
    fs::create_directories(Definitions());
    AddDefinitions("a.staticdef.tsv", c.name + rest);
    test::ProcessResult r = Scan();
    if (c.loads) {
      EXPECT_EQ(r.exitCode, 1) << r.err;
      EXPECT_NE(r.out.find(Row("whole.exe", c.name)), std::string::npos) << r.out;
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.exitCode, 2) << r.err.substr(0, 500);
      // Compares all of standard error, so neither the name nor any part of it can appear beside
      // the message.
      EXPECT_EQ(r.err, Definitions() + "/a.staticdef.tsv:1: the name (field 1) is longer than 255 bytes; "
                                       "line skipped\n");
      // The refused record was the one that fits this file, so the scan finds nothing and the
      // status is 2.
      EXPECT_EQ(r.out.find("whole.exe"), std::string::npos) << r.out.substr(0, 500);
      EXPECT_LT(ReadFile(work_ / "qvscan.log").size(), 4000u);
    }
  }
}

TEST_F(LocalDefinitions, AFullTableRefusesTheRecordsThatDoNotFitByName) {
  std::string whole = test::CraftedWin32(2000, false);
  whole.replace(1024, 900, RandomBytes(random_, 900));
  WriteFile(data_ + "/whole.exe", whole);
  // The made record first, then fillers up to two past the capacity
  // (the two built-in whole-file records take two slots).
  std::string text = MakeDefinition(data_ + "/whole.exe", "Local.First");
  for (int i = 1; i < 100000; ++i)
    text += "Filler." + std::to_string(i) + "\t0\t" + std::to_string(3000000 + i) + "\t1\ttest\n";
  AddDefinitions("big.staticdef.tsv", text);
  test::ProcessResult r = Scan();
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.out.find(Row("whole.exe", "Local.First")), std::string::npos) << r.out;
  EXPECT_NE(r.err.find(Definitions() + "/big.staticdef.tsv:99999: the staticdef table is full (100000 records); "
                                        "record \"Filler.99998\" and the 1 after it in this file not loaded"),
            std::string::npos)
      << r.err;
  test::ProcessResult version = Qvscan({"--version"});
  EXPECT_NE(version.out.find("staticdef 2 + 99998,"), std::string::npos) << version.out;
}

TEST_F(LocalDefinitions, MakeDefinitionRefusesWhatTheChecksumTestCannotMatch) {
  WriteFile(files_ / "empty.exe", "");
  // One byte over the limit, while largest.exe below has exactly 8000000 bytes and is accepted.
  WriteFile(files_ / "large.exe", std::string(8000001, 'x'));
  // The expected record carries the sum of the file's bytes: 77 for "M", 90 for "Z" and 120 for
  // each of the 7999998 "x", together 959999927.
  WriteFile(files_ / "largest.exe", "MZ" + std::string(8000000 - 2, 'x'));
  const struct {
    std::string file;
    int status;
    std::string said;  // on standard output or error
  } cases[] = {
      {files_ / "empty.exe", 2, "the file is empty"},
      {files_ / "large.exe", 2, "larger than 8000000 bytes"},
      {files_ / "missing.exe", 2, "cannot be read"},
      {files_.path(), 2, "is a folder"},
      {files_ / "largest.exe", 0, "Name\\twith tab\t" + std::to_string(77 + 90 + 120ULL * (8000000 - 2)) +
                                      "\t8000000\t1\tsource\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The name holds a real tab, which would split the record into one field too many; the
    // expected output has it as a backslash and a "t".
    test::ProcessResult r = Qvscan({"--make-definition", c.file, "Name\twith tab", "source"});
    EXPECT_EQ(r.exitCode, c.status) << r.err;
    EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << r.out << r.err;
    if (c.status != 0) {
      // A refusal leaves standard output empty, so nothing that looks like a record comes out of a
      // failed call.
      EXPECT_EQ(r.out, "");
    }
  }
  // The file is empty as well, but the missing NAME and SOURCE are what gets reported, with the
  // usage line.
  test::ProcessResult r = Qvscan({"--make-definition", files_ / "empty.exe"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("Usage: qvscan --make-definition FILE NAME SOURCE"), std::string::npos);
}

}  // namespace
}  // namespace qv
