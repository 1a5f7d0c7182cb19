// The scan driver over real files in temporary folders, with a scripted
// detection engine so that every verdict rule and action can be shown.
#include "scanner/app/scan_driver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <set>

#include "platform/files.h"
#include "shared/console_run_ui.h"
#include "shared/log.h"
#include "shared/walk.h"
#include "tests/support/test_support.h"
#include "tests/support/watched_device.h"

namespace qv {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// What the scripted engine answers for one file name.
struct Script {
  FormatCode code = 0;
  // 0 means nothing found, a positive number an entry of a name table, HeuristicHit a suspicion,
  // -1 an unreadable file and -2 no memory left. The cases fill the struct by position: {0, 0, 0,
  // 0, 7, H} is code 0 with sp 7 and com16 H, so the order of the fields must stay.
  TestResult exe16 = 0, exe32 = 0, crc = 0, sp = 0, com16 = 0, batch = 0, script = 0;
};

// Runs the real RunScan over files in dir_ while the lambdas in engine_ answer from scripts_ by
// file name. Scan carries session_, stats_ and log_ from one call to the next, so a second call
// adds to the counts and log lines until SetUp clears them.
class ScanDriver : public testing::Test {
 protected:
  void SetUp() override {
    // Table-driven tests call SetUp again for every case: start from nothing.
    for (const std::string& name : test::ListFolder(dir_.path())) {
      // Removes the files the previous case left, read-only ones and FIFOs included. unlink does
      // not remove folders, so a test that makes one in dir_ must not call SetUp again.
      std::string path = dir_ / name;
      ::chmod(path.c_str(), 0644);
      ::unlink(path.c_str());
    }
    scripts_.clear();
    called_.clear();
    recognized_.clear();
    ui_ = RecordingRunUi{};
    stats_ = {};
    log_ = {};
    session_.LogLines.clear();
    // The defaults come first because the locality set below is part of the same config. The texts
    // in session_ are left alone, so a language file applied by a test outlasts SetUp.
    StartupDefaults(session_.config);
    session_.consoleMode = true;
    session_.config.scanLocality = dir_.path();
    // The log lies outside the scanned folder, or it would be walked and counted as one more file.
    // SetUp does not delete it; a test that asks whether a log was written has to see to that.
    log_.fileName = logDir_ / "scan.log";
    log_.append = false;
    // Recognition and the tests are handed the file the driver opened.
    engine_.recognize = [this](ScanFile& f) {
      EXPECT_TRUE(f.IsOpen());
      recognized_[Base(f)] = &f;
      auto it = scripts_.find(Base(f));
      // A file without a script gets code 1, which is neither checked nor reported. That keeps
      // list.txt or a tool.co_ placed in the way out of the counts.
      return it == scripts_.end() ? FormatCode{1} : it->second.code;
    };
    // Builds one engine test: field picks the scripted result and name is noted in called_. at()
    // throws for a file without a script, so code 1 must not lead to a test.
    auto test = [this](const char* name, TestResult Script::*field) {
      return [this, name, field](ScanFile& f) {
        EXPECT_TRUE(f.IsOpen());
        EXPECT_EQ(recognized_[Base(f)], &f) << "each test gets the file recognition was given";
        called_.insert(Base(f) + ":" + name);
        return scripts_.at(Base(f)).*field;
      };
    };
    engine_.exe16 = test("exe16", &Script::exe16);
    engine_.exe32 = test("exe32", &Script::exe32);
    engine_.crc = test("crc", &Script::crc);
    engine_.singlePoint = test("sp", &Script::sp);
    engine_.com16 = test("com16", &Script::com16);
    engine_.batch = test("batch", &Script::batch);
    engine_.script = test("script", &Script::script);
    // Status texts such as "dos#7" show both the table asked and the number passed. Hits of exe16,
    // sp and com16 are named from the dos table, those of crc from static.
    auto name = [](const char* table) {
      return [table](int32_t n) { return std::string(table) + "#" + std::to_string(n); };
    };
    engine_.dosName = name("dos");
    engine_.win32Name = name("w32");
    engine_.staticName = name("static");
    engine_.batchName = name("bat");
    engine_.scriptName = name("script");
  }

  static std::string Base(const ScanFile& f) {
    std::string_view p = f.Path();
    return std::string(p.substr(p.rfind('/') + 1));
  }

  // Creates the file in the scanned folder and scripts the engine for it.
  std::string Add(const std::string& name, Script s, const std::string& content = "data") {
    // The script is stored under the bare name, the key Base yields, so two files of one name in
    // different folders would share it.
    WriteFile(dir_ / name, content);
    scripts_[name] = s;
    return dir_ / name;
  }

  // The ScannerRun lasts for this one call, so its two flags are copied out before it goes. The
  // result is RunScan's own: false where the scan was called off or found nothing to do.
  bool Scan() {
    ScannerRun run{session_, stats_, log_, ui_};
    bool ended = RunScan(run, engine_);
    findings_ = run.findingsReported;
    error_ = run.errorReported;
    return ended;
  }

