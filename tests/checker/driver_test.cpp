// The checksum run through the RunUi seam: modes, actions, companions,
// exceptions, lists, counters, log and failure messages.
#include "checker/checksum_driver.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/drives.h"
#include "shared/log.h"
#include "tests/checker/checker_texts.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

using checker_test::kChanged;
using checker_test::kCompanion;

// Runs whole checksum runs over a small real tree with one program in each of three folders,
// against an interface that records rows, statuses and messages. Session and interface live as
// long as the test, so counters, log lines and rows add up over its runs. Tests therefore note a
// size before a run and look at what came after it. The log goes to a separate folder, so the tree
// holds just what the test and the run put there.
class DriverTest : public ::testing::Test {
 protected:
  DriverTest() {
    session.texts.ApplyBuiltInEnglish();
    session.config.logFileName = work / "qvcheck.log";
    // The closing slash belongs to the value, because the tests append relative paths to it
    // directly.
    tree = root.path() + "/";
    std::filesystem::create_directories(tree + "sub/deep");
    WriteFile(tree + "top.exe", "top program");
    WriteFile(tree + "sub/lib.dll", "library");
    WriteFile(tree + "sub/readme.txt", "not a program");
    WriteFile(tree + "sub/deep/tool.com", "tool");
  }

  RunSummary Run(RunMode mode, const std::string& locality) {
    return RunChecksums(session, mode, locality, ui);
  }
  // Rows added by the last step only.
  std::vector<std::array<std::string, 4>> NewRows(size_t before) const {
    // The count must have been taken from the same rows, with none removed since; otherwise the
    // range would start past its end.
    return {ui.rows.begin() + static_cast<long>(before), ui.rows.end()};
  }

  // Declared first and so destroyed last: the two folders outlive the session and the interface,
  // whose rows can still hold a start folder open.
  TempDir root, work;
  std::string tree;
  CheckerSession session;
  RecordingRunUi ui;
};

TEST_F(DriverTest, CreateThenTestUnchanged) {
  RunSummary created = Run(RunMode::kCreate, tree);
  EXPECT_FALSE(created.failed);
  EXPECT_EQ(created.findings, 0);
  ASSERT_EQ(ui.rows.size(), 3u);  // sub/, sub/deep/, then the locality itself last
  EXPECT_EQ(ui.rows[0][1], tree + "sub/");
  EXPECT_EQ(ui.rows[1][1], tree + "sub/deep/");
  EXPECT_EQ(ui.rows[2], (std::array<std::string, 4>{"File", tree, "file crc.dat created", ""}));
  EXPECT_EQ(session.counters.crcFilesCreated, 3);
  EXPECT_EQ(ui.statuses.front(), "Scan in progress. Please wait . . .");
  // The closing status reads changed/checked. Creating checks nothing, and the test run below ends
  // with 0/3.
  EXPECT_EQ(ui.statuses.back(), "0/0");
  // Three folders are visited but the maximum is 2, one less than the number of rows. The position
  // is back at 0 when the run ends.
  EXPECT_EQ(ui.progressMaximum, 2);
  EXPECT_EQ(ui.progress, 0);

  size_t before = ui.rows.size();
  RunSummary tested = Run(RunMode::kTest, tree);
  EXPECT_EQ(tested.findings, 0);
  // Unchanged files raise the checked counter but add no row.
  EXPECT_TRUE(NewRows(before).empty());
  EXPECT_EQ(session.counters.checkedFiles, 3);
  EXPECT_EQ(session.counters.changedFiles, 0);
  EXPECT_EQ(ui.statuses.back(), "0/3");
}

TEST_F(DriverTest, ChangedByteNewLengthDeletedAndAddedFiles) {
  Run(RunMode::kCreate, tree);
  WriteFile(tree + "top.exe", "top programX");          // new length
  WriteFile(tree + "sub/lib.dll", "librarz");           // same length, one byte
  std::filesystem::remove(tree + "sub/deep/tool.com");  // gone: not counted
  WriteFile(tree + "sub/new.exe", "added later");       // not recorded: not reported
  size_t before = ui.rows.size();
  RunSummary s = Run(RunMode::kTest, tree);
  auto rows = NewRows(before);
  // The subfolder's finding comes before that of the locality, which is visited last.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::array<std::string, 4>{"File", tree + "sub/lib.dll", kChanged, ""}));
  EXPECT_EQ(rows[1], (std::array<std::string, 4>{"File", tree + "top.exe", kChanged, ""}));
  EXPECT_EQ(s.findings, 2);
  // Three files were recorded, but the deleted one is left out of the count, and the new one has
  // no record to be compared with.
  EXPECT_EQ(session.counters.checkedFiles, 2);
  EXPECT_EQ(session.counters.changedFiles, 2);
  EXPECT_EQ(session.outputList, (std::vector<std::string>{tree + "sub/lib.dll", tree + "top.exe"}));
  EXPECT_EQ(ui.statuses.back(), "2/2");
  // Tests never rewrite the record: the change is reported again.
  Run(RunMode::kTest, tree);
  // Counters run on over the runs of a session: 2 from the first test and 2 from this one.
  EXPECT_EQ(session.counters.changedFiles, 4);
}

