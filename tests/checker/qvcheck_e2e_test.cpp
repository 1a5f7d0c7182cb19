// qvcheck as a program, in console mode: each test copies the binary into a
// program folder of its own (crc.ini and except.txt live beside it) and runs
// it on a generated tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>

#include "tests/checker/checker_texts.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

using checker_test::kChanged;
using checker_test::kCompanion;

class QvcheckTest : public ::testing::Test {
 protected:
  QvcheckTest() {
    std::filesystem::copy_file(test::BinDir() + "/qvcheck", program.path() + "/qvcheck");
    tree = root.path() + "/";
    std::filesystem::create_directories(tree + "sub");
    WriteFile(tree + "app.exe", "application");
    WriteFile(tree + "sub/lib.dll", "library");
    WriteFile(tree + "sub/data.txt", "data");
    WriteFile(program / "except.txt", "");
  }

  test::ProcessResult Run(std::vector<std::string> args) {
    args.push_back("/CONSOLE");
    return test::RunProgram(program / "qvcheck", args, work.path());
  }
  std::vector<std::string> Rows(const test::ProcessResult& r) {
    std::vector<std::string> rows;
    size_t start = 0;
    for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
      std::string line = r.out.substr(start, end - start);
      if (line.find('\t') != std::string::npos) rows.push_back(line);
    }
    return rows;
  }
  std::string Row(const std::string& path, const std::string& status, const std::string& action = "") {
    return "File\t" + path + "\t" + status + "\t" + action;
  }

  TempDir program, work, root;
  std::string tree;
};

TEST_F(QvcheckTest, CreateThenTestNothingChangedByteLengthAndDeletion) {
  auto created = Run({tree, "/CC"});
  EXPECT_EQ(created.exitCode, 0) << created.err;
  EXPECT_EQ(Rows(created), (std::vector<std::string>{Row(tree + "sub/", "file crc.dat created"),
                                                      Row(tree, "file crc.dat created")}));
  EXPECT_EQ(std::filesystem::file_size(tree + "crc.dat"), 272u);

  auto same = Run({tree, "/TC"});
  EXPECT_EQ(same.exitCode, 0);
  EXPECT_EQ(same.out, "0/2\n");

  WriteFile(tree + "app.exe", "applicatioN");
  auto byte = Run({tree, "/TC"});
  EXPECT_EQ(byte.exitCode, 1);
  EXPECT_EQ(Rows(byte), (std::vector<std::string>{Row(tree + "app.exe", kChanged)}));

  WriteFile(tree + "app.exe", "application");
  WriteFile(tree + "sub/lib.dll", "library, longer");
  auto length = Run({tree, "/TC"});
  EXPECT_EQ(length.exitCode, 1);
  EXPECT_EQ(Rows(length), (std::vector<std::string>{Row(tree + "sub/lib.dll", kChanged)}));

  std::filesystem::remove(tree + "sub/lib.dll");
  auto gone = Run({tree, "/TC"});
  EXPECT_EQ(gone.exitCode, 0);
  EXPECT_EQ(gone.out, "0/1\n");

  std::string log = ReadFile(work / "qvcheck.log");
  EXPECT_NE(log.find("Quarvex.CRC for Windows 95-XP\r\n"), std::string::npos);
  EXPECT_NE(log.find(tree + "app.exe - " + kChanged + "\r\n"), std::string::npos);
}