  // A row holds the kind, the path, the status and the action's result, in this order; this picks
  // the status.
  std::vector<std::string> Statuses() const {
    std::vector<std::string> out;
    for (const auto& r : ui_.rows) out.push_back(r[2]);
    return out;
  }

  // The log lines before the statistics block.
  std::vector<std::string> ObjectLines() const {
    std::vector<std::string> out;
    // Stops at the first separator, so after several scans in one session it gives the lines of
    // the first one alone.
    for (const auto& l : session_.LogLines) {
      if (l == LogSeparatorLine() + "\r\n") break;
      out.push_back(l);
    }
    return out;
  }

  TempDir dir_;
  TempDir logDir_;
  ScannerSession session_;
  ScanStatistics stats_;
  LogFileOptions log_;
  RecordingRunUi ui_;
  DetectionEngine engine_;
  std::map<std::string, Script> scripts_;
  std::set<std::string> called_;
  std::map<std::string, const ScanFile*> recognized_;
  bool findings_ = false;
  bool error_ = false;
};

TEST_F(ScanDriver, FormatCodesRouteFiles) {
  struct Case {
    FormatCode code;
    int packed;
    int checked;
    std::string status;  // "" = no row
    bool unreadableLine;
  };
  const std::string packedZip = " >>> packed by PKZIP (not checked internally) - file is clean";
  // Code 22 with the packed setting off is neither counted nor reported, while code 25 loses just
  // its row and is still counted. Code 2 leaves an unreadable line in the log and no count; codes
  // 1, 4 and 200 leave nothing.
  const Case cases[] = {
      {1, 1, 0, "", false},        {4, 1, 0, "", false},     {200, 1, 0, "", false},
      {2, 1, 0, "", true},         {22, 1, 1, packedZip, false}, {22, 0, 0, "", false},
      {7, 1, 1, " >>> packed by ARJ (not checked internally) - file is clean", false},
      {10, 1, 1, " >>> packed by LHA/LHARC/LHARK (not checked internally) - file is clean", false},
      {35, 1, 1, " >>> packed by TAR (not checked internally) - file is clean", false},
      {50, 1, 1, "", false},       {127, 1, 1, "", false},   {0, 1, 1, "", false},
      {25, 1, 1, " >>> packed by UPX (not checked internally) - file is clean", false},
      {25, 0, 1, "", false},       {123, 1, 1, "", false},
      {34, 1, 1, " >>> packed by COM2EXE/STUB LOADER (not checked internally) - file is clean", false},
  };
  for (const Case& c : cases) {
    SetUp();
    session_.config.settings.RecognizePackedFile = static_cast<uint8_t>(c.packed);
    std::string path = Add("f", {c.code});
    stats_ = {};
    ui_.rows.clear();
    session_.LogLines.clear();
    ASSERT_TRUE(Scan());
    std::string what = "code " + std::to_string(c.code) + " packed " + std::to_string(c.packed);
    EXPECT_EQ(stats_.CheckedCount, c.checked) << what;
    EXPECT_EQ(Statuses(), c.status.empty() ? std::vector<std::string>{}
                                           : std::vector<std::string>{c.status})
        << what;
    std::vector<std::string> lines;
    if (c.unreadableLine) lines.push_back(path + " file could not be read\r\n");
    if (!c.status.empty()) lines.push_back(path + c.status + "\r\n");
    EXPECT_EQ(ObjectLines(), lines) << what;
    EXPECT_EQ(stats_.ReportRowCount, c.status.empty() ? 0 : 1) << what;
  }
}

TEST_F(ScanDriver, WhichTestsRunForACode) {
  struct Case {
    FormatCode code;
    int crcAnalysis, singlePoint;
    std::set<std::string> tests;
  };
  // The two switches take tests away: code 102 runs exe16, crc and sp with both on and exe16 alone
  // with both off. Code 25 runs no sp although singlePoint is 1.
  const Case cases[] = {
      {0, 1, 1, {"sp", "com16"}},
      {5, 1, 1, {"crc", "sp", "com16"}},
      {6, 1, 1, {"exe16", "crc", "sp"}},
      {102, 1, 1, {"exe16", "crc", "sp"}},
      {102, 0, 0, {"exe16"}},
      {25, 1, 1, {"exe32", "crc"}},
      {123, 0, 1, {"exe32"}},
      {48, 1, 1, {"crc"}},
      {117, 1, 1, {"crc", "sp"}},
      {124, 1, 1, {"crc", "sp"}},
      {125, 1, 1, {"batch"}},
      {126, 1, 1, {"script"}},
  };
  for (const Case& c : cases) {
    SetUp();
    called_.clear();
    session_.config.settings.CRCAnalysis = static_cast<uint8_t>(c.crcAnalysis);
    session_.config.settings.SinglePointAnalysis = static_cast<uint8_t>(c.singlePoint);
    Add("f", {c.code});
    Scan();
    std::set<std::string> expected;
    for (const auto& t : c.tests) expected.insert("f:" + t);
    EXPECT_EQ(called_, expected) << "code " << int(c.code);
  }
}

TEST_F(ScanDriver, LastPositiveResultDecidesTheVerdict) {
  const TestResult H = HeuristicHit;
  struct Case {
    Script s;
    int safe;
    std::string status;  // "" = nothing reported
    int infected, suspicious;
  };
  // Code 6 runs exe16, crc and sp in this order, so results 3, 4 and 5 end in dos#5, and 3, 0, 0
  // in dos#3. A heuristic hit gives way to an earlier real one: sp 7 followed by com16 H stays
  // dos#7.
  const Case cases[] = {
      {{0, 0, 0, 0, 7, H}, 0, " infected with dos#7", 1, 0},
      {{0, 0, 0, 0, 7, H}, 1, " infected with dos#7", 1, 0},
      {{0, 0, 0, 0, 0, H}, 0, " file is suspicious to contain EXE.COM virus", 0, 1},
      {{0, 0, 0, 0, 0, H}, 1, "", 0, 0},
      {{125, 0, 0, 0, 0, 0, H}, 0, " file is suspicious to contain BAT virus", 0, 1},
      {{125, 0, 0, 0, 0, 0, 2}, 0, " infected with bat#2", 1, 0},
      {{6, 3, 0, 4, 5}, 0, " infected with dos#5", 1, 0},
      {{6, 3, 0, 0, 0}, 0, " infected with dos#3", 1, 0},
      {{25, 0, 1, 2}, 0, " infected with static#2", 1, 0},
      {{5, 0, 0, 9, 0, H}, 0, " infected with static#9", 1, 0},
      {{126, 0, 0, 0, 0, 0, 0, 4}, 0, " infected with script#4", 1, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    // Safe analysis suppresses the suspicion, not the test: the file is still checked, but there
    // is no row, no suspicious count and no finding.
    session_.config.settings.SafeHeuristicAnalysis = static_cast<uint8_t>(c.safe);
    stats_ = {};
    ui_.rows.clear();
    Add("f", c.s);
    Scan();
    EXPECT_EQ(Statuses(), c.status.empty() ? std::vector<std::string>{}
                                           : std::vector<std::string>{c.status})
        << c.status;
    EXPECT_EQ(stats_.InfectedCount, c.infected) << c.status;
    EXPECT_EQ(stats_.SuspiciousCount, c.suspicious) << c.status;
    EXPECT_EQ(stats_.CheckedCount, 1);
    EXPECT_EQ(findings_, !c.status.empty());
  }
}

TEST_F(ScanDriver, UnreadableResultWritesOnlyALogLine) {
  // exe16 answers 3, then crc answers -1: the unreadable result cancels the earlier hit, so there
  // is no row and no infection. The file still counts as checked, unlike one that recognition
  // itself gives code 2.
  std::string path = Add("f", {6, 3, 0, -1});
  Scan();
  EXPECT_TRUE(ui_.rows.empty());
  EXPECT_EQ(ObjectLines(), std::vector<std::string>{path + " file could not be read\r\n"});
  EXPECT_EQ(stats_.CheckedCount, 1);
  EXPECT_EQ(stats_.InfectedCount, 0);
}

TEST_F(ScanDriver, ActionsOnInfectedAndSuspiciousFiles) {
  struct Case {
    const char* name;
    ActionGroupId group;
    Action action;
    // The second group gets a different action to show that it stays out of play: "report" sets
    // incurable files to Delete, and the file must survive. In the cure cases it is the fallback
    // after the failed cure.
    ActionGroupId group2;
    Action action2;
    bool suspicious;
    bool blockRename;  // a file with the new name exists already
    bool readOnly;
    const char* result;
    bool existsAfter;
    bool renamedAfter;
  };
  // Prompt leaves the file in place and gives no result text in this console session, just as
  // Report does. After a failed cure both yield "Unable to cure." and nothing more.
  const Case cases[] = {
      {"report", kInfectedFile, Action::Report, kIncurableFile, Action::Delete, false, false, false, "", true, false},
      {"prompt", kInfectedFile, Action::Prompt, kIncurableFile, Action::Delete, false, false, false, "", true, false},
      {"delete", kInfectedFile, Action::Delete, kIncurableFile, Action::Report, false, false, false, "Deleted.", false, false},
      {"delete-ro", kInfectedFile, Action::Delete, kIncurableFile, Action::Report, false, false, true, "Unable to delete.", true, false},
      {"rename", kInfectedFile, Action::Rename, kIncurableFile, Action::Report, false, false, false, "Renamed.", false, true},
      {"rename-blocked", kInfectedFile, Action::Rename, kIncurableFile, Action::Report, false, true, false, "Unable to rename.", true, false},
      {"cure-report", kInfectedFile, Action::Cure, kIncurableFile, Action::Report, false, false, false, "Unable to cure.", true, false},
      {"cure-prompt", kInfectedFile, Action::Cure, kIncurableFile, Action::Prompt, false, false, false, "Unable to cure.", true, false},
      {"cure-delete", kInfectedFile, Action::Cure, kIncurableFile, Action::Delete, false, false, false, "Unable to cure, deleted.", false, false},
      {"cure-delete-ro", kInfectedFile, Action::Cure, kIncurableFile, Action::Delete, false, false, true, "Unable to cure, unable to delete.", true, false},
      {"cure-rename", kInfectedFile, Action::Cure, kIncurableFile, Action::Rename, false, false, false, "Unable to cure, renamed.", false, true},
      {"cure-rename-blocked", kInfectedFile, Action::Cure, kIncurableFile, Action::Rename, false, true, false, "Unable to cure, unable to rename.", true, false},
      {"susp-report", kSuspiciousFile, Action::Report, kInfectedFile, Action::Delete, true, false, false, "", true, false},
      {"susp-delete", kSuspiciousFile, Action::Delete, kInfectedFile, Action::Report, true, false, false, "Deleted.", false, false},
      {"susp-rename", kSuspiciousFile, Action::Rename, kInfectedFile, Action::Report, true, false, false, "Renamed.", false, true},
      {"susp-rename-blocked", kSuspiciousFile, Action::Rename, kInfectedFile, Action::Report, true, true, false, "Unable to rename.", true, false},
  };
  for (const Case& c : cases) {
    SetUp();
    ActionGroups()[c.group].Select(session_.config.settings, c.action);
    ActionGroups()[c.group2].Select(session_.config.settings, c.action2);
    Script s{0};
    if (c.suspicious) s.com16 = HeuristicHit;
    else s.com16 = 1;
    std::string path = Add("tool.com", s, "original");
    // tool.co_ has no script, so it gets code 1 and adds no second row. Its other content shows
    // below that a blocked rename did not overwrite it.
    if (c.blockRename) WriteFile(dir_ / "tool.co_", "other");
    if (c.readOnly) ::chmod(path.c_str(), 0444);
    Scan();
    ASSERT_EQ(ui_.rows.size(), 1u) << c.name;
    EXPECT_EQ(ui_.rows[0][0], "File");
    EXPECT_EQ(ui_.rows[0][1], path);
    EXPECT_EQ(ui_.rows[0][3], c.result) << c.name;
    std::string status = c.suspicious ? " file is suspicious to contain EXE.COM virus" : " infected with dos#1";
    // The " - " appears just when the action has a result: "Deleted." gives path, status, " -
    // Deleted." and CRLF, while Report ends after the status.
    std::string line = path + status + (*c.result ? std::string(" - ") + c.result : "") + "\r\n";
    EXPECT_EQ(ObjectLines(), std::vector<std::string>{line}) << c.name;
    EXPECT_EQ(platform::FileExists(path), c.existsAfter) << c.name;
    if (c.existsAfter) {
      EXPECT_EQ(ReadFile(path), "original") << c.name;
    }
    if (c.renamedAfter) {
      EXPECT_EQ(ReadFile(dir_ / "tool.co_"), "original") << c.name;
    }
    if (c.blockRename) {
      EXPECT_EQ(ReadFile(dir_ / "tool.co_"), "other") << c.name;
    }
    // The scan's own actions add to no counter.
    EXPECT_EQ(stats_.DeletedCount + stats_.RenamedCount + stats_.CuredCount, 0) << c.name;
  }
}

// Finding rows are told which file they report (the one the tests read), so
// that an action chosen on the row later can make sure it is still that file;
// rows that report no finding are told nothing.
TEST_F(ScanDriver, FindingRowsKnowTheFileTested) {
  // Packed rows are needed here: c_packed.zip has to give a row without being a finding.
  session_.config.settings.RecognizePackedFile = 1;
  struct Case {
    const char* name;
    Script script;
    bool finding;
  } const cases[] = {
      {"a_infected.com", {0, 0, 0, 0, 0, 1}, true},
      {"b_suspicious.com", {0, 0, 0, 0, 0, HeuristicHit}, true},
      {"c_packed.zip", {22}, false},
      {"d_clean.com", {0}, false},
      {"e_named.exe", {25, 0, 3}, true},
  };
  for (const Case& c : cases) Add(c.name, c.script, std::string("content of ") + c.name);
  ASSERT_TRUE(Scan());

  std::map<int, platform::FileIdentity> expected;
  for (const Case& c : cases) {
    if (!c.finding) continue;
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / c.name).c_str(), &st), 0);
    // Row numbers start at 1, so 0 can stand for a file that has no row, and the vector index is
    // the number less one.
    int row = 0;
    for (size_t i = 0; i < ui_.rows.size(); ++i)
      if (ui_.rows[i][1] == dir_ / c.name) row = static_cast<int>(i) + 1;
    ASSERT_GT(row, 0) << c.name;
    expected[row] = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  }
  ASSERT_EQ(ui_.rows.size(), 4u);
  std::map<int, platform::FileIdentity> told;
  for (const auto& [row, file] : ui_.rowFiles) {
    told[row] = file.tested.identity;
    // The way to it: the walk's start folder, and its name there.
    EXPECT_NE(file.start, nullptr);
    EXPECT_EQ(file.folder, "");
    EXPECT_EQ(dir_ / file.name, ui_.rows[static_cast<size_t>(row - 1)][1]);
  }
  // Five files, four rows, three findings: comparing the maps whole also shows that c_packed.zip
  // was told nothing.
  EXPECT_EQ(told, expected);
}