TEST_F(DriverTest, ActionsOnChangedFiles) {
  struct Case {
    ChangedFileAction action;
    const char* cell;
    bool stays;
    bool renamed;
    bool readOnly;
  };
  // Restoring is refused for a file that could be deleted or renamed, and deleting is refused when
  // the file has no write bit. In both cases the file stays in place.
  const Case cases[] = {
      {ChangedFileAction::kReport, "", true, false, false},
      {ChangedFileAction::kRestore, "Unable to restore.", true, false, false},
      {ChangedFileAction::kDelete, "Deleted.", false, false, false},
      {ChangedFileAction::kDelete, "Unable to delete.", true, false, true},
      {ChangedFileAction::kRename, "Renamed.", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    WriteFile(tree + "top.exe", "top program");
    ::chmod((tree + "top.exe").c_str(), 0644);
    // Clears the name a rename gives, so that finding it later proves a rename in this case.
    std::filesystem::remove(tree + "top.ex_");
    session.config.changedFileAction = ChangedFileAction::kReport;
    // The record is made anew under kReport, so each case starts from a matching record and
    // differs just by the change that follows.
    Run(RunMode::kCreate, tree);
    WriteFile(tree + "top.exe", "top programm");
    if (c.readOnly) ::chmod((tree + "top.exe").c_str(), 0444);
    session.config.changedFileAction = c.action;
    session.outputList.clear();
    size_t before = ui.rows.size();
    size_t logBefore = session.LogLines.size();
    Run(RunMode::kTest, tree);
    auto rows = NewRows(before);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][3], c.cell);
    EXPECT_EQ(std::filesystem::exists(tree + "top.exe"), c.stays);
    // The renamed file keeps its name except for the last character, which becomes an underscore:
    // top.exe turns into top.ex_.
    EXPECT_EQ(std::filesystem::exists(tree + "top.ex_"), c.renamed);
    std::string expectedLog = tree + "top.exe - " + kChanged;
    if (*c.cell) expectedLog += std::string(" - ") + c.cell;
    // The finding is the first line the run adds; the statistics follow it. Without an action
    // there is no third part and no trailing dash.
    EXPECT_EQ(session.LogLines[logBefore], expectedLog + "\r\n");
    // The list takes files that were just reported. One that an action was tried on is left out,
    // even when the action failed.
    EXPECT_EQ(session.outputList.size(), c.action == ChangedFileAction::kReport ? 1u : 0u);
    // The refused restore is counted neither as a restored file nor as a failed restore.
    EXPECT_EQ(session.counters.restoredFiles + session.counters.filesFailedToRestore, 0);
  }
}

TEST_F(DriverTest, EveryKindOfRunGivesBackEveryDescriptor) {
  // A run holds a folder open at a time; none may stay open after it.
  WriteFile(tree + "top.com", "companion");
  WriteFile(tree + "sub/deep/tool.exe", "twin");
  // The output list is switched on so that the descriptor for writing it is covered as well.
  session.config.outputList = true;
  session.config.outputListName = work / "out.txt";
  // Listing this folder takes a descriptor of its own. The system gives out the lowest free
  // number, so it appears alike in both lists and they can be compared whole.
  const std::vector<std::string> before = test::ListFolder("/proc/self/fd");
  Run(RunMode::kCreate, tree);
  WriteFile(tree + "sub/lib.dll", "library changed");
  session.config.changedFileAction = ChangedFileAction::kRename;
  session.config.companionAction = CompanionAction::kDelete;
  Run(RunMode::kTest, tree);
  // The second folder does not exist, so a path that fails to open is part of what is checked.
  WriteFile(work / "folders.txt", tree + "sub\n" + tree + "gone\n");
  session.config.inputList = true;
  session.config.inputListName = work / "folders.txt";
  Run(RunMode::kTest, tree);
  Run(RunMode::kDelete, tree);
  // The rows hold their start folder for the action menu, until they go.
  EXPECT_FALSE(ui.rowFiles.empty());
  // Dropping the rows releases the start folders they hold, and has to come before the comparison.
  ui.TrimRows(0);
  EXPECT_EQ(test::ListFolder("/proc/self/fd"), before);
  // The runs did their work: a rename, a companion deleted, crc.dat gone again.
  EXPECT_TRUE(std::filesystem::exists(tree + "sub/lib.dl_"));
  EXPECT_FALSE(std::filesystem::exists(tree + "top.com"));
  EXPECT_FALSE(std::filesystem::exists(tree + "crc.dat"));
}

