// The memory test against real helper processes that keep crafted Win32
// programs mapped, with the built-in engine and definition tables.
#include "scanner/app/memory_test.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "scanner/engine/format_recognition.h"
#include "shared/log.h"
#include "tests/memory_test/memory_fixtures.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

// A module listed by name only, of process 7.
platform::RunningModule Module(const std::string& path) {
  // Only the path and the number are filled in. The process handle keeps its default, so tests
  // that use this exercise listings without one.
  platform::RunningModule module;
  module.path = path;
  module.processId = 7;
  return module;
}

using Row = std::array<std::string, 4>;

// The engine over the built-in definitions, loaded once for every test here.
const DetectionEngine& BuiltIn() {
  // The set is made with new and not deleted, so it is still there when static objects such as the
  // engine below are destroyed at the end of the program.
  static const DefinitionSet& definitions = *[] {
    auto* loaded = new DefinitionSet;
    LoadDefinitionTables(*loaded, {});
    return loaded;
  }();
  // Tests that need another behaviour copy this engine and replace one stage of the copy. A
  // replacement may still forward to BuiltIn(), which stays as it was built.
  static const DetectionEngine engine = BuiltInEngine(definitions);
  return engine;
}

// Holds all that one memory test works on. The tests change session_ and ui_ after run_ was made
// and expect the run to see it, so they must assign to these objects in place. RunOn carries out
// the test, and its effects are then read from ui_, stats_ and session_.LogLines.
class MemoryTestBase : public ::testing::Test {
 protected:
  // The defaults come first because they would overwrite the settings chosen after them. The
  // built-in English texts are needed since the tests compare rows, statuses and log lines word
  // for word.
  void SetUp() override {
    StartupDefaults(session_.config);
    session_.texts.ApplyBuiltInEnglish();
    ScannerSettings& s = session_.config.settings;
    // Tests that replace or count the checksum stage rely on this being on.
    s.CRCAnalysis = 1;
    s.PlaySoundsIfInfiltrationFound = 0;
    SelectMemoryAction(Action::Report);
    // Many tests compare the whole log, so it has to start empty.
    session_.LogLines.clear();
  }

  // A failed ASSERT here leaves only this helper. When a test body calls it, that body runs on
  // with the old action, although the test is already marked as failed.
  void SelectMemoryAction(Action action) {
    ASSERT_TRUE(ActionGroups()[kInfectedObjectInMemory].Select(session_.config.settings, action));
  }

  // Returns the full path, which serves both as the helper's argument and as the name expected in
  // rows and log lines.
  std::string Write(const std::string& name, const std::string& data) {
    std::string path = dir_ / name;
    test::WriteFile(path, data);
    return path;
  }

  // A memory test of the helper's modules only, so that a cure never reaches
  // a process of someone else.
  ModuleListing RunOn(test::MapHelper& helper, const DetectionEngine& engine = BuiltIn()) {
    // The number is copied and stays the same after the helper has ended, so the listing can be
    // asked for by number even then.
    uint32_t pid = helper.pid();
    return RunMemoryTest(run_, engine, [pid] { return platform::ListModulesOfProcess(pid); });
  }

  // Rows and log lines that name files of this test's folder.
  std::vector<Row> OwnRows() const {
    // Column 1 of a row holds the path. A listing of the whole system can also bring rows about
    // processes that have nothing to do with this test.
    std::vector<Row> rows;
    for (const Row& r : ui_.rows)
      if (r[1].starts_with(dir_.path())) rows.push_back(r);
    return rows;
  }

  test::TempDir dir_;
  ScannerSession session_;
  ScanStatistics stats_;
  LogFileOptions logOptions_;
  RecordingRunUi ui_;
  // Must stay below the four members it is built from: members are initialised in the order of
  // their declaration.
  ScannerRun run_{session_, stats_, logOptions_, ui_};
};

// Tests that run helper processes hold the lock that keeps them apart from
// those of other test programs running at the same time.
class MemoryTestTest : public MemoryTestBase {
 protected:
  // Taken after the base members are made and before SetUp, and waits there while another test
  // program holds it. It is released with the fixture, after the helpers local to the test body
  // are gone.
  test::HelperLock lock_;
};