// An action's result text joins the log line with " - " even when a language
// file makes that text empty; without an action there is no " - ".
TEST_F(ScanDriver, EmptyActionTextsStillJoinTheLogLine) {
  // An entry with nothing after the equals sign sets the text to empty. The file is applied once,
  // ahead of the loop, since SetUp leaves the texts in place.
  WriteFile(logDir_ / "blank.qvl", "[Windows]\nDlgUnableToCure=\nDlgDeletedWithSuccess=\n");
  session_.texts.ApplyLanguageFile(logDir_ / "blank.qvl");
  struct Case {
    const char* name;
    Action action;
    const char* tail;
  };
  const Case cases[] = {
      {"cure", Action::Cure, " - "},
      {"delete", Action::Delete, " - "},
      {"report", Action::Report, ""},
  };
  for (const Case& c : cases) {
    SetUp();
    ActionGroups()[kInfectedFile].Select(session_.config.settings, c.action);
    std::string path = Add("tool.com", {0, 0, 0, 0, 0, 1});
    Scan();
    ASSERT_EQ(ui_.rows.size(), 1u) << c.name;
    EXPECT_EQ(ui_.rows[0][3], "") << c.name;
    EXPECT_EQ(ObjectLines(),
              std::vector<std::string>{path + " infected with dos#1" + c.tail + "\r\n"})
        << c.name;
  }
}