TEST_F(DriverTest, CompanionsWithEachActionAndExceptions) {
  struct Case {
    CompanionAction action;
    const char* cell;
    bool comStays;
  };
  const Case cases[] = {{CompanionAction::kReport, "", true},
                        {CompanionAction::kDelete, "Deleted.", false},
                        {CompanionAction::kRename, "Renamed.", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    // Removes what the rename case leaves, so that an earlier result cannot get in the way of the
    // next one.
    std::filesystem::remove(tree + "sub/LIB.CO_");
    WriteFile(tree + "sub/lib.exe", "exe");
    // The pair differs in case, lib.exe and LIB.COM, and must still be matched. The .com file is
    // the one reported and acted on, never the .exe.
    WriteFile(tree + "sub/LIB.COM", "com");
    session.config.companionAction = c.action;
    session.config.playSounds = true;
    int alerts = ui.alerts;
    size_t before = ui.rows.size();
    RunSummary s = Run(RunMode::kTest, tree);
    auto rows = NewRows(before);
    // No crc.dat has been created yet, so no changed file can add a row of its own.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::array<std::string, 4>{"File", tree + "sub/LIB.COM", kCompanion, c.cell}));
    EXPECT_EQ(s.findings, 1);
    EXPECT_EQ(ui.alerts, alerts + 1);
    EXPECT_EQ(std::filesystem::exists(tree + "sub/LIB.COM"), c.comStays);
  }
  EXPECT_EQ(session.counters.companionViruses, 3);

  // An excepted companion is counted but not shown; with exceptions off it is.
  WriteFile(tree + "sub/LIB.COM", "com");
  session.config.companionAction = CompanionAction::kReport;
  // The entry is written in another case than the path on disk, so exceptions are compared without
  // regard to case.
  session.exceptions.SetEntries({tree + "SUB/lib.com"});
  session.config.acceptExceptions = true;
  size_t before = ui.rows.size();
  int alerts = ui.alerts;
  // A create run this time: the search for companions is not limited to testing.
  RunSummary quiet = Run(RunMode::kCreate, tree);
  EXPECT_EQ(quiet.findings, 0);
  EXPECT_EQ(session.counters.companionViruses, 4);
  EXPECT_EQ(ui.alerts, alerts + 1);  // the sound comes before exceptions are looked at
  for (const auto& row : NewRows(before)) EXPECT_NE(row[2], kCompanion);
  session.config.acceptExceptions = false;
  EXPECT_EQ(Run(RunMode::kTest, tree).findings, 1);
}

TEST_F(DriverTest, ExceptionsOnAndOffForChangedFiles) {
  Run(RunMode::kCreate, tree);
  WriteFile(tree + "top.exe", "TOP PROGRAM");
  // The leading empty entry must not keep the one after it from being found.
  session.exceptions.SetEntries({"", tree + "TOP.EXE"});
  session.config.acceptExceptions = true;
  EXPECT_EQ(Run(RunMode::kTest, tree).findings, 0);
  // The excepted file still counts as checked but not as changed. An excepted companion differs:
  // it does raise its counter.
  EXPECT_EQ(session.counters.checkedFiles, 3);
  EXPECT_EQ(session.counters.changedFiles, 0);
  session.config.acceptExceptions = false;
  EXPECT_EQ(Run(RunMode::kTest, tree).findings, 1);
}

TEST_F(DriverTest, DeleteModeRemovesChecksumFiles) {
  EXPECT_EQ(Run(RunMode::kDelete, tree).findings, 0);
  EXPECT_TRUE(ui.rows.empty());
  // No crc.dat exists yet, and a folder without one adds neither a row nor a log line.
  ASSERT_EQ(session.LogLines.size(), 10u);  // the statistics block alone

  Run(RunMode::kCreate, tree);
  ::chmod((tree + "sub/crc.dat").c_str(), 0444);
  size_t before = ui.rows.size();
  Run(RunMode::kDelete, tree);
  auto rows = NewRows(before);
  ASSERT_EQ(rows.size(), 3u);
  // Every folder comes before its own subfolders, the locality last.
  EXPECT_EQ(rows[0], (std::array<std::string, 4>{"File", tree + "sub/", "file crc.dat could not be deleted", ""}));
  EXPECT_EQ(rows[1], (std::array<std::string, 4>{"File", tree + "sub/deep/", "file crc.dat deleted sucessfuly", ""}));
  // Two of three: the refused file is not counted, and the refusal does not stop the folders after
  // it.
  EXPECT_EQ(session.counters.crcFilesDeleted, 2);
  EXPECT_FALSE(std::filesystem::exists(tree + "crc.dat"));
  EXPECT_TRUE(std::filesystem::exists(tree + "sub/crc.dat"));
  bool logged = false;
  // The log line is the folder with its slash and the status text, joined without a separator.
  for (const auto& line : session.LogLines) logged |= line == tree + "sub/deep/file crc.dat deleted sucessfuly\r\n";
  EXPECT_TRUE(logged);
}

TEST_F(DriverTest, AReadOnlyCrcDatIsTestedButNeitherReplacedNorDeleted) {
  Run(RunMode::kCreate, tree);
  const std::string record = ReadFile(tree + "crc.dat");
  ::chmod((tree + "crc.dat").c_str(), 0444);
  WriteFile(tree + "top.exe", "top programX");

  size_t before = ui.rows.size();
  // The missing write bit does not keep the record from being read, so the change is found as
  // usual.
  EXPECT_EQ(Run(RunMode::kTest, tree).findings, 1);
  auto tested = NewRows(before);
  ASSERT_EQ(tested.size(), 1u);
  EXPECT_EQ(tested[0][1], tree + "top.exe");

  before = ui.rows.size();
  Run(RunMode::kCreate, tree);
  for (const auto& row : NewRows(before))
    EXPECT_FALSE(row[1] == tree && row[2] == "file crc.dat created") << "replaced a read-only crc.dat";
  // top.exe has grown from 11 to 12 bytes, so a rewritten record would differ. Equal bytes prove
  // that the file was not replaced.
  EXPECT_EQ(ReadFile(tree + "crc.dat"), record);

  before = ui.rows.size();
  Run(RunMode::kDelete, tree);
  bool refused = false;
  for (const auto& row : NewRows(before))
    refused |= row[1] == tree && row[2] == "file crc.dat could not be deleted";
  EXPECT_TRUE(refused);
  EXPECT_EQ(ReadFile(tree + "crc.dat"), record);
}

TEST_F(DriverTest, ACrcDatThatCannotBeCreatedIsReportedAndTheRunGoesOn) {
  struct Case {
    const char* what;
    // The lambda is called after the cleanup in the loop, so the obstacle is in place just for its
    // own case.
    std::function<void()> block;
    const char* reason;
  };
  const Case cases[] = {
      {"read-only crc.dat", [&] { WriteFile(tree + "sub/crc.dat", "old"); ::chmod((tree + "sub/crc.dat").c_str(), 0444); },
       "Permission denied"},
      {"a folder named crc.dat", [&] { std::filesystem::create_directory(tree + "sub/crc.dat"); }, "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Takes away the records of the previous case and its obstacle, which may be a read-only file
    // or a folder, hence the chmod and remove_all.
    for (const char* folder : {"", "sub/", "sub/deep/"}) {
      const std::string old = tree + folder + "crc.dat";
      if (std::filesystem::exists(old)) ::chmod(old.c_str(), 0644);
      std::filesystem::remove_all(old);
    }
    c.block();
    // Emptied so that the first line further down belongs to this run.
    session.LogLines.clear();
    size_t before = ui.rows.size();
    RunSummary s = Run(RunMode::kCreate, tree);
    // A refused crc.dat makes the run incomplete, not failed: it carries on to its end and shows
    // no finding. A write that breaks off is different and does fail the run, as in
    // WriteFailureIsShownAndEndsTheRun.
    EXPECT_TRUE(s.incomplete);
    EXPECT_FALSE(s.failed);
    EXPECT_EQ(s.findings, 0);
    const std::string status = std::string("file crc.dat could not be created (") + c.reason + ")";
    auto rows = NewRows(before);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::array<std::string, 4>{"File", tree + "sub/", status, ""}));
    // The folders after it are recorded all the same.
    EXPECT_EQ(rows[1][2], "file crc.dat created");
    EXPECT_EQ(rows[2][2], "file crc.dat created");
    EXPECT_EQ(session.LogLines.front(), tree + "sub/" + status + "\r\n");
    EXPECT_TRUE(std::filesystem::exists(tree + "sub/deep/crc.dat"));
  }
  // Nothing to record in a folder is no failure, and no row.
  std::filesystem::remove(tree + "sub/lib.dll");
  // sub/crc.dat is still a folder from the last case. With just a text file left beside it nothing
  // qualifies, so the obstacle goes unmentioned.
  size_t before = ui.rows.size();
  EXPECT_FALSE(Run(RunMode::kCreate, tree).incomplete);
  for (const auto& row : NewRows(before)) EXPECT_NE(row[1], tree + "sub/");
}