// Checks the ground the other tests stand on: if the crafted files were no longer recognised,
// those tests would fail for reasons hard to see. ValueOr(0) turns a failed recognition into 0,
// which equals neither expected number.
TEST_F(MemoryTestTest, CraftedProgramsAreWin32) {
  EXPECT_EQ(RecognizeFormat(Write("plain.dll", test::CraftedWin32(512, true))).ValueOr(0), 123);
  EXPECT_EQ(RecognizeFormat(Write("upx.dll", test::CraftedWin32(512, true, true))).ValueOr(0), 25);
  EXPECT_EQ(RecognizeFormat(Write("page.dll", test::StartPageFile(false))).ValueOr(0), 123);
}

// Both actions must leave the process alone and write the same row, with an empty last column and
// no ending on the log line.
TEST_F(MemoryTestTest, ReportAndPromptWriteTheRowAndTheLogLine) {
  for (Action action : {Action::Report, Action::Prompt}) {
    SelectMemoryAction(action);
    ui_ = RecordingRunUi();
    // The earlier line shows that a run appends to the log, while rows and counters start afresh.
    // The counters are still expected to be 1 in the second pass, though nothing here resets them.
    session_.LogLines = {"earlier line\r\n"};
    std::string path = Write("infected.dll", test::CraftedWin32(512, true));
    // Lives for one pass of the loop, so it is killed before the next pass writes the file of the
    // same name again.
    test::MapHelper helper({path});
    const ModuleListing listing = RunOn(helper);

    const Row expected{"Memory:", path, std::string(" infected with ") + test::kCihKillerName, ""};
    EXPECT_EQ(ui_.rows, std::vector<Row>{expected});
    // The row knows the module file read, for an action chosen on it later.
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Device and inode together identify the file itself, whatever name it is reached by.
    const platform::FileIdentity read{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    // Checked first because the lines below look up entry 1. The files are numbered from 1, while
    // ui_.rows counts from 0.
    ASSERT_EQ(ui_.rowFiles.size(), 1u);
    EXPECT_EQ(ui_.rowFiles[1].tested.identity, read);
    // The folder is kept without its leading slash but with the closing one: "/tmp/x/infected.dll"
    // is "tmp/x/" and "infected.dll".
    EXPECT_EQ("/" + ui_.rowFiles[1].folder + ui_.rowFiles[1].name, path);
    EXPECT_EQ(session_.LogLines, (std::vector<std::string>{
                            "earlier line\r\n",
                            "Memory:" + path + " infected with " + test::kCihKillerName + "\r\n"}));
    // The ELF image and libraries of the helper are not Win32 programs: not counted.
    EXPECT_EQ(stats_.CheckedCount, 1);
    EXPECT_EQ(stats_.InfectedCount, 1);
    EXPECT_EQ(stats_.ReportRowCount, 1);
    EXPECT_TRUE(run_.findingsReported);
    EXPECT_TRUE(helper.Running()) << "reporting must not end the process";
    ASSERT_FALSE(ui_.statuses.empty());
    EXPECT_EQ(ui_.statuses.front(), "Scanning memory, please wait . . . ");
    EXPECT_NE(std::find(ui_.statuses.begin(), ui_.statuses.end(), "Process in memory: " + path),
              ui_.statuses.end());
    EXPECT_EQ(ui_.statuses.back(), "WARNING: Found infiltration(s) in memory!");
    EXPECT_EQ(ui_.progress, 0);
    // The maximum is the index of the last module, while events are handled once for each module:
    // five modules give a maximum of 4 and five passes. The position is back at 0 when the test is
    // over.
    EXPECT_EQ(ui_.progressMaximum, static_cast<int>(listing.ModuleList.size()) - 1);
    EXPECT_EQ(ui_.eventPasses, static_cast<int>(listing.ModuleList.size()));
    EXPECT_TRUE(ui_.messages.empty());
  }
}

// The outcome of the action appears twice: as the last column of the row, and after " - " at the
// end of the log line.
TEST_F(MemoryTestTest, CureEndsTheProcessAndSaysSo) {
  SelectMemoryAction(Action::Cure);
  std::string path = Write("infected.dll", test::CraftedWin32(512, true));
  test::MapHelper helper({path});
  RunOn(helper);

  const Row expected{"Memory:", path, std::string(" infected with ") + test::kCihKillerName,
                     "Process terminated."};
  EXPECT_EQ(ui_.rows, std::vector<Row>{expected});
  EXPECT_EQ(session_.LogLines, std::vector<std::string>{"Memory:" + path + " infected with " + test::kCihKillerName +
                                               " - Process terminated.\r\n"});
  // WaitEnded also reaps the helper, which is a child of this program. SIGKILL tells the cure from
  // the helper's own two-minute alarm, which would end it with SIGALRM.
  int signal = 0;
  ASSERT_TRUE(helper.WaitEnded(10000, signal));
  EXPECT_EQ(signal, SIGKILL);
  EXPECT_EQ(stats_.InfectedCount, 1);
  EXPECT_EQ(ui_.statuses.back(), "WARNING: Found infiltration(s) in memory!");
}

TEST_F(MemoryTestTest, CureOfAProcessThatEndedAfterItsModuleWasReadIsUnableToTerminate) {
  SelectMemoryAction(Action::Cure);
  std::string path = Write("infected.dll", test::CraftedWin32(512, true));
  test::MapHelper helper({path});
  // The process ends (and is reaped) while its module is tested.
  DetectionEngine engine = BuiltIn();
  // Kill also reaps the helper. That matters, because an ended child that is not yet reaped keeps
  // its number and can still be signalled without an error. The call is then passed on, so the
  // module is found infected and the cure is tried on a process that is gone.
  engine.exe32 = [&](ScanFile& f) {
    helper.Kill();
    return BuiltIn().exe32(f);
  };
  RunOn(helper, engine);

  EXPECT_EQ(ui_.rows, (std::vector<Row>{{"Memory:", path,
                                         std::string(" infected with ") + test::kCihKillerName,
                                         "Unable to terminate."}}));
  EXPECT_EQ(session_.LogLines, std::vector<std::string>{"Memory:" + path + " infected with " + test::kCihKillerName +
                                               " - Unable to terminate.\r\n"});
}

TEST_F(MemoryTestTest, AProcessThatEndedBeforeItsModulesAreTestedHasNothingLeftToTest) {
  SelectMemoryAction(Action::Cure);
  std::string path = Write("infected.dll", test::CraftedWin32(512, true));
  test::MapHelper helper({path});
  // Events are handled for the first time after the listing is made but before the infected module
  // is tested. Later passes call Kill again, which returns at once for a reaped helper.
  ui_.onEvents = [&](RecordingRunUi&) { helper.Kill(); };
  const ModuleListing listing = RunOn(helper);

  // The listing was made while the helper lived, so it is not empty. The infected file is still on
  // disk too, so a count of 0 shows that the module was not simply read by its path.
  EXPECT_FALSE(listing.ModuleList.empty());
  EXPECT_TRUE(ui_.rows.empty());
  EXPECT_TRUE(session_.LogLines.empty());
  EXPECT_EQ(stats_.CheckedCount, 0);
  EXPECT_EQ(ui_.statuses.back(), "No infiltration(s) found in memory.");
}

// The listed process ends before its modules are opened and its number goes
// to another process that maps an infected file: the /proc entries of that
// number now lead into the newcomer. Modelled without a pid namespace by
// listing the newcomer's modules under the handle of a process that has
// ended. Nothing of the newcomer may be tested, shown or acted on under the
// listed process's names.
TEST_F(MemoryTestTest, AModuleOfAProcessThatEndedIsNotOpenedThroughItsReusedNumber) {
  SelectMemoryAction(Action::Cure);
  std::string path = Write("infected.dll", test::CraftedWin32(512, true));
  // The type is spelled out because a bare {} would fit a HelperCommand as well as a list of
  // arguments. Without files to map, this helper reports ready at once.
  test::MapHelper listed(std::vector<std::string>{});
  // The handle has to be opened while the process lives, and the process has to be reaped before
  // the test starts, so that the handle stands for an ended process.
  std::shared_ptr<platform::ProcessHandle> held = platform::ProcessHandle::Open(listed.pid());
  ASSERT_NE(held, nullptr);
  listed.Kill();
  test::MapHelper newcomer({path});
  const uint32_t newcomerPid = newcomer.pid();
  const ModuleListing listing = RunMemoryTest(run_, BuiltIn(), [&] {
    std::vector<platform::RunningModule> modules = platform::ListModulesOfProcess(newcomerPid);
    // Only the handle is exchanged. Path and number remain those of the living newcomer, so a test
    // that went by the number would find the infected file.
    for (platform::RunningModule& m : modules) m.process = held;
    return modules;
  });

  EXPECT_FALSE(listing.ModuleList.empty());
  EXPECT_TRUE(ui_.rows.empty());
  EXPECT_TRUE(session_.LogLines.empty());
  EXPECT_EQ(stats_.CheckedCount, 0);
  // With the cure chosen, a verdict reached through the wrong process would have ended this one.
  EXPECT_TRUE(newcomer.Running());
}

// A process in a mount namespace of its own maps, at a path, a file other
// than the one this side sees at that path: the module tested is the file
// the process mapped.
TEST_F(MemoryTestTest, TheModuleTestedIsTheFileMappedNotTheFileOfThatNameHere) {
  // Making a mount namespace usually takes privileges, so the test is skipped where a trial run
  // fails.
  if (!test::CommandSucceeds("unshare -m --propagation private true"))
    GTEST_SKIP() << "no mount namespace can be made here";
  SelectMemoryAction(Action::Cure);
  struct Case {
    const char* what;
    bool infectedHere;    // the file at the path on this side
    bool infectedMapped;  // the file the process mapped at that path
  };
  // The two cases are opposites, so reading the file that this side sees at the path gives the
  // wrong verdict in both.
  const Case cases[] = {
      {"clean file mapped over an infected name", true, false},
      {"infected file mapped over a clean name", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui_ = RecordingRunUi();
    session_.LogLines.clear();
    const std::string shown = Write("module.dll", test::CraftedWin32(512, c.infectedHere));
    const std::string mapped = Write("other.dll", test::CraftedWin32(600, c.infectedMapped));
    // The word "sh" fills $0, so $1 is the file to mount, $2 the path it covers and $3 the helper.
    // Private propagation keeps the mount out of this side's view, and exec keeps the process
    // number, so pid() names the helper itself.
    test::MapHelper helper(test::HelperCommand{
        {"unshare", "-m", "--propagation", "private", "/bin/sh", "-c",
         "mount --bind \"$1\" \"$2\" && exec \"$3\" \"$2\"", "sh", mapped, shown, QV_MAP_HELPER}});
    const ModuleListing listing = RunOn(helper);

    const std::vector<std::string>& modules = listing.ModuleList;
    EXPECT_NE(std::find(modules.begin(), modules.end(), shown), modules.end()) << "listed by its name";
    // Holds in both cases: a clean Win32 module is counted as well.
    EXPECT_EQ(stats_.CheckedCount, 1);
    if (c.infectedMapped) {
      EXPECT_EQ(ui_.rows, (std::vector<Row>{{"Memory:", shown,
                                             std::string(" infected with ") + test::kCihKillerName,
                                             "Process terminated."}}));
      int signal = 0;
      EXPECT_TRUE(helper.WaitEnded(10000, signal));
    } else {
      EXPECT_TRUE(ui_.rows.empty());
      EXPECT_TRUE(session_.LogLines.empty());
      EXPECT_TRUE(helper.Running()) << "a process with nothing infected was ended";
    }
  }
}

TEST_F(MemoryTestTest, AModuleDeletedAfterLoadingIsTestedAndShownByItsName) {
  SelectMemoryAction(Action::Cure);
  std::string path = Write("self-deleting.dll", test::CraftedWin32(512, true));
  // A flag of the helper applies to the next file named, so it must stand before the path.
  test::MapHelper helper({"--unlink", path});
  // The helper says it is ready only after unlinking, so the file is surely gone by now.
  ASSERT_FALSE(std::filesystem::exists(path));
  RunOn(helper);

  // The kernel marks the path of a deleted mapping with " (deleted)" in /proc. The row and the log
  // line must show the plain path.
  EXPECT_EQ(ui_.rows, (std::vector<Row>{{"Memory:", path, std::string(" infected with ") + test::kCihKillerName,
                                         "Process terminated."}}));
  EXPECT_EQ(session_.LogLines, std::vector<std::string>{"Memory:" + path + " infected with " + test::kCihKillerName +
                                               " - Process terminated.\r\n"});
  int signal = 0;
  ASSERT_TRUE(helper.WaitEnded(10000, signal));
  EXPECT_EQ(signal, SIGKILL);
}

// The listed process ends while its module is tested and another takes its
// number (arranged inside a pid namespace of its own): the cure must not
// reach the newcomer.
TEST_F(MemoryTestTest, ACureNeverEndsAProcessThatTookTheNumberOfTheOneListed) {
  if (!test::CommandSucceeds("unshare -p -f --mount-proc true")) GTEST_SKIP() << "no pid namespace can be made here";
  // With -f the probe runs as a child of unshare, which is needed because a new pid namespace
  // holds only processes started after it is made.
  test::ProcessResult r =
      test::RunProgram("/usr/bin/unshare", {"-p", "-f", "--mount-proc", QV_PID_REUSE_PROBE, dir_.path()}, dir_.path());
  // A probe that fails is an error. Only a probe that ran well but did not get the number used
  // again leads to the skip below.
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  if (r.out.find("reused=1\n") == std::string::npos) GTEST_SKIP() << "the number could not be handed on: " << r.out;
  EXPECT_NE(r.out.find("action=Unable to terminate.\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("survived=1\n"), std::string::npos) << r.out;
}

// To kill(2) the number 0 means the caller's whole process group, which here would include the
// test program itself.
TEST_F(MemoryTestTest, TerminateProcessByIdZeroIsFalse) { EXPECT_FALSE(TerminateProcessById(0)); }

TEST_F(MemoryTestTest, ChecksumTestRunsOnlyWithCrcAnalysis) {
  struct Case {
    const char* what;
    uint8_t crcAnalysis;
    bool win32Infected;
    const char* verdict;  // nullptr: no row
  };
  // A file matching both records must give one verdict and count as one infection, with the Win32
  // record named whether or not the checksum test runs.
  const Case cases[] = {
      {"checksum match, CRC analysis off", 0, false, nullptr},
      {"checksum match, CRC analysis on", 1, false, test::kStartPageName},
      {"both match: the Win32 record wins", 1, true, test::kCihKillerName},
      {"both match, CRC analysis off", 0, true, test::kCihKillerName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session_.config.settings.CRCAnalysis = c.crcAnalysis;
    // Cleared by hand because a run leaves old log lines in place. Rows and counters need no reset
    // here, since each run starts them anew.
    session_.LogLines.clear();
    int crcCalls = 0;
    DetectionEngine engine = BuiltIn();
    // Counts the calls and passes them on, so the verdicts remain those of the built-in engine.
    engine.crc = [&crcCalls](ScanFile& f) {
      ++crcCalls;
      return BuiltIn().crc(f);
    };
    std::string path = Write("page.dll", test::StartPageFile(c.win32Infected));
    test::MapHelper helper({path});
    RunOn(helper, engine);

    // This includes the third case: the checksum test runs once there although the Win32 record
    // gives the verdict.
    EXPECT_EQ(crcCalls, c.crcAnalysis ? 1 : 0);
    EXPECT_EQ(stats_.CheckedCount, 1);
    if (c.verdict == nullptr) {
      EXPECT_TRUE(ui_.rows.empty());
      EXPECT_TRUE(session_.LogLines.empty());
      EXPECT_EQ(stats_.InfectedCount, 0);
      EXPECT_EQ(ui_.statuses.back(), "No infiltration(s) found in memory.");
    } else {
      ASSERT_EQ(ui_.rows.size(), 1u);
      EXPECT_EQ(ui_.rows[0][2], std::string(" infected with ") + c.verdict);
      EXPECT_EQ(stats_.InfectedCount, 1);
    }
  }
}

TEST_F(MemoryTestTest, UpxPackedModuleIsTestedWithoutAPackerRow) {
  // Turned on so that a row about the packer could appear at all. The clean packed file would then
  // show it, having no infection to report.
  session_.config.settings.RecognizePackedFile = 1;
  std::string packed = Write("packed.dll", test::CraftedWin32(512, true, true));
  std::string clean = Write("clean.dll", test::CraftedWin32(512, false, true));
  test::MapHelper helper({packed, clean});
  RunOn(helper);

  EXPECT_EQ(ui_.rows, (std::vector<Row>{{"Memory:", packed,
                                         std::string(" infected with ") + test::kCihKillerName, ""}}));
  EXPECT_EQ(stats_.CheckedCount, 2);
}

TEST_F(MemoryTestTest, StartsFromAnEmptyReportAndZeroCounters) {
  // Each counter starts at a value other than zero, so one that the run failed to reset would show
  // in the comparison below.
  stats_ = {10, 9, 8, 7, 6, 5, 4};
  for (int i = 0; i < 4; ++i) ui_.AddRow("File", "/old" + std::to_string(i), " infected with X", "");
  session_.LogLines = {"/old0 infected with X\r\n"};
  std::string path = Write("infected.dll", test::CraftedWin32(512, true));
  test::MapHelper helper({path});
  RunOn(helper);

  ASSERT_EQ(ui_.rows.size(), 1u);
  EXPECT_EQ(ui_.rows[0][1], path);
  // The three counters set below are the only ones that may differ from a fresh ScanStatistics.
  ScanStatistics expected;
  expected.CheckedCount = 1;
  expected.InfectedCount = 1;
  expected.ReportRowCount = 1;
  EXPECT_EQ(std::tie(stats_.CheckedCount, stats_.InfectedCount, stats_.SuspiciousCount, stats_.CuredCount,
                     stats_.DeletedCount, stats_.RenamedCount, stats_.ReportRowCount),
            std::tie(expected.CheckedCount, expected.InfectedCount, expected.SuspiciousCount,
                     expected.CuredCount, expected.DeletedCount, expected.RenamedCount,
                     expected.ReportRowCount));
  EXPECT_EQ(session_.LogLines.front(), "/old0 infected with X\r\n") << "the log is never emptied";
}

TEST_F(MemoryTestTest, SecondTestFindingNothingSaysSo) {
  {
    // The block ends the infected helper before the clean one starts. The row and the count of the
    // first run must not carry over into the second.
    test::MapHelper infected({Write("infected.dll", test::CraftedWin32(512, true))});
    RunOn(infected);
    ASSERT_EQ(ui_.statuses.back(), "WARNING: Found infiltration(s) in memory!");
  }
  test::MapHelper clean({Write("clean.dll", test::CraftedWin32(512, false))});
  RunOn(clean);
  EXPECT_TRUE(ui_.rows.empty());
  EXPECT_EQ(stats_.CheckedCount, 1);
  EXPECT_EQ(stats_.InfectedCount, 0);
  EXPECT_EQ(ui_.statuses.back(), "No infiltration(s) found in memory.");
}

TEST_F(MemoryTestTest, StopEndsTheTestAtTheNextModule) {
  std::string path = Write("infected.dll", test::CraftedWin32(512, true));
  test::MapHelper helper({path});
  // Asks to stop during the first handling of events, so the run has to notice it by itself at the
  // following module.
  ui_.onEvents = [](RecordingRunUi& ui) { ui.RequestStop(); };
  ui_.RequestStop();  // asked before the test: it belongs to no run
  const ModuleListing listing = RunOn(helper);

  // ModuleList[1] is read below, so there must be two entries at least.
  ASSERT_GE(listing.ModuleList.size(), 2u);
  EXPECT_EQ(ui_.eventPasses, 1);
  EXPECT_EQ(ui_.statuses.back(), "Memory test aborted.");
  // The name of the second module is still shown before the test gives up, and events are not
  // handled again for it.
  EXPECT_EQ(ui_.statuses[ui_.statuses.size() - 2], "Process in memory: " + listing.ModuleList[1]);
  EXPECT_EQ(ui_.progress, 0);
  EXPECT_TRUE(ui_.lastRunStopped) << "stays set to the end of the test";
  EXPECT_TRUE(ui_.rows.empty());
  // A stopped test has no result, so neither closing message may appear at any point, not just at
  // the end.
  for (const std::string& s : ui_.statuses) {
    EXPECT_NE(s, "No infiltration(s) found in memory.");
    EXPECT_NE(s, "WARNING: Found infiltration(s) in memory!");
  }
}

TEST_F(MemoryTestTest, UnreadableModuleIsLoggedWithoutARow) {
  std::string path = Write("infected.dll", test::CraftedWin32(512, true));
  test::MapHelper helper({path});
  DetectionEngine engine = BuiltIn();
  // Stands in for a read error in the Win32 test. The module still counts as checked, and its log
  // line has no "Memory:" in front.
  engine.exe32 = [](ScanFile&) { return kTestUnreadable; };
  RunOn(helper, engine);

  EXPECT_TRUE(ui_.rows.empty());
  EXPECT_EQ(session_.LogLines, std::vector<std::string>{path + " file could not be read\r\n"});
  EXPECT_EQ(stats_.CheckedCount, 1);
  EXPECT_EQ(stats_.InfectedCount, 0);
  EXPECT_EQ(ui_.statuses.back(), "No infiltration(s) found in memory.");
}

TEST_F(MemoryTestTest, UnnamedAndNonWin32ModulesAreSkippedUncounted) {
  // Sounds are on, so the check for no alerts below means something.
  session_.config.settings.PlaySoundsIfInfiltrationFound = 1;
  std::string text = Write("notes.txt", "just text");
  std::string dosProgram = Write("old.exe", "MZ");
  // Each entry is skipped for a reason of its own: no name, plain text, a file of just the two
  // letters "MZ", and a path where no file exists.
  const ModuleListing listing = RunMemoryTest(run_, BuiltIn(), [&] {
    return std::vector<platform::RunningModule>{Module(""), Module(text), Module(dosProgram),
                                                Module(dir_ / "missing.dll")};
  });
  EXPECT_EQ(stats_.CheckedCount, 0);
  EXPECT_TRUE(session_.LogLines.empty());
  EXPECT_EQ(ui_.alerts, 0);
  EXPECT_EQ(ui_.statuses.back(), "No infiltration(s) found in memory.");
  // Skipped modules stay in the listing, each with the number of its process.
  EXPECT_EQ(listing.ProcessIdList, (std::vector<uint32_t>{7, 7, 7, 7}));
}

TEST_F(MemoryTestTest, AlertSoundsOncePerInfectedModule) {
  session_.config.settings.PlaySoundsIfInfiltrationFound = 1;
  std::string a = Write("a.dll", test::CraftedWin32(512, true));
  std::string b = Write("b.dll", test::CraftedWin32(600, true));
  test::MapHelper helper({a, b});
  RunOn(helper);
  // Both modules belong to one process, so this tells an alert for each module from one for each
  // process.
  EXPECT_EQ(ui_.alerts, 2);
  EXPECT_EQ(ui_.rows.size(), 2u);
}

TEST_F(MemoryTestTest, WholeSystemListingFindsTheHelper) {
  std::string path = Write("infected.dll", test::CraftedWin32(512, true));
  test::MapHelper helper({path});
  // Without a source the run lists the whole system. The action must stay Report here, since a
  // cure could end processes outside this test.
  const ModuleListing listing = RunMemoryTest(run_, BuiltIn());

  EXPECT_EQ(OwnRows(), (std::vector<Row>{{"Memory:", path,
                                          std::string(" infected with ") + test::kCihKillerName, ""}}));
  auto at = std::find(listing.ModuleList.begin(), listing.ModuleList.end(), path);
  ASSERT_NE(at, listing.ModuleList.end());
  // The two lists run in parallel: the same index gives a module and the process it was found in.
  EXPECT_EQ(listing.ProcessIdList[static_cast<size_t>(at - listing.ModuleList.begin())], helper.pid());
  EXPECT_TRUE(helper.Running());
}

// The iterator has the folder itself open while it counts, which adds one to the result. This
// happens in both calls, so it does not disturb their comparison.
size_t OpenDescriptorCount() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Every process descriptor and module file a test opens is closed by its
// end, whatever way each module went: tested and cured, its process ended
// during its test, ended before it, or a whole-system listing.
TEST_F(MemoryTestTest, LeavesNoDescriptorOpen) {
  SelectMemoryAction(Action::Cure);
  std::string infected = Write("infected.dll", test::CraftedWin32(512, true));
  std::string clean = Write("clean.dll", test::CraftedWin32(600, false));
  // Taken before the first helper starts. MapHelper closes both ends of its pipe in its
  // constructor, so helpers that are still alive add nothing either.
  const size_t before = OpenDescriptorCount();
  {
    test::MapHelper cured({infected, clean});
    RunOn(cured);
    test::MapHelper endsDuringItsTest({infected});
    DetectionEngine engine = BuiltIn();
    engine.exe32 = [&](ScanFile& f) {
      endsDuringItsTest.Kill();
      return BuiltIn().exe32(f);
    };
    RunOn(endsDuringItsTest, engine);
    test::MapHelper endsBefore({clean});
    ui_.onEvents = [&](RecordingRunUi&) { endsBefore.Kill(); };
    RunOn(endsBefore);
    // The callback refers to a helper local to this block and must be gone before that helper is.
    ui_.onEvents = nullptr;
    // Has to come before the whole-system run, in which a cure could reach processes of others.
    SelectMemoryAction(Action::Report);
    RunMemoryTest(run_, BuiltIn());
  }
  EXPECT_EQ(OpenDescriptorCount(), before);
}

// No helper here: the death test's child must not wait for the lock.
using MemoryTestDeathTest = MemoryTestBase;

TEST_F(MemoryTestDeathTest, LackOfMemoryEndsTheProgram) {
  std::string path = Write("infected.dll", test::CraftedWin32(512, true));
  // No real process is needed: the list names the file alone, and the Report action set by SetUp
  // leaves process 7 untouched.
  auto source = [&] { return std::vector<platform::RunningModule>{Module(path)}; };
  DetectionEngine inTest = BuiltIn();
  // This stage is reached only because SetUp turned the checksum analysis on.
  inTest.crc = [](ScanFile&) { return kTestOutOfMemory; };
  // EXPECT_EXIT runs the statement in a child process, so the exit and the changes made there do
  // not touch this fixture. The program is expected to end with code 0 even though memory ran out.
  EXPECT_EXIT(RunMemoryTest(run_, inTest, source), ::testing::ExitedWithCode(0), "");
  DetectionEngine inRecognition = BuiltIn();
  inRecognition.recognize = [](ScanFile&) { return kFormatOutOfMemory; };
  EXPECT_EXIT(RunMemoryTest(run_, inRecognition, source), ::testing::ExitedWithCode(0), "");
  // Without it nothing ends: the same module is simply reported.
  RunMemoryTest(run_, BuiltIn(), source);
  // One row, from the last run alone: the two runs before it took place in child processes.
  EXPECT_EQ(ui_.rows.size(), 1u);
}

}  // namespace
}  // namespace qv