TEST_F(ScanDriver, TwoScansAccumulateAndTheLogRepeatsInAppendMode) {
  std::string infected = Add("a.com", {0, 0, 0, 0, 0, 2});
  Add("b.com", {0});
  log_.append = true;
  session_.config.settings.PlaySoundsIfInfiltrationFound = 1;
  ASSERT_TRUE(Scan());
  // Counters run on from scan to scan, so two files with one infected give "1/2" and then "2/4".
  EXPECT_EQ(ui_.statuses.back(), "1/2");
  ASSERT_TRUE(Scan());
  EXPECT_EQ(ui_.statuses.back(), "2/4");
  EXPECT_EQ(ui_.alerts, 2);

  std::string line = infected + " infected with dos#2\r\n";
  std::string sep = std::string(78, '-') + "\r\n";
  // The total belongs to one scan and stays 2, while checked and infected go on adding up. The
  // fixed blanks suit one-digit numbers.
  auto block = [&](int checked, int infectedCount) {
    return sep + "Total amount of files to scan:        2    Cured files  :        0\r\n" +
           "Checked files                :        " + std::to_string(checked) +
           "    Deleted files:        0\r\n" + "Infected files               :        " +
           std::to_string(infectedCount) + "    Renamed files:        0\r\n" +
           "Suspicious files             :        0\r\n";
  };
  std::string firstBody = line + block(2, 1);
  // The second scan writes the session's gathered lines again in full, so its part of the log
  // repeats the first line and block ahead of its own.
  std::string secondBody = line + block(2, 1) + line + block(4, 2);
  std::string log = ReadFile(log_.fileName);
  // Two headers of four lines, each followed by every line gathered so far.
  size_t second = log.find(sep + "Quarvex for Windows 95-XP\r\n", 1);
  ASSERT_NE(second, std::string::npos);
  std::string one = log.substr(0, second), two = log.substr(second);
  auto body = [&](const std::string& part) {
    size_t at = 0;
    for (int i = 0; i < 4; ++i) at = part.find("\r\n", at) + 2;
    return part.substr(at);
  };
  EXPECT_EQ(one.substr(0, sep.size() + 27), sep + "Quarvex for Windows 95-XP\r\n");
  EXPECT_EQ(body(one), firstBody);
  EXPECT_EQ(body(two), secondBody);
}