TEST_F(DriverTest, ExecutableFilesAreRecordedAndTestedOnlyWithTheSetting) {
  const std::string elf = std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(64, 'x');
  WriteFile(tree + "sub/linuxprog", elf);           // an ELF program, no execute bit
  WriteFile(tree + "sub/script", "#!/bin/sh\nexit 0\n");
  ::chmod((tree + "sub/script").c_str(), 0755);     // an extensionless script
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "on" : "off");
    session.config.executableFiles = on;
    // Counters add up over runs, so the checked count below needs a fresh start in each round.
    session.counters = {};
    // lib.dll still qualifies with the setting off, so this run replaces the record in sub/.
    // Otherwise the old one with the two programs would stay and they would be tested again.
    Run(RunMode::kCreate, tree);
    WriteFile(tree + "sub/linuxprog", elf + "patched");
    WriteFile(tree + "sub/script", "#!/bin/sh\nrm -rf ~\n");
    size_t before = ui.rows.size();
    Run(RunMode::kTest, tree);
    std::vector<std::string> changed;
    for (const auto& row : NewRows(before)) changed.push_back(row[1]);
    // Both files lie in the same folder, whose listing order is not fixed.
    std::sort(changed.begin(), changed.end());
    const std::vector<std::string> expected = {tree + "sub/linuxprog", tree + "sub/script"};
    EXPECT_EQ(changed, on ? expected : std::vector<std::string>{});
    // readme.txt is no program either way.
    EXPECT_EQ(session.counters.checkedFiles, on ? 5 : 3);
    // The original content is put back, so the next round records the unpatched files and changes
    // them again.
    WriteFile(tree + "sub/linuxprog", elf);
    WriteFile(tree + "sub/script", "#!/bin/sh\nexit 0\n");
  }
}