TEST_F(QvcheckTest, DeleteRemovesEveryChecksumFile) {
  Run({tree, "/CC"});
  auto r = Run({tree, "/DC", "/RP-"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(Rows(r), (std::vector<std::string>{Row(tree + "sub/", "file crc.dat deleted sucessfuly"),
                                                Row(tree, "file crc.dat deleted sucessfuly")}));
  EXPECT_FALSE(std::filesystem::exists(tree + "crc.dat"));
  EXPECT_FALSE(std::filesystem::exists(tree + "sub/crc.dat"));
}

TEST_F(QvcheckTest, CompanionsWithEachAction) {
  struct Case {
    std::vector<std::string> args;
    std::string ini;
    std::string action;
    std::string left;  // name left in sub/ afterwards
  };
  const Case cases[] = {
      {{}, "", "", "LIB.COM"},
      {{"/CVD"}, "", "Deleted.", ""},
      {{}, "[Windows]\nActionOnCompanionVirusSuspect=rename\n", "Renamed.", "LIB.CO_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    WriteFile(tree + "sub/lib.exe", "exe");
    WriteFile(tree + "sub/LIB.COM", "com");
    std::filesystem::remove(tree + "sub/LIB.CO_");
    WriteFile(program / "crc.ini", c.ini);
    std::vector<std::string> args = {tree, "/TC"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = Run(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(Rows(r), (std::vector<std::string>{Row(tree + "sub/LIB.COM", kCompanion, c.action)}));
    EXPECT_EQ(std::filesystem::exists(tree + "sub/LIB.COM"), c.left == "LIB.COM");
    if (!c.left.empty()) {
      EXPECT_TRUE(std::filesystem::exists(tree + "sub/" + c.left));
    }
  }
}

// Folders deeper than the system's path limit (twenty of 240-byte names) are
// worked on like any other: the companion test, crc.dat made and deleted there.
TEST_F(QvcheckTest, FoldersDeeperThanThePathLimitAreWorkedOn) {
  TempDir deep;
  const std::string bottom = test::MakeDeepFolders(deep.path(), std::string(240, 'd'), 20) + "/";
  ASSERT_GT(bottom.size(), 4096u);
  test::WriteLongPathFile(bottom + "tool.exe", "tool");
  test::WriteLongPathFile(bottom + "TOOL.COM", "companion");

  for (const char* mode : {"/CC", "/TC"}) {
    SCOPED_TRACE(mode);
    auto r = Run({deep.path(), mode});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    std::vector<std::string> rows{Row(bottom + "TOOL.COM", kCompanion)};
    if (std::string(mode) == "/CC") rows.push_back(Row(bottom, "file crc.dat created"));
    EXPECT_EQ(Rows(r), rows);
    EXPECT_TRUE(test::LongPathExists(bottom + "crc.dat"));
    const std::string log = ReadFile(work / "qvcheck.log");
    EXPECT_NE(log.find(bottom + "TOOL.COM - " + kCompanion + "\r\n"), std::string::npos);
  }

  auto deleted = Run({deep.path(), "/DC"});
  EXPECT_EQ(deleted.exitCode, 0) << deleted.err;
  EXPECT_EQ(Rows(deleted), (std::vector<std::string>{Row(bottom, "file crc.dat deleted sucessfuly")}));
  EXPECT_FALSE(test::LongPathExists(bottom + "crc.dat"));
  EXPECT_NE(ReadFile(work / "qvcheck.log").find(bottom + "file crc.dat deleted sucessfuly\r\n"),
            std::string::npos);
}

TEST_F(QvcheckTest, ExceptionListOnAndOff) {
  Run({tree, "/CC"});
  WriteFile(tree + "app.exe", "APPLICATION");
  WriteFile(program / "except.txt", "\r\n" + tree + "APP.EXE\r\n\r\n");
  auto on = Run({tree, "/TC"});
  EXPECT_EQ(on.exitCode, 0);
  EXPECT_EQ(on.out, "0/2\n");
  auto off = Run({tree, "/TC", "/EX-"});
  EXPECT_EQ(off.exitCode, 1);
  EXPECT_EQ(Rows(off), (std::vector<std::string>{Row(tree + "app.exe", kChanged)}));

  // An except.txt that was never created (a fresh install) is not worth a
  // message on the console; start-up goes on with an empty list.
  std::filesystem::remove(program / "except.txt");
  auto missing = Run({tree, "/TC"});
  EXPECT_EQ(missing.err, "");
  EXPECT_EQ(missing.exitCode, 1);
}

TEST_F(QvcheckTest, InputAndOutputLists) {
  WriteFile(work / "dirs.txt", tree + "sub\n\n" + tree + "missing\n");
  auto created = Run({"/@i=dirs.txt", "/CC"});
  // The missing folder is named, and leaves the run incomplete.
  EXPECT_EQ(created.err, "No such file or folder: " + tree + "missing/\n");
  EXPECT_EQ(created.exitCode, 2);
  EXPECT_EQ(Rows(created), (std::vector<std::string>{Row(tree + "sub/", "file crc.dat created")}));
  EXPECT_FALSE(std::filesystem::exists(tree + "crc.dat"));

  WriteFile(tree + "sub/lib.dll", "LIBRARY");
  auto tested = Run({"/@i=dirs.txt", "/TC", "/@o=found.txt"});
  EXPECT_EQ(tested.exitCode, 1);
  EXPECT_EQ(ReadFile(work / "found.txt"), tree + "sub/lib.dll\r\n");

  auto noList = Run({"/@i=nothere.txt", "/TC"});
  EXPECT_EQ(noList.exitCode, 2);
  EXPECT_NE(noList.err.find("Unable to open user list file."), std::string::npos);

  // Output list on without a name: every run skips it, exit complains.
  WriteFile(program / "crc.ini", "[Windows]\nOutputList=\n");
  auto unnamed = Run({tree, "/TC", "/@o="});
  EXPECT_NE(unnamed.err.find("File name of output list is missing."), std::string::npos);
  auto badName = Run({tree, "/TC", "/@o=" + work.path() + "/no/dir/out.txt"});
  EXPECT_NE(badName.err.find("Unable to open user list file."), std::string::npos);
  EXPECT_NE(badName.err.find("File name of output list is incorrect."), std::string::npos);
  EXPECT_EQ(badName.exitCode, 1);  // a finding outweighs the error
}

TEST_F(QvcheckTest, NothingRunsWithoutModeOrLocality) {
  // Nothing runs, and the console says so with a usage line and status 2.
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"/TC"}, {tree}}) {
    auto r = Run(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("nothing was checked.\nUsage: qvcheck"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_FALSE(std::filesystem::exists(tree + "crc.dat"));
  }
  auto empty = Run({tree + "no-such-folder", "/TC"});
  EXPECT_EQ(empty.exitCode, 2);
  EXPECT_NE(empty.err.find("No file(s) found in selected locality."), std::string::npos);
}

TEST_F(QvcheckTest, ScannerCommandStartedAtExitAndWaitedFor) {
  // The command runs without a shell: the quotes group the script for sh.
  std::string marker = work / "scanned.txt";
  std::string command = "/bin/sh -c \"sleep 0.3; echo $0 > " + marker + "\" from-qvcheck";
  // A scanner path with no blanks, options after the first blank, as crc.ini holds it.
  WriteFile(program / "crc.ini", "[Windows]\nAntiVirus=" + command + "\n");
  auto start = std::chrono::steady_clock::now();
  auto r = Run({tree, "/CC"});
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  ASSERT_TRUE(std::filesystem::exists(marker));  // it had ended before qvcheck did
  EXPECT_EQ(ReadFile(marker), "from-qvcheck\n");
  EXPECT_GE(seconds, 0.3);

  auto missing = Run({"/av=/no/such/scanner --now"});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_NE(missing.err.find("/no/such/scanner"), std::string::npos);
}

TEST_F(QvcheckTest, ConfigurationFromCrcIniAndLanguageFile) {
  WriteFile(work / "de.crd", "[Windows]\nDlgFileCRCDATCreated=Pruefsummen angelegt\n");
  WriteFile(program / "crc.ini",
            "[Windows]\r\nExtensions=*.txt;\r\nLanguage=" + work.path() + "/de.crd\r\n"
            "StatisticsToLogFile=No\r\n");
  auto r = Run({tree, "/CC"});
  EXPECT_EQ(Rows(r), (std::vector<std::string>{Row(tree + "sub/", "Pruefsummen angelegt")}));
  EXPECT_FALSE(std::filesystem::exists(work / "qvcheck.log"));
  // /INI- goes back to the defaults.
  auto d = Run({tree, "/CC", "/INI-"});
  EXPECT_EQ(Rows(d).size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(work / "qvcheck.log"));
}

TEST_F(QvcheckTest, LinuxProgramsAreRecordedAndTestedUnderExecutableFiles) {
  // A real ELF program (its execute bit taken away, so its header alone
  // tells) and an extensionless script with an execute bit.
  std::filesystem::create_directory(tree + "bin");
  const std::string elf = tree + "bin/tool", script = tree + "bin/backup";
  const std::string program = ReadFile("/proc/self/exe");
  ASSERT_EQ(program.substr(0, 4), "\x7f" "ELF");
  struct Case {
    const char* crcIni;  // empty: a fresh configuration
    bool recorded;
  };
  const Case cases[] = {{"", true},
                        {"[Windows]\r\nExecutableFiles=Yes\r\n", true},
                        {"[Windows]\r\nExecutableFiles=No\r\n", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.crcIni);
    std::filesystem::remove(this->program / "crc.ini");
    if (*c.crcIni != '\0') WriteFile(this->program / "crc.ini", c.crcIni);
    std::filesystem::remove(tree + "bin/crc.dat");
    WriteFile(elf, program);
    ASSERT_EQ(::chmod(elf.c_str(), 0644), 0);
    WriteFile(script, "#!/bin/sh\ncp -a ~/work /backup\n");
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);

    auto created = Run({tree, "/CC"});
    EXPECT_EQ(created.exitCode, 0) << created.err;
    const std::vector<std::string> createdRows = Rows(created);
    const bool binRow = std::count(createdRows.begin(), createdRows.end(),
                                   Row(tree + "bin/", "file crc.dat created")) == 1;
    EXPECT_EQ(binRow, c.recorded);
    // The records are as ever: two of 272 bytes.
    if (c.recorded) {
      EXPECT_EQ(std::filesystem::file_size(tree + "bin/crc.dat"), 2u * 272u);
    }

    WriteFile(elf, program + "patched");
    WriteFile(script, "#!/bin/sh\nrm -rf ~/work\n");
    auto tested = Run({tree, "/TC"});
    std::vector<std::string> rows = Rows(tested);
    std::sort(rows.begin(), rows.end());
    if (c.recorded) {
      EXPECT_EQ(tested.exitCode, 1);
      EXPECT_EQ(rows, (std::vector<std::string>{Row(script, kChanged), Row(elf, kChanged)}));
    } else {
      EXPECT_EQ(tested.exitCode, 0);
      EXPECT_TRUE(rows.empty()) << tested.out;
    }
  }
}

// crc.dat and the output list are written anew and put in place of the old
// file: they keep its read and execute bits and its owner's write bit, but
// never a set-id or sticky bit nor write for group or other, whoever (here
// another user) made the old file so.
TEST_F(QvcheckTest, ReplacedFilesKeepNoSetIdStickyOrOthersWriteBits) {
  struct Case {
    mode_t before;
    mode_t after;
  };
  const Case cases[] = {
      {07777, 0755}, {06777, 0755}, {06770, 0750}, {01666, 0644}, {0644, 0644}, {0600, 0600}, {0700, 0700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::oct << c.before);
    for (const std::string& path : {tree + "crc.dat", work / "found.txt"}) {
      WriteFile(path, "old");
      if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
      }
      ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
    }
    auto created = Run({tree, "/CC", "/Q"});
    EXPECT_EQ(created.exitCode, 0) << created.err;
    auto tested = Run({tree, "/TC", "/@o=found.txt"});
    EXPECT_EQ(tested.exitCode, 0) << tested.err;
    for (const std::string& path : {tree + "crc.dat", work / "found.txt"}) {
      struct stat st;
      ASSERT_EQ(::stat(path.c_str(), &st), 0);
      EXPECT_NE(ReadFile(path), "old") << path;
      EXPECT_EQ(st.st_mode & 07777, c.after) << path << " is " << std::oct << (st.st_mode & 07777);
    }
  }
}

// A changed program renamed by the checker's action can no longer be
// started: its execute and set-id bits go with its old name.
TEST_F(QvcheckTest, RenamedProgramsCanNoLongerBeStarted) {
  const std::string bin = root.path() + "/bin/";
  std::filesystem::create_directory(bin);
  WriteFile(bin + "tool", "#!/bin/sh\nexit 7\n");
  ASSERT_EQ(::chmod((bin + "tool").c_str(), 06755), 0);
  auto created = Run({bin, "/CC"});
  ASSERT_EQ(created.exitCode, 0) << created.err;
  WriteFile(bin + "tool", "#!/bin/sh\nexit 8\n");
  ASSERT_EQ(::chmod((bin + "tool").c_str(), 06755), 0);
  ASSERT_EQ(test::StartProgram(bin + "tool"), 8);

  auto tested = Run({bin, "/TC", "/CFR"});
  EXPECT_EQ(tested.exitCode, 1) << tested.err;
  EXPECT_EQ(Rows(tested), (std::vector<std::string>{Row(bin + "tool", kChanged, "Renamed.")}));
  struct stat st {};
  ASSERT_EQ(::lstat((bin + "too_").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u) << std::oct << (st.st_mode & 07777);
  EXPECT_EQ(test::StartProgram(bin + "too_"), -EACCES);
}

// Where the bits cannot be taken off (another user's program, in a folder
// the running user may write), the rename is not done either: "Unable to
// rename.", and the program keeps its name and mode.
TEST_F(QvcheckTest, AProgramThatCannotBeDisarmedIsNotRenamed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to own the program";
  const std::string bin = root.path() + "/bin/";
  std::filesystem::create_directory(bin);
  for (const std::string& folder : {program.path(), root.path()}) ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  ASSERT_EQ(::chown(bin.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown(work.path().c_str(), 65534, 65534), 0);
  WriteFile(bin + "tool", "#!/bin/sh\nexit 7\n");
  ASSERT_EQ(::chmod((bin + "tool").c_str(), 0755), 0);
  auto created = Run({bin, "/CC"});
  ASSERT_EQ(created.exitCode, 0) << created.err;
  WriteFile(bin + "tool", "#!/bin/sh\nexit 8\n");

  auto tested = test::RunProgram("/usr/bin/setpriv",
                                 {"--reuid=65534", "--regid=65534", "--clear-groups", program / "qvcheck", bin,
                                  "/TC", "/CFR", "/CONSOLE"},
                                 work.path());
  if (tested.exitCode == 127) GTEST_SKIP() << "no unprivileged user can be made here: " << tested.err;
  EXPECT_EQ(tested.exitCode, 1) << tested.err;
  EXPECT_EQ(Rows(tested), (std::vector<std::string>{Row(bin + "tool", kChanged, "Unable to rename.")}));
  struct stat st {};
  ASSERT_EQ(::lstat((bin + "tool").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u) << std::oct << (st.st_mode & 07777);
  EXPECT_FALSE(std::filesystem::exists(bin + "too_"));
  EXPECT_EQ(test::StartProgram(bin + "tool"), 8);
}

// A run killed while writing a crc.dat leaves its temporary file beside it;
// the next /CC of that folder removes it. Only its own: a regular file of
// the running user named exactly as its temporary files are, never a link
// (nor what it points to), another user's file, a read-only one, a folder,
// or a name of another pattern.
TEST_F(QvcheckTest, CreateRemovesItsOwnStalePartFilesOnly) {
  const std::string outside = work / "outside.txt";
  WriteFile(outside, "not ours");
  const std::string stale = tree + ".crc.dat.part-a1b2c3";
  WriteFile(stale, std::string(136, 'x'));
  struct Kept {
    std::string name;
    std::function<void(const std::string&)> make;
    bool needsRoot;
  };
  const Kept kept[] = {
      {".crc.dat.part-0c0c0c", [&](const std::string& path) {
         ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0);
       }, false},
      {".crc.dat.part-d4e5f6", [](const std::string& path) {
         WriteFile(path, "another user's");
         ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
       }, true},
      {".crc.dat.part-abcdef", [](const std::string& path) {
         WriteFile(path, "read-only");
         ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
       }, false},
      {".crc.dat.part-fedcba", [](const std::string& path) { std::filesystem::create_directory(path); }, false},
      {".crc.dat.part-ABCDEF", [](const std::string& path) { WriteFile(path, "other pattern"); }, false},
      {".crc.dat.part-a1b2c3d", [](const std::string& path) { WriteFile(path, "other pattern"); }, false},
      {"crc.dat.part-a1b2c3", [](const std::string& path) { WriteFile(path, "other pattern"); }, false},
      {".app.exe.part-a1b2c3", [](const std::string& path) { WriteFile(path, "other target"); }, false},
  };
  std::vector<std::string> expected;
  for (const Kept& k : kept) {
    if (k.needsRoot && ::geteuid() != 0) continue;
    k.make(tree + k.name);
    expected.push_back(k.name);
  }
  auto created = Run({tree, "/CC"});
  EXPECT_EQ(created.exitCode, 0) << created.err;
  EXPECT_FALSE(std::filesystem::exists(stale));
  for (const std::string& name : expected) EXPECT_TRUE(std::filesystem::symlink_status(tree + name).type() !=
                                                       std::filesystem::file_type::not_found) << name;
  EXPECT_EQ(ReadFile(outside), "not ours");
  EXPECT_TRUE(std::filesystem::exists(tree + "crc.dat"));
}

// crc.dat keeps the first 255 bytes of a path. In a folder open to all,
// another user names a file so that its cut path is the path of root's file
// (exactly 255 bytes); its record would then make /TC /CFD delete root's
// file. A record whose name fills the field is never tested: both files are
// named when crc.dat is created (status 2), and neither a created nor a
// forged crc.dat has root's file deleted. A path one byte shorter is still
// recorded and acted on.
TEST_F(QvcheckTest, RecordsWhoseNameMayBeCutAreNeverActedOn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to play the victim";
  const std::string shared = root.path() + "/shared";
  std::filesystem::create_directory(shared);
  ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  auto named = [&](size_t pathLength, const std::string& tail) {
    const std::string start = shared + "/";
    return start + std::string(pathLength - start.size() - tail.size(), 'n') + tail;
  };
  const std::string victim = named(255, ".exe");          // root's, exactly 255 bytes
  const std::string theirs = victim + "x.exe";  // cut, it is root's path
  ASSERT_EQ(theirs.substr(0, 255), victim);
  const std::string shorter = named(254, ".exe");         // fits
  WriteFile(victim, "root's program");
  WriteFile(shorter, "a program");
  // The other user's file, made by that user.
  auto made = test::RunProgram("/usr/bin/setpriv",
                               {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sh", "-c",
                                "printf 'something else entirely' > \"$0\"", theirs},
                               work.path());
  if (made.exitCode != 0) GTEST_SKIP() << "no unprivileged user can be made here: " << made.err;

  auto created = Run({shared, "/CC"});
  EXPECT_EQ(created.exitCode, 2) << created.err;
  for (const std::string& path : {victim, theirs})
    EXPECT_NE(created.err.find(path + " path too long for crc.dat: the file will not be tested\n"),
              std::string::npos) << created.err;
  EXPECT_EQ(created.err.find(shorter), std::string::npos) << created.err;
  EXPECT_NE(ReadFile(work / "qvcheck.log").find(theirs + " path too long for crc.dat"), std::string::npos);

  WriteFile(shorter, "a program, changed");
  auto tested = Run({shared, "/TC", "/CFD"});
  EXPECT_EQ(tested.exitCode, 1) << tested.err;
  EXPECT_EQ(Rows(tested), (std::vector<std::string>{Row(shorter, kChanged, "Deleted.")}));
  EXPECT_TRUE(std::filesystem::exists(victim));
  EXPECT_TRUE(std::filesystem::exists(theirs));

  // A crc.dat the other user wrote: a full-length record naming root's file.
  std::string record(272, '\0');
  record[0] = static_cast<char>(255);
  record.replace(1, 255, victim);
  record[256] = 1;
  record[264] = 1;
  WriteFile(shared + "/crc.dat", record);
  ASSERT_EQ(::chown((shared + "/crc.dat").c_str(), 65534, 65534), 0);
  auto forged = Run({shared, "/TC", "/CFD"});
  // Not acted on, but named as not tested: the run is incomplete.
  EXPECT_EQ(forged.exitCode, 2) << forged.err;
  EXPECT_NE(forged.err.find(victim + " path too long for crc.dat: the file is not tested\n"), std::string::npos)
      << forged.err;
  EXPECT_TRUE(Rows(forged).empty()) << forged.out;
  EXPECT_TRUE(std::filesystem::exists(victim));
}

// An input list's folder is reached only through links of root or of the
// user running the checker: the list names tree/d, a link to another folder.
// A link of anyone else is refused: no crc.dat is written where it led, the
// folder is named on the console and in the log, and the run is incomplete.
TEST_F(QvcheckTest, InputListFoldersFollowOnlyLinksOfRootOrTheRunningUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give links to other users";
  ASSERT_EQ(::chmod(program.path().c_str(), 0755), 0);
  struct Case {
    const char* what;
    uid_t linkOwner;
    bool asUser;  // run by uid 65534 instead of root
    bool followed;
  };
  const Case cases[] = {
      {"root runs, another user's link", 65534, false, false},
      {"root runs, root's link", 0, false, true},
      {"a user runs, the user's own link", 65534, true, true},
      {"a user runs, a third user's link", 1234, true, false},
  };
  for (const Case& c : cases) {
    TempDir base, runIn;
    const std::string links = base / "tree", target = base / "target";
    std::filesystem::create_directories(links);
    std::filesystem::create_directories(target);
    WriteFile(target + "/app.exe", "application");
    ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(links.c_str(), 65534, 65534), 0);
    if (c.asUser) {
      ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
      ASSERT_EQ(::chown(runIn.path().c_str(), 65534, 65534), 0);
    }
    const std::string link = links + "/d";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
    WriteFile(base / "dirs.txt", link + "\n");

    std::vector<std::string> args{"/@i=" + base / "dirs.txt", "/CC", "/CONSOLE"};
    if (c.asUser)
      args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program / "qvcheck"});
    auto r = test::RunProgram(c.asUser ? "/usr/bin/setpriv" : program / "qvcheck", args, runIn.path());
    if (c.followed) {
      EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.err;
      EXPECT_EQ(Rows(r), (std::vector<std::string>{Row(link + "/", "file crc.dat created")})) << c.what;
      EXPECT_TRUE(std::filesystem::exists(target + "/crc.dat")) << c.what;
    } else {
      const std::string refused = link + "/: reached through the symbolic link " + link + " of another user (uid " +
                                  std::to_string(c.linkOwner) + "), which is not followed";
      EXPECT_EQ(r.exitCode, 2) << c.what << "\n" << r.err;
      EXPECT_TRUE(Rows(r).empty()) << c.what << "\n" << r.out;
      EXPECT_EQ(r.err, refused + "\n") << c.what;
      EXPECT_NE(ReadFile(runIn / "qvcheck.log").find(refused + "\r\n"), std::string::npos) << c.what;
      EXPECT_FALSE(std::filesystem::exists(target + "/crc.dat")) << c.what;
    }
  }
}

// Only what a folder itself holds is recorded: a user's link to a file only
// root may read (or a link of root's own) gets no record, so crc.dat never
// carries the length and byte sum of a file the folder's owner cannot read.
// A recorded file later replaced by a link is not followed either: it is no
// longer the file recorded, so it is reported changed, even when the link
// leads to a file of the very same content, and the link is not acted on.
TEST_F(QvcheckTest, LinksAreNeitherRecordedNorFollowedWhenTested) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to play the victim";
  const std::string base = root.path(), user = base + "/user", secret = base + "/secret";
  ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
  std::filesystem::create_directories(user);
  std::filesystem::create_directories(secret);
  ASSERT_EQ(::chmod(secret.c_str(), 0700), 0);
  WriteFile(secret + "/shadow", "root's secret");
  ASSERT_EQ(::chmod((secret + "/shadow").c_str(), 0600), 0);
  ASSERT_EQ(::chown(user.c_str(), 65534, 65534), 0);
  auto asUser = [&](const std::string& script) {
    return test::RunProgram("/usr/bin/setpriv",
                            {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sh", "-c", script, user},
                            work.path());
  };
  auto made = asUser("cd \"$0\" && printf 'a program' > a.exe && printf 'a program' > same.exe && "
                     "ln -s " + secret + "/shadow shadow.exe");
  ASSERT_EQ(made.exitCode, 0) << made.err;
  ASSERT_EQ(::symlink((secret + "/shadow").c_str(), (user + "/root-link.exe").c_str()), 0);

  auto created = Run({user, "/CC"});
  EXPECT_EQ(created.exitCode, 0) << created.err;
  EXPECT_EQ(Rows(created), (std::vector<std::string>{Row(user + "/", "file crc.dat created")}));
  const std::string record = ReadFile(user + "/crc.dat");
  EXPECT_EQ(record.size(), 2 * 272u);
  EXPECT_EQ(record.find("shadow.exe"), std::string::npos);
  EXPECT_EQ(record.find("root-link.exe"), std::string::npos);

  auto swapped = asUser("cd \"$0\" && rm a.exe && ln -s same.exe a.exe");
  ASSERT_EQ(swapped.exitCode, 0) << swapped.err;
  auto tested = Run({user, "/TC", "/CFD"});
  EXPECT_EQ(tested.exitCode, 1) << tested.err;
  EXPECT_EQ(Rows(tested), (std::vector<std::string>{Row(user + "/a.exe", kChanged, "Unable to delete.")}));
  EXPECT_TRUE(std::filesystem::is_symlink(user + "/a.exe"));
  EXPECT_EQ(ReadFile(user + "/same.exe"), "a program");
}

}  // namespace
}  // namespace qv