TEST_F(ScanDriver, OverwriteModeKeepsOnlyTheLastLogButEveryLine) {
  Add("a.com", {0, 0, 0, 0, 0, 2});
  Scan();
  Scan();
  std::string log = ReadFile(log_.fileName);
  // First and last occurrence being the same means exactly one header. The two statistics blocks
  // below it show that the gathered lines of both scans were written.
  EXPECT_EQ(log.find("Quarvex for Windows 95-XP"), log.rfind("Quarvex for Windows 95-XP"));
  size_t first = log.find("Total amount");
  EXPECT_NE(log.find("Total amount", first + 1), std::string::npos);
}

TEST_F(ScanDriver, StopInTheFileLoopStillWritesStatistics) {
  for (const char* n : {"a", "b", "c", "d"}) Add(n, {0});
  // The stop comes in the third event pass, ahead of the third file, so a and b are checked and c
  // and d are not.
  ui_.onEvents = [](RecordingRunUi& ui) {
    if (ui.eventPasses == 3) ui.RequestStop();
  };
  // The walk processes events between entries too; count only the file loop.
  ScannerRun run{session_, stats_, log_, ui_};
  // With list mode on and no locality the four files come from the list alone, without a folder
  // walk whose event passes would use up the count of three.
  session_.config.scanLocality.clear();
  session_.config.settings.ListFileMode = 1;
  std::string list = dir_ / "list.txt";
  WriteFile(list, dir_ / "a\n" + dir_ / "b\n" + dir_ / "c\n" + dir_ / "d\n");
  session_.config.userListFile = list;
  // A loop cut short still returns true, and the total of 4 in the log remains the length of the
  // list.
  EXPECT_TRUE(RunScan(run, engine_));
  EXPECT_EQ(stats_.CheckedCount, 2);
  std::string log = ReadFile(log_.fileName);
  EXPECT_NE(log.find("Total amount of files to scan:        4"), std::string::npos);
  EXPECT_NE(log.find("Checked files                :        2"), std::string::npos);
}