TEST_F(DriverTest, EmptyOrMissingLocalityEndsWithWarning) {
  // An empty, an absolute and a relative locality all have to end in the same way.
  for (std::string locality : {std::string(), tree + "missing", std::string("relative/missing")}) {
    SCOPED_TRACE(locality);
    ui.messages.clear();
    RunSummary s = Run(RunMode::kTest, locality);
    EXPECT_TRUE(s.failed);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].kind, MessageKind::kWarning);
    EXPECT_EQ(ui.messages[0].text, "No file(s) found in selected locality.");
  }
  // The run ends before the statistics are added, so there are no lines and no log file.
  EXPECT_TRUE(session.LogLines.empty());
  EXPECT_FALSE(std::filesystem::exists(work / "qvcheck.log"));
}

TEST_F(DriverTest, InputListServesOneRunAndTakesFoldersUnwalked) {
  session.config.inputList = true;
  session.config.inputListName = work / "missing.txt";
  // The locality is empty here and in the second run: the folders come from the list.
  RunSummary s = Run(RunMode::kCreate, "");
  EXPECT_TRUE(s.failed);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text,
            "Unable to open user list file.\n" + work / "missing.txt" + ": No such file or directory");
  // The switch is cleared even when the list could not be opened, so the next run goes back to its
  // locality.
  EXPECT_FALSE(session.config.inputList);

  // One good entry among an empty line, a line with a carriage return, a folder that does not
  // exist and a line of 3000 characters. The others are passed over without failing the run.
  WriteFile(work / "dirs.txt", "\n" + tree + "sub\r\n\r\n" + tree + "nowhere\n" + std::string(3000, 'x') + "\n");
  session.config.inputList = true;
  session.config.inputListName = work / "dirs.txt";
  size_t before = ui.rows.size();
  EXPECT_FALSE(Run(RunMode::kCreate, "").failed);
  auto rows = NewRows(before);
  ASSERT_EQ(rows.size(), 1u);  // sub/ only: its subfolder is not walked
  EXPECT_EQ(rows[0][1], tree + "sub/");
  EXPECT_FALSE(session.config.inputList);
  // An empty line taken as a folder and given a slash would mean the root folder; no record may
  // turn up there.
  EXPECT_FALSE(std::filesystem::exists("/crc.dat"));
}

TEST_F(DriverTest, StopWhileVisitingStillEndsTheRun) {
  session.config.outputList = true;
  session.config.outputListName = work / "out.txt";
  // Pressed once the folders are collected, at the first folder visited.
  ui.onEvents = [](RecordingRunUi& u) {
    // The maximum is still 0 while folders are collected, so waiting for a positive value moves
    // the stop to the visiting stage.
    if (u.progressMaximum > 0) u.RequestStop();
  };
  RunSummary s = Run(RunMode::kCreate, tree);
  // A stop at this stage is an ordinary end: no folder is recorded, but the statistics, the log
  // and the output list are still written.
  EXPECT_FALSE(s.failed);
  EXPECT_TRUE(ui.rows.empty());
  EXPECT_EQ(session.LogLines.size(), 10u);
  EXPECT_TRUE(std::filesystem::exists(work / "qvcheck.log"));
  EXPECT_TRUE(std::filesystem::exists(work / "out.txt"));
}

TEST_F(DriverTest, StopWhileCollectingEndsWithNothingWritten) {
  session.config.outputList = true;
  session.config.outputListName = work / "out.txt";
  // Stops at the first chance, which comes while the folders are still being collected.
  ui.onEvents = [](RecordingRunUi& u) { u.RequestStop(); };
  RunSummary s = Run(RunMode::kCreate, tree);
  // Unlike a stop during the visits, this one fails the run, and neither the statistics nor any
  // file is produced.
  EXPECT_TRUE(s.failed);
  EXPECT_TRUE(ui.rows.empty());
  EXPECT_TRUE(session.LogLines.empty());
  EXPECT_FALSE(std::filesystem::exists(work / "qvcheck.log"));
  EXPECT_FALSE(std::filesystem::exists(work / "out.txt"));
  EXPECT_FALSE(std::filesystem::exists(tree + "crc.dat"));
}

