// Create and Test with files opened ahead give what they give without:
// the same crc.dat files, rows, log lines, counters and actions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <random>

#include "checker/checksum_driver.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Programs by name and by execute bit, other files, empty and large files,
// in folders of several sizes; made the same each time.
void MakeTree(const std::string& root) {
  std::mt19937 random(11);
  const char* names[] = {".exe", ".com", ".dll", ".txt", ".bat", ""};
  for (int folder = 0; folder < 6; ++folder) {
    const std::string dir = root + "/d" + std::to_string(folder);
    fs::create_directories(dir);
    for (int i = 0; i < 20 + folder * 30; ++i) {
      const std::string path = dir + "/f" + std::to_string(i) + names[random() % 6];
      std::string content(random() % 30000, '\0');
      for (char& c : content) c = static_cast<char>(random());
      WriteFile(path, content);
      if (random() % 4 == 0) ::chmod(path.c_str(), 0755);
    }
  }
  WriteFile(root + "/big.exe", std::string(3 << 20, 'b'));
  fs::create_symlink(root + "/d1/f0.exe", root + "/link.exe");
}

// Changes for Test to find: a byte changed, a length changed, files removed.
void ChangeTree(const std::string& root) {
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string path = entry.path();
    if (!entry.is_regular_file() || entry.is_symlink() || path.ends_with("crc.dat")) continue;
    const size_t n = std::hash<std::string>()(entry.path().filename()) % 7;
    if (n == 0) WriteFile(path, ReadFile(path) + "x");
    if (n == 1) fs::remove(path);
    if (n == 2) {
      std::string content = ReadFile(path);
      if (!content.empty()) content[0] = static_cast<char>(content[0] ^ 1);
      WriteFile(path, content);
    }
  }
}

struct Outcome {
  std::vector<std::array<std::string, 4>> rows;
  std::vector<std::string> logLines;
  std::map<std::string, std::string> crcFiles;  // beneath the root
  std::vector<std::string> files;
  int32_t checked = 0, changed = 0;
};

Outcome CreateChangeTest(const std::string& root, bool openAhead, ChangedFileAction action) {
  CheckerSession session;
  session.texts.ApplyBuiltInEnglish();
  session.config.statisticsToLogFile = false;
  session.config.executableFiles = true;
  session.config.changedFileAction = action;
  session.openAhead = openAhead ? AheadMode::kAlways : AheadMode::kOff;
  RecordingRunUi ui;
  MakeTree(root);
  EXPECT_FALSE(RunChecksums(session, RunMode::kCreate, root, ui).failed);
  ChangeTree(root);
  EXPECT_FALSE(RunChecksums(session, RunMode::kTest, root, ui).failed);
  Outcome out;
  out.rows = ui.rows;
  out.logLines = session.LogLines;
  out.checked = session.counters.checkedFiles;
  out.changed = session.counters.changedFiles;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = entry.path().string().substr(root.size());
    out.files.push_back(relative);
    if (entry.path().filename() == "crc.dat") out.crcFiles[relative] = ReadFile(entry.path());
  }
  std::sort(out.files.begin(), out.files.end());
  return out;
}

TEST(CheckerOpenAhead, SameRecordsRowsAndLogWithAndWithoutIt) {
  for (ChangedFileAction action : {ChangedFileAction::kReport, ChangedFileAction::kRename}) {
    SCOPED_TRACE(static_cast<int>(action));
    TempDir dir;
    const std::string root = dir.path();
    Outcome results[2];
    for (bool on : {false, true}) {
      fs::remove_all(root);
      fs::create_directory(root);
      results[on] = CreateChangeTest(root, on, action);
    }
    EXPECT_EQ(results[0].crcFiles.size(), 7u);
    EXPECT_GT(results[0].changed, 50);
    EXPECT_EQ(results[1].crcFiles, results[0].crcFiles);
    EXPECT_EQ(results[1].rows, results[0].rows);
    EXPECT_EQ(results[1].logLines, results[0].logLines);
    EXPECT_EQ(results[1].files, results[0].files);
    EXPECT_EQ(results[1].checked, results[0].checked);
    EXPECT_EQ(results[1].changed, results[0].changed);
  }
}