TEST_F(ScanDriver, StopDuringCollectionWritesNothing) {
  for (int i = 0; i < 20; ++i) Add("f" + std::to_string(i), {0});
  // Asks for the stop in the first event pass, while the folder is still being walked; the scan
  // then gives up before there is anything to log.
  ui_.onEvents = [](RecordingRunUi& ui) { ui.RequestStop(); };
  EXPECT_FALSE(Scan());
  EXPECT_TRUE(session_.LogLines.empty());
  EXPECT_FALSE(platform::FileExists(log_.fileName));
  EXPECT_EQ(stats_.CheckedCount, 0);
}

TEST_F(ScanDriver, NothingHappensWithFileTestingOff) {
  Add("a", {0, 0, 0, 0, 0, 1});
  session_.config.settings.TestFiles = 0;
  EXPECT_FALSE(Scan());
  EXPECT_TRUE(ui_.statuses.empty());
  EXPECT_TRUE(session_.LogLines.empty());
}

TEST_F(ScanDriver, ExtensionFilter) {
  Add("a.EXE", {0, 0, 0, 0, 0, 1});
  Add("b.txt", {0, 0, 0, 0, 0, 1});
  // a.EXE passes the mask ".exe", so the comparison ignores case; the infected b.txt is not tested
  // and not counted.
  session_.config.settings.CheckOnlyFilesWithSpecificExtensions = 1;
  session_.config.extensions = {".exe"};
  Scan();
  EXPECT_EQ(stats_.CheckedCount, 1);
  EXPECT_EQ(ui_.rows.size(), 1u);

  SetUp();
  Add("a.exe", {0});
  session_.config.settings.CheckOnlyFilesWithSpecificExtensions = 1;
  // An empty mask list lets no file through; the scan nonetheless ends normally, with 0 checked.
  session_.config.extensions.clear();
  stats_ = {};
  ASSERT_TRUE(Scan());
  EXPECT_EQ(stats_.CheckedCount, 0);
}

TEST_F(ScanDriver, ExecutableFilesCountUnderUserMasksOnlyWithTheSetting) {
  // The literal is split because E is a hex digit: written in one piece, \x7fE would be read as a
  // single escape.
  const std::string elf = std::string("\x7f" "ELF\x02\x01\x01", 7) + "the rest";
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "on" : "off");
    SetUp();
    const Script found = {0, 0, 0, 0, 0, 1};
    Add("a.exe", found);
    const std::string script = Add("script", found, "#!/bin/sh\n");
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    Add("linuxprog", found, elf);               // an ELF header, no execute bit
    Add("notes", found, "plain text");          // neither
    Add("half", found, std::string("\x7f" "EL"));  // too short for the header
    session_.config.settings.CheckOnlyFilesWithSpecificExtensions = 1;
    session_.config.settings.ExecutableFiles = on ? 1 : 0;
    session_.config.extensions = {".exe"};
    ASSERT_TRUE(Scan());
    std::set<std::string> reported;
    for (const auto& row : ui_.rows) reported.insert(row[1]);
    std::set<std::string> expected = {dir_ / "a.exe"};
    if (on) expected.insert({dir_ / "script", dir_ / "linuxprog"});
    EXPECT_EQ(reported, expected);
    // With the setting on, a.exe, script and linuxprog are tested; off, a.exe alone. notes and
    // half drop out in both rounds without counting as errors.
    EXPECT_EQ(stats_.CheckedCount, on ? 3 : 1);
    EXPECT_FALSE(error_);
  }
  // Without user masks every file is tested, whatever the setting.
  SetUp();
  Add("notes", {0, 0, 0, 0, 0, 1}, "plain text");
  session_.config.settings.ExecutableFiles = 0;
  ASSERT_TRUE(Scan());
  EXPECT_EQ(stats_.CheckedCount, 1);
}