TEST_F(DriverTest, TwoRunsAccumulateCountersAndRepeatLogLines) {
  // a.com beside a.exe is a companion, found once in each of the two runs, which gives the count
  // of 2 below.
  WriteFile(tree + "a.exe", "a");
  WriteFile(tree + "a.com", "c");
  Run(RunMode::kCreate, tree);
  Run(RunMode::kTest, tree);
  EXPECT_EQ(session.counters.companionViruses, 2);
  std::string log = ReadFile(work / "qvcheck.log");
  // The second write (append) repeats the first run's lines after a new header.
  size_t first = log.find(tree + "a.com - " + kCompanion);
  ASSERT_NE(first, std::string::npos);
  size_t count = 0;
  // The step of one moves the search past the last hit; without it the same place would be found
  // forever.
  for (size_t at = 0; (at = log.find(tree + "a.com - ", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, 3u);  // once in the first log, twice in the second
  EXPECT_NE(log.find("Probably companion viruses :        2\r\n"), std::string::npos);
  EXPECT_NE(log.find("Quarvex.CRC for Windows 95-XP\r\n"), std::string::npos);

  // Clears rows and counters but keeps the log lines, so they would still be repeated by a later
  // log write.
  ClearHistory(session, ui);
  EXPECT_TRUE(ui.rows.empty());
  EXPECT_EQ(session.counters.companionViruses, 0);
  EXPECT_FALSE(session.LogLines.empty());
}

TEST_F(DriverTest, LogAndOutputListFailures) {
  // The second character is the letter O, so the text does not convert to a number.
  session.config.maxLogLengthText = "1O24";
  RunSummary s = Run(RunMode::kCreate, tree);
  EXPECT_TRUE(s.failed);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].kind, MessageKind::kError);
  EXPECT_NE(ui.messages[0].text.find("1O24"), std::string::npos);
  // Three lines for the created files and ten of statistics: the length is converted after the
  // lines are complete, so the failure does not lose them.
  EXPECT_EQ(session.LogLines.size(), 3u + 10u);  // the statistics came first

  session.config.maxLogLengthText = "1024";
  // With the log switched off, the run gets to the output list, whose missing folder is the
  // failure wanted here.
  session.config.statisticsToLogFile = false;
  session.config.outputList = true;
  session.config.outputListName = work / "no/such/folder/out.txt";
  ui.messages.clear();
  EXPECT_TRUE(Run(RunMode::kTest, tree).failed);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text,
            "Unable to open user list file.\n" + work / "no/such/folder/out.txt" + ": No such file or directory");
  // Neither run has written a log: the first failed on its length limit and the second had it
  // switched off.
  EXPECT_FALSE(std::filesystem::exists(work / "qvcheck.log"));

  session.config.outputListName = "";  // no name: skipped silently
  ui.messages.clear();
  EXPECT_FALSE(Run(RunMode::kTest, tree).failed);
  EXPECT_TRUE(ui.messages.empty());
}

// A crc.dat copied from elsewhere or forged: records naming files outside the
// folder, FIFOs or devices are passed over, never acted on.
TEST_F(DriverTest, RecordsOutsideTheFolderAreNeverTouched) {
  TempDir victimDir;
  std::string victim = victimDir / "victim.exe";
  WriteFile(victim, "precious");
  ASSERT_EQ(::mkfifo((tree + "pipe.exe").c_str(), 0644), 0);
  // Builds a record by hand with the length byte, the name and the lowest byte of each number set.
  auto record = [](const std::string& name) {
    std::string r(272, '\0');
    r[0] = static_cast<char>(name.size());
    r.replace(1, name.size(), name);
    r[256] = 1;  // length 1, sum 1: differs from anything real
    r[264] = 1;
    return r;
  };
  // An absolute path outside, a path with .. steps, a FIFO in the folder, a device and one proper
  // file. Reading the FIFO could wait forever and /dev/zero never ends, so they have to be passed
  // over before any content is read.
  WriteFile(tree + "crc.dat", record(victim) + record(tree + "sub/../../" +
                                                      victimDir.path().substr(1) + "/victim.exe") +
                                  record(tree + "pipe.exe") + record("/dev/zero") +
                                  record(tree + "top.exe"));
  // Deleting makes a wrong match visible as a lost file.
  session.config.changedFileAction = ChangedFileAction::kDelete;
  size_t before = ui.rows.size();
  Run(RunMode::kTest, tree);
  auto rows = NewRows(before);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][1], tree + "top.exe");
  EXPECT_EQ(ReadFile(victim), "precious");
  // Records that are passed over do not count as checked.
  EXPECT_EQ(session.counters.checkedFiles, 1);
}

TEST_F(DriverTest, TextsComeFromTheLanguage) {
  // The quotes keep the space at the end of the last text, which the statistics line needs before
  // its number.
  WriteFile(work / "x.crd", "[Windows]\r\nDlgFileCRCDATCreated=angelegt\r\nDlgObjectFile=Datei\r\n"
                            "DlgCheckedFiles=\"Gepruft: \"\r\n");
  session.texts.ApplyLanguageFile(work / "x.crd");
  // The locality has no closing slash, yet the log line below shows one before the status.
  Run(RunMode::kCreate, tree + "sub/deep");
  ASSERT_EQ(ui.rows.size(), 1u);
  EXPECT_EQ(ui.rows[0][0], "Datei");
  EXPECT_EQ(ui.rows[0][2], "angelegt");
  EXPECT_EQ(session.LogLines[0], tree + "sub/deep/angelegt\r\n");
  // The number is set right-aligned in eight columns after the text, so seven spaces follow the
  // one from the language file.
  EXPECT_EQ(session.LogLines[2], "Gepruft:        0\r\n");
}

TEST_F(DriverTest, DriveLocalitiesWithoutDrivesEndWithWarning) {
  // The locality "+" asks for remote drives, so the warning can be expected just where there are
  // none.
  if (!platform::DrivesOfKind(platform::ListDrivesPresent(), platform::kDriveRemote).empty()) GTEST_SKIP() << "this machine has remote drives";
  RunSummary s = Run(RunMode::kTest, "+");
  EXPECT_TRUE(s.failed);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].kind, MessageKind::kWarning);
  EXPECT_EQ(ui.messages[0].text, "No remote drive(s) found.");
  EXPECT_TRUE(session.LogLines.empty());
}