// A file opened ahead and then saved as an editor saves it (the old file
// renamed away, the new one written at its name) is recorded as the new
// file: the next Test finds nothing changed. The save is made from the user
// interface before the second file is taken, once the stage holds it open.
TEST(CheckerOpenAhead, CreateRecordsAFileSavedAfterItsOpenAheadAsItIsNow) {
  TempDir dir;
  const std::string root = dir.path();
  WriteFile(root + "/x.exe", "first program");
  WriteFile(root + "/y.exe", "second program");
  CheckerSession session;
  session.texts.ApplyBuiltInEnglish();
  session.config.statisticsToLogFile = false;
  session.openAhead = AheadMode::kAlways;
  RecordingRunUi ui;
  int filePasses = 0;
  std::string saved;
  ui.onEvents = [&](RecordingRunUi& self) {
    if (self.statuses.empty() || self.statuses.back() != root + "/" || ++filePasses != 2) return;
    // The second file: whichever of the two the folder lists second.
    ASSERT_TRUE(test::WaitUntil(
        [&] {
          const std::set<std::string> open = test::OpenPathsHere();
          for (const char* name : {"x.exe", "y.exe"})
            if (open.count(fs::canonical(root) / name) > 0) saved = root + "/" + name;
          return !saved.empty();
        },
        10));
    ASSERT_EQ(::rename(saved.c_str(), (saved + "~").c_str()), 0);
    WriteFile(saved, "saved again, longer than before");
  };
  ASSERT_FALSE(RunChecksums(session, RunMode::kCreate, root, ui).failed);
  ASSERT_FALSE(saved.empty());
  ui.onEvents = nullptr;
  session.openAhead = AheadMode::kOff;
  ASSERT_FALSE(RunChecksums(session, RunMode::kTest, root, ui).failed);
  EXPECT_EQ(session.counters.checkedFiles, 2);
  EXPECT_EQ(session.counters.changedFiles, 0);
}

// A warm Test stays on its own thread, even where its files are large (slow
// but busy) and the user interface sleeps between them: only a file's own
// open and read are watched for waits on the disk.
TEST(CheckerOpenAhead, AWarmTestStartsNoThreadWhileEventsSleep) {
  TempDir dir;
  const std::string root = dir.path();
  for (int folder = 0; folder < 3; ++folder) {
    fs::create_directories(root + "/d" + std::to_string(folder));
    for (int i = 0; i < 8; ++i)
      WriteFile(root + "/d" + std::to_string(folder) + "/f" + std::to_string(i) + ".exe", std::string(4 << 20, 'p'));
  }
  CheckerSession session;
  session.texts.ApplyBuiltInEnglish();
  session.config.statisticsToLogFile = false;
  RecordingRunUi ui;
  ASSERT_FALSE(RunChecksums(session, RunMode::kCreate, root, ui).failed);
  session.counters = {};
  session.openAhead = AheadMode::kWhenSlow;
  size_t threadsSeen = 0;
  ui.onEvents = [&](RecordingRunUi&) {
    threadsSeen = std::max(threadsSeen, test::CountThreadsNamed("qv-open-ahead"));
    ::usleep(2000);
  };
  ASSERT_FALSE(RunChecksums(session, RunMode::kTest, root, ui).failed);
  EXPECT_EQ(session.counters.checkedFiles, 24);
  EXPECT_EQ(session.counters.changedFiles, 0);
  EXPECT_EQ(threadsSeen, 0u);
}

// A Stop is honoured at the next file, with or without the stage: Create
// then writes nothing in the folder (its crc.dat stays as it was, no part
// file is left), Test leaves the folder's remaining records untested; the
// end of the run still follows.
TEST(CheckerOpenAhead, StopEndsCreateAndTestAtTheNextFile) {
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "open ahead" : "alone");
    TempDir dir;
    const std::string root = dir.path();
    for (int i = 0; i < 30; ++i) WriteFile(root + "/f" + std::to_string(i) + ".exe", "program " + std::to_string(i));
    CheckerSession session;
    session.texts.ApplyBuiltInEnglish();
    session.config.statisticsToLogFile = false;
    session.openAhead = on ? AheadMode::kAlways : AheadMode::kOff;
    RecordingRunUi ui;
    ASSERT_FALSE(RunChecksums(session, RunMode::kCreate, root, ui).failed);
    const std::string recorded = ReadFile(root + "/crc.dat");
    WriteFile(root + "/f3.exe", "changed");
    int filePasses = 0;
    ui.onEvents = [&](RecordingRunUi& self) {
      if (!self.statuses.empty() && self.statuses.back() == root + "/" && ++filePasses == 6) self.RequestStop();
    };
    session.counters = {};
    ASSERT_FALSE(RunChecksums(session, RunMode::kCreate, root, ui).failed);
    EXPECT_TRUE(ui.lastRunStopped);
    EXPECT_EQ(ReadFile(root + "/crc.dat"), recorded);
    EXPECT_EQ(test::ListFolder(root).size(), 31u);  // no part file
    EXPECT_EQ(session.counters.crcFilesCreated, 0);

    filePasses = 0;
    session.counters = {};
    ASSERT_FALSE(RunChecksums(session, RunMode::kTest, root, ui).failed);
    EXPECT_TRUE(ui.lastRunStopped);
    EXPECT_EQ(session.counters.checkedFiles, 5);
    // The end of the run set its status line: changed/checked.
    ASSERT_FALSE(ui.statuses.empty());
    EXPECT_TRUE(ui.statuses.back() == "0/5" || ui.statuses.back() == "1/5") << ui.statuses.back();
  }
}

}  // namespace
}  // namespace qv