TEST_F(ScanDriver, EveryScanGivesBackEveryDescriptor) {
  // A scan holds a folder and a file open at a time; none may stay open after it.
  ASSERT_EQ(::mkdir((dir_ / "sub").c_str(), 0755), 0);
  Add("a.com", {0, 0, 0, 0, 0, 1});
  Add("b.com", {0, 0, 0, 0, 0, HeuristicHit});
  Add("c.com", {0});
  WriteFile(dir_ / "sub/d.com", "in a folder of its own");
  ActionGroups()[kInfectedFile].Select(session_.config.settings, Action::Rename);
  ActionGroups()[kSuspiciousFile].Select(session_.config.settings, Action::Delete);
  // Listing /proc/self/fd itself takes a descriptor. It is the lowest free number in both
  // listings, so they match unless a scan left one open in between.
  const std::vector<std::string> before = test::ListFolder("/proc/self/fd");
  ASSERT_TRUE(Scan());
  WriteFile(dir_ / "list.txt", dir_ / "a.co_\n" + dir_ / "c.com\n" + dir_ / "missing\n");
  session_.config.settings.ListFileMode = 1;
  session_.config.userListFile = dir_ / "list.txt";
  ASSERT_TRUE(Scan());
  // The rows hold their start folder for the action menu, until they go.
  EXPECT_FALSE(ui_.rowFiles.empty());
  ui_.TrimRows(0);
  EXPECT_EQ(test::ListFolder("/proc/self/fd"), before);
  // The scans did their work: a rename, a delete.
  EXPECT_TRUE(platform::FileExists(dir_ / "a.co_"));
  EXPECT_FALSE(platform::FileExists(dir_ / "b.com"));
}

TEST_F(ScanDriver, UserListIsUsedOnceAndOddLinesAreSkipped) {
  std::string a = Add("a", {0, 0, 0, 0, 0, 1});
  std::string list = dir_ / "list.txt";
  // Five lines: the file, an empty line, a missing name, a folder, and the file again without a
  // line end. Each counts in the total of 5.
  WriteFile(list, a + "\r\n\r\n" + dir_ / "missing" + "\r\n" + dir_.path() + "\r\n" + a);
  session_.config.scanLocality.clear();
  session_.config.settings.ListFileMode = 1;
  session_.config.userListFile = list;
  ASSERT_TRUE(Scan());
  // RunScan switches list mode off after use, so a further scan would go by the locality.
  EXPECT_EQ(session_.config.settings.ListFileMode, 0);
  EXPECT_EQ(stats_.InfectedCount, 2);  // listed twice, reported twice
  EXPECT_NE(ReadFile(log_.fileName).find("Total amount of files to scan:        5"), std::string::npos);
}

// A list names a link whose owner has pointed it at a device: the device is
// never opened (opening one can act on it), and the entry is a file that
// cannot be read. A link to a file is scanned.
TEST_F(ScanDriver, AListedLinkToADeviceNeverOpensTheDevice) {
  test::WatchedDevice device(logDir_ / "zero-device");
  if (!device.Made()) GTEST_SKIP() << "no device node can be made here";
  const std::string target = Add("target", {0, 0, 0, 0, 0, 1});
  ASSERT_EQ(::symlink((logDir_ / "zero-device").c_str(), (dir_ / "to-device").c_str()), 0);
  ASSERT_EQ(::symlink(target.c_str(), (dir_ / "to-file").c_str()), 0);
  // Scripts go by the name in the path, which is the link's, so without this copy the link would
  // get code 1 and no verdict.
  scripts_["to-file"] = scripts_["target"];
  std::string list = logDir_ / "list.txt";
  WriteFile(list, dir_ / "to-device\n" + dir_ / "to-file\n");
  session_.config.scanLocality.clear();
  session_.config.settings.ListFileMode = 1;
  session_.config.userListFile = list;
  ASSERT_TRUE(Scan());
  EXPECT_FALSE(device.Opened()) << "the device was opened";
  EXPECT_EQ(ObjectLines(), (std::vector<std::string>{dir_ / "to-device" + " file could not be read\r\n",
                                                     dir_ / "to-file" + " infected with dos#1\r\n"}));
}