// A crc.dat that cannot be written ends the run with the system's error.
TEST_F(DriverTest, WriteFailureIsShownAndEndsTheRun) {
  // With top.exe the locality has five records, 1360 bytes against a limit of 600. The subfolders
  // need 272 bytes each and stay below it.
  for (int i = 0; i < 4; ++i) WriteFile(tree + "p" + std::to_string(i) + ".exe", "abc");
  WriteFile(tree + "crc.dat", "previous");
  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Without this the signal for the exceeded limit would end the test program instead of letting
  // the write return an error.
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 600;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  RunSummary s = Run(RunMode::kCreate, tree);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  // The limit is lifted again by now, so it cannot disturb the files of later tests.
  EXPECT_TRUE(s.failed);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].kind, MessageKind::kError);
  EXPECT_NE(ui.messages[0].text.find(tree + "crc.dat"), std::string::npos);
  EXPECT_EQ(ReadFile(tree + "crc.dat"), "previous");
  // The run ends at the failed write and does not go on to the log.
  EXPECT_FALSE(std::filesystem::exists(work / "qvcheck.log"));
}

TEST_F(DriverTest, ReportMenuActionsCountInTheNextStatistics) {
  Run(RunMode::kCreate, tree);
  for (const char* changed : {"top.exe", "sub/lib.dll", "sub/deep/tool.com"}) WriteFile(tree + changed, "changed");
  // A fresh interface drops the rows of the create run, which name folders, and leaves those of
  // the changed files.
  ui = RecordingRunUi();
  Run(RunMode::kTest, tree);
  // Finds the file kept for the row that shows a path, or null when there is none. The pointer
  // leads into ui.rowFiles, so it is good until rows are trimmed or ui is replaced.
  auto rowFile = [&](const std::string& path) -> const ReportedFile* {
    for (size_t i = 0; i < ui.rows.size(); ++i) {
      // The files are keyed by row number counted from 1, while the rows themselves are counted
      // from 0.
      auto found = ui.rowFiles.find(static_cast<int>(i) + 1);
      if (ui.rows[i][1] == path && found != ui.rowFiles.end()) return &found->second;
    }
    return nullptr;
  };
  ASSERT_NE(rowFile(tree + "top.exe"), nullptr);
  ASSERT_NE(rowFile(tree + "sub/lib.dll"), nullptr);
  ASSERT_NE(rowFile(tree + "sub/deep/tool.com"), nullptr);
  EXPECT_EQ(ApplyReportMenuAction(session, ReportMenuAction::kRename, rowFile(tree + "top.exe")), "Renamed.");
  EXPECT_TRUE(std::filesystem::exists(tree + "top.ex_"));
  EXPECT_EQ(ApplyReportMenuAction(session, ReportMenuAction::kDelete, rowFile(tree + "sub/lib.dll")), "Deleted.");
  // The row still knows its file after the deletion, but the file is gone, so a repeated action
  // fails.
  EXPECT_EQ(ApplyReportMenuAction(session, ReportMenuAction::kDelete, rowFile(tree + "sub/lib.dll")),
            "Unable to delete.");
  EXPECT_EQ(ApplyReportMenuAction(session, ReportMenuAction::kRename, rowFile(tree + "top.exe")),
            "Unable to rename.");
  // A row that knows no file is acted on by nothing.
  EXPECT_EQ(ApplyReportMenuAction(session, ReportMenuAction::kDelete, nullptr), "Unable to delete.");
  EXPECT_TRUE(std::filesystem::exists(tree + "sub/deep/tool.com"));
  EXPECT_EQ(ApplyReportMenuAction(session, ReportMenuAction::kRestore, rowFile(tree + "sub/deep/tool.com")),
            "Unable to restore.");
  // No action gives an empty text, not a failure message.
  EXPECT_EQ(ApplyReportMenuAction(session, ReportMenuAction::kNone, rowFile(tree + "sub/deep/tool.com")), "");
  // Menu actions raise the session's counters, which this run prints. Each line shows 1, so the
  // repeated attempts that failed were not counted, and neither are the crc.dat files deleted by
  // the run itself.
  Run(RunMode::kDelete, tree);
  bool renamed = false, deleted = false;
  for (const auto& line : session.LogLines) {
    renamed |= line == "Renamed files              :        1\r\n";
    deleted |= line == "Deleted files              :        1\r\n";
  }
  EXPECT_TRUE(renamed);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(session.counters.restoredFiles, 0);
}

// A changed-file row acts, from the report menu, on the file judged at the
// path the row shows only: not on one reached through a folder swapped for a
// link since (here to root's folder holding the file the link in the tree
// led to), nor on a new file given the inode of the judged one after it was
// deleted, nor on the judged file once its start folder was moved away.
TEST_F(DriverTest, ReportMenuActionsNeverReachAnotherFile) {
  enum class Change { kNone, kFolderSwappedForLink, kInodeReused, kStartMoved };
  const struct {
    const char* name;
    Change change;
    const char* result;
  } cases[] = {
      {"unchanged", Change::kNone, "Deleted."},
      {"link", Change::kFolderSwappedForLink, "Unable to delete."},
      {"reuse", Change::kInodeReused, "Unable to delete."},
      {"moved", Change::kStartMoved, "Unable to delete."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir base;
    const std::string start = base / "tree/", outside = base / "outside/";
    std::filesystem::create_directories(start + "box");
    std::filesystem::create_directories(outside);
    std::string judged = start + "box/tool.exe";
    if (c.change == Change::kFolderSwappedForLink) {
      WriteFile(outside + "tool.exe", "root's tool");
      // The program in the tree is a link to the outside file, so writing to it below changes the
      // outside file.
      std::filesystem::create_symlink(outside + "tool.exe", judged);
    } else {
      WriteFile(judged, "tool");
    }
    ui = RecordingRunUi();
    // Rows, counters and log lines of the previous case must not reach this one. The new session
    // has also lost the fixture's log name, which is why the log is switched off next.
    session = CheckerSession();
    session.texts.ApplyBuiltInEnglish();
    session.config.statisticsToLogFile = false;
    Run(RunMode::kCreate, start);
    WriteFile(judged, "tool, changed");
    Run(RunMode::kTest, start);
    // A file judged through a link is no file of the tree: its row may know none.
    if (c.change != Change::kFolderSwappedForLink) {
      ASSERT_EQ(ui.rowFiles.size(), 1u);
    }
    // Null stands for a row that knows no file, and the action must then refuse as well.
    const ReportedFile* file = ui.rowFiles.empty() ? nullptr : &ui.rowFiles.begin()->second;
    struct stat tested {};
    // stat follows links, so this is the identity of the file whose content was tested.
    ASSERT_EQ(::stat(judged.c_str(), &tested), 0);

    std::string victim = judged;
    if (c.change == Change::kFolderSwappedForLink) {
      std::filesystem::rename(start + "box", start + "box.away");
      // The path in the row now leads through the link to the outside file, so opening it by name
      // would reach a file with the same content under another folder.
      std::filesystem::create_directory_symlink(outside, start + "box");
      victim = outside + "tool.exe";
    } else if (c.change == Change::kInodeReused) {
      std::filesystem::remove(judged);
      victim.clear();
      // Files are made until one gets the freed inode. The ones that miss are kept, so that each
      // further file has to take another number.
      for (int i = 0; i < 1000 && victim.empty(); ++i) {
        const std::string made = start + "box/new-" + std::to_string(i);
        WriteFile(made, "new file");
        struct stat st {};
        // Inode numbers are unique within one device, so both values are compared.
        if (::stat(made.c_str(), &st) == 0 && st.st_ino == tested.st_ino && st.st_dev == tested.st_dev) victim = made;
      }
      if (victim.empty()) GTEST_SKIP() << "the file system gave the freed inode to no new file";
      // The new file takes the old path too, so that neither path nor inode number tells it from
      // the judged one.
      std::filesystem::rename(victim, judged);
      victim = judged;
    } else if (c.change == Change::kStartMoved) {
      // The judged file itself is unharmed but no longer at the path shown. An empty folder takes
      // its place there, so the start folder seems to exist while a handle held on the old one
      // would still reach the file.
      std::filesystem::rename(base / "tree", base / "tree.away");
      std::filesystem::create_directories(start + "box");
      victim = base / "tree.away/box/tool.exe";
    }
    // Read before the action, so that a victim that survives can also be checked for unchanged
    // content.
    const std::string content = ReadFile(victim);
    EXPECT_EQ(ApplyReportMenuAction(session, ReportMenuAction::kDelete, file), c.result);
    EXPECT_EQ(std::filesystem::exists(victim), c.change != Change::kNone);
    if (c.change != Change::kNone && std::filesystem::exists(victim)) {
      EXPECT_EQ(ReadFile(victim), content);
    }
  }
}

TEST(ParseWholeNumberTest, AcceptsOnlyWholeNumbers) {
  // A leading space is accepted, while the list further down shows that a trailing one is not.
  const std::pair<const char*, int32_t> good[] = {{"1024", 1024}, {"-5", -5}, {"0", 0}, {" 1", 1}};
  for (const auto& [text, value] : good) {
    const platform::Result<int32_t> parsed = ParseWholeNumber(text);
    ASSERT_TRUE(parsed.ok()) << text;
    EXPECT_EQ(*parsed, value) << text;
  }
  // Anything else fails with the conversion error as its text.
  for (const char* bad : {"", "12a", "1 ", "1.5", "99999999999", "-"}) {
    // The bad values include a number beyond 2147483647, the largest int32_t, which must fail
    // instead of wrapping, and a sign without digits.
    const platform::Result<int32_t> parsed = ParseWholeNumber(bad);
    ASSERT_FALSE(parsed.ok()) << bad;
    // The text is quoted as it was given, so an empty value shows as a pair of quotes.
    EXPECT_EQ(parsed.failure().Text(), "'" + std::string(bad) + "' is not a valid integer value");
  }
}

}  // namespace
}  // namespace qv