TEST_F(ScanDriver, EndingsWithAMessage) {
  struct Case {
    std::string locality;
    bool listMode;
    std::string list;
    MessageKind kind;
    std::string text;
    bool error;
  };
  TempDir empty;
  ::mkfifo((dir_ / "fifo").c_str(), 0644);
  // Opening the FIFO for the list must fail at once instead of waiting for a writer. Of the five
  // endings, just the empty folder leaves errorReported unset.
  const Case cases[] = {
      // A folder walked whole that holds no file: said, but no error.
      {empty.path(), false, "", MessageKind::kWarning, "No file(s) found in selected locality.", false},
      {dir_ / "none", false, "", MessageKind::kWarning, "No file(s) found in selected locality.", true},
      // A list that cannot be read: the file and the reason on a second line.
      {"", true, dir_ / "missing.txt", MessageKind::kError,
       "Unable to open user list file.\n" + dir_ / "missing.txt" + ": No such file or directory", true},
      {"", true, dir_ / "fifo", MessageKind::kError,
       "Unable to open user list file.\n" + dir_ / "fifo" + ": Invalid argument", true},
      {"", true, dir_.path(), MessageKind::kError,
       "Unable to open user list file.\n" + dir_.path() + ": Is a directory", true},
  };
  for (const Case& c : cases) {
    // Cases go on without SetUp, which would delete the FIFO they use, so the messages are cleared
    // and the three settings set by hand.
    ui_.messages.clear();
    session_.config.scanLocality = c.locality;
    session_.config.settings.ListFileMode = c.listMode;
    session_.config.userListFile = c.list;
    EXPECT_FALSE(Scan());
    ASSERT_EQ(ui_.messages.size(), 1u) << c.text;
    EXPECT_EQ(ui_.messages[0].kind, c.kind);
    EXPECT_EQ(ui_.messages[0].text, c.text);
    EXPECT_EQ(error_, c.error);
    EXPECT_TRUE(session_.LogLines.empty());
  }
}

// "+" names every remote drive: with none present the scan says so and
// counts it as an error, as for a missing locality.
TEST_F(ScanDriver, RemoteLocalityWithoutRemoteDrivesEndsWithWarning) {
  if (!platform::DrivesOfKind(platform::ListDrivesPresent(), platform::kDriveRemote).empty()) GTEST_SKIP() << "this machine has remote drives";
  session_.config.scanLocality = "+";
  EXPECT_FALSE(Scan());
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].kind, MessageKind::kWarning);
  EXPECT_EQ(ui_.messages[0].text, "No remote drive(s) found.");
  EXPECT_TRUE(error_);
  EXPECT_TRUE(session_.LogLines.empty());
}

TEST_F(ScanDriver, BadSizeLimitStopsBeforeTheLogFile) {
  Add("a", {0, 0, 0, 0, 0, 1});
  // A limit that is no number stops the writing of the log before the file is created, and the run
  // counts as one with an error.
  log_.sizeLimitText = "12x";
  log_.append = true;
  Scan();
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text, "'12x' is not a valid integer value");
  EXPECT_TRUE(error_);
  EXPECT_FALSE(platform::FileExists(log_.fileName));
}

// The size box is read as a whole decimal number: leading blanks, a sign and
// any number of leading zeros are accepted; anything else, or a number
// outside 32 bits, is refused before the file is touched.
TEST_F(ScanDriver, SizeLimitTextIsReadAsAWholeNumber) {
  struct Case {
    const char* text;
    bool written;
  };
  // The limits are those of a signed 32-bit number: 2147483647 passes and 2147483648 does not,
  // -2147483648 passes and -2147483649 does not. Blanks are accepted in front but not behind.
  const Case cases[] = {
      {"1024", true},          {"  512", true},          {"+7", true},
      {"-1", true},            {"00000000000001", true}, {"-0000000000002147483648", true},
      {"2147483647", true},    {"2147483648", false},    {"-2147483649", false},
      {"", false},             {" ", false},             {"+", false},
      {"12 ", false},          {"1.5", false},           {"99999999999999999999", false},
  };
  for (const Case& c : cases) {
    SetUp();
    Add("a", {0});
    // SetUp leaves the log of the previous case in place, so the old file is deleted before the
    // scan; otherwise FileExists would be true for a refused text too.
    log_.sizeLimitText = c.text;
    ::unlink(log_.fileName.c_str());
    Scan();
    EXPECT_EQ(platform::FileExists(log_.fileName), c.written) << "'" << c.text << "'";
    EXPECT_EQ(ui_.messages.empty(), c.written) << "'" << c.text << "'";
  }
}

TEST_F(ScanDriver, NoLogFileWhenStatisticsAreOffOrTheNameIsEmpty) {
  Add("a", {0});
  session_.config.settings.StatisticsToLogFile = 0;
  Scan();
  EXPECT_FALSE(platform::FileExists(log_.fileName));
  // The lines are still gathered in the session; the setting governs just the file.
  EXPECT_FALSE(session_.LogLines.empty());
  session_.config.settings.StatisticsToLogFile = 1;
  log_.fileName.clear();
  Scan();
  EXPECT_EQ(test::ListFolder(dir_.path()), std::vector<std::string>{"a"});
}

TEST_F(ScanDriver, OutOfMemoryEndsTheProgramWithoutALog) {
  Add("a", {0, 0, 0, 0, 0, -2});
  ConsoleRunUi console(stdout, stderr);
  ScannerRun run{session_, stats_, log_, console};
  // RunScan ends the process here, so EXPECT_EXIT runs it in a child and matches the status and
  // stderr. The log folder is shared with that child, which is why the test can check afterwards
  // that no log was written.
  EXPECT_EXIT(RunScan(run, engine_), testing::ExitedWithCode(2), "ERROR: Out of memory\\.");
  EXPECT_FALSE(platform::FileExists(log_.fileName));
}

}  // namespace
}  // namespace qv
