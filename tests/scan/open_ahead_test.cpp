// Opening files ahead of the engine changes nothing a user sees: the same
// rows, log lines and actions as a scan that opens each file itself, a Stop
// that ends at the next file, and nothing left open or running afterwards.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>

#include "scanner/app/scan_driver.h"
#include "shared/log.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The recording interface, which also keeps what the console would say.
struct ProblemRecordingUi : RecordingRunUi {
  std::vector<std::string> problems;
  void ShowProblem(const std::string& text) override { problems.push_back(text); }
};

// What one scan showed and wrote.
struct Outcome {
  std::vector<std::array<std::string, 4>> rows;
  std::vector<std::string> problems;
  std::vector<std::string> logLines;
  std::string logFile;
  int32_t checked = 0;
  bool ended = false;
};

// Entries of a /proc folder (descriptors or threads), without "." and "..".
size_t CountEntries(const char* folder) { return test::ListFolder(folder).size(); }

// The engine over the built-in definitions, loaded once for every test here.
const DetectionEngine& BuiltIn() {
  static const DefinitionSet& definitions = *[] {
    auto* loaded = new DefinitionSet;
    LoadDefinitionTables(*loaded, {});
    return loaded;
  }();
  static const DetectionEngine engine = BuiltInEngine(definitions);
  return engine;
}

class OpenAhead : public testing::Test {
 protected:

  void SetUp() override {
    StartupDefaults(session_.config);
    session_.consoleMode = true;
    log_.fileName = logDir_ / "scan.log";
    log_.append = false;
  }

  Outcome Scan(bool openAhead, const DetectionEngine& engine = BuiltIn()) {
    return ScanWith(openAhead ? AheadMode::kAlways : AheadMode::kOff, engine);
  }

  Outcome ScanWith(AheadMode mode, const DetectionEngine& engine) {
    ui_ = ProblemRecordingUi{};
    ui_.onEvents = onEvents_;
    session_.LogLines.clear();
    stats_ = {};
    ScannerRun run{session_, stats_, log_, ui_};
    run.openAhead = mode;
    Outcome out;
    out.ended = RunScan(run, engine);
    out.rows = ui_.rows;
    out.problems = ui_.problems;
    out.logLines = session_.LogLines;
    // The log file, but for the time of the scan in its heading.
    static const std::regex time("[0-9]+/[0-9]+/[0-9]+, [0-9]+:[0-9]+:[0-9]+");
    out.logFile = std::regex_replace(ReadFile(log_.fileName), time, "TIME");
    out.checked = stats_.CheckedCount;
    // The rows' files hold their start folders open until the rows go.
    ui_.TrimRows(0);
    return out;
  }

  static void ExpectSame(const Outcome& off, const Outcome& on) {
    EXPECT_EQ(on.ended, off.ended);
    EXPECT_EQ(on.rows, off.rows);
    EXPECT_EQ(on.problems, off.problems);
    EXPECT_EQ(on.logLines, off.logLines);
    EXPECT_EQ(on.logFile, off.logFile);
    EXPECT_EQ(on.checked, off.checked);
  }

  // A user list of `count` EICAR files, in that order.
  void ListOfInfected(int count) {
    std::string list;
    for (int i = 0; i < count; ++i) {
      const std::string path = dir_ / ("f" + std::to_string(i) + ".com");
      WriteFile(path, test::kEicar);
      list += path + "\n";
    }
    WriteFile(logDir_ / "list.txt", list);
    session_.config.settings.ListFileMode = 1;
    session_.config.userListFile = logDir_ / "list.txt";
  }

  TempDir dir_;
  TempDir logDir_;
  ScannerSession session_;
  ScanStatistics stats_;
  LogFileOptions log_;
  ProblemRecordingUi ui_;
  std::function<void(RecordingRunUi&)> onEvents_;
};

// A tree of every kind the scan routes differently, made the same each time:
// infected, suspicious, archives, programs, plain files, empty and large
// files, links (to a file, to a folder, to nothing), a FIFO, nested folders.
void MakeTree(const std::string& root) {
  std::mt19937 random(7);
  auto bytes = [&](size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(random());
    return s;
  };
  const std::string kinds[] = {
      test::kEicar,
      "@echo off\r\ncopy %0 c:\\autoexec.bat\r\n",
      std::string("PK\3\4", 4),
      "MZ",
      "plain text\n",
      "",
  };
  const char* extensions[] = {".com", ".bat", ".zip", ".exe", ".txt", ".dat"};
  for (int folder = 0; folder < 12; ++folder) {
    const std::string dir = root + "/d" + std::to_string(folder) + (folder % 3 == 0 ? "/deeper" : "");
    fs::create_directories(dir);
    for (int i = 0; i < 60; ++i) {
      const int kind = static_cast<int>(random() % 6);
      std::string content = kinds[kind];
      if (kind >= 2) content += bytes(random() % 20000);
      WriteFile(dir + "/f" + std::to_string(i) + extensions[(kind + i) % 6], content);
    }
  }
  WriteFile(root + "/big.exe", "MZ" + bytes(3 << 20));
  fs::create_symlink(root + "/d0/deeper/f1.com", root + "/link.com");
  fs::create_symlink(root + "/d1", root + "/folderlink");
  fs::create_symlink(root + "/nothing", root + "/dangling.com");
  ASSERT_EQ(::mkfifo((root + "/pipe.com").c_str(), 0644), 0);
}

TEST_F(OpenAhead, SameRowsAndLogWithAndWithoutIt) {
  // Every action setting changes files: each scan gets the tree afresh.
  struct Case {
    const char* what;
    Action infected;
    bool userMasks;
  };
  const Case cases[] = {
      {"report only", Action::Report, false},
      {"rename infected", Action::Rename, false},
      {"delete infected, program masks", Action::Delete, true},
  };
  session_.config.scanLocality = dir_.path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ActionGroups()[kInfectedFile].Select(session_.config.settings, c.infected);
    session_.config.settings.CheckOnlyFilesWithSpecificExtensions = c.userMasks;
    session_.config.settings.ExecutableFiles = c.userMasks;
    Outcome results[2];
    for (bool on : {false, true}) {
      fs::remove_all(dir_.path());
      fs::create_directory(dir_.path());
      MakeTree(dir_.path());
      results[on] = Scan(on);
    }
    ASSERT_TRUE(results[0].ended);
    EXPECT_GT(results[0].rows.size(), 50u);
    EXPECT_GT(results[0].checked, 300);
    ExpectSame(results[0], results[1]);
  }
}

TEST_F(OpenAhead, StopEndsAtTheNextFileAndLeavesNothingBehind) {
  ListOfInfected(300);
  const size_t descriptors = CountEntries("/proc/self/fd");
  const size_t threads = CountEntries("/proc/self/task");
  onEvents_ = [](RecordingRunUi& ui) {
    if (ui.eventPasses == 40) ui.RequestStop();
  };
  Outcome results[2];
  for (bool on : {false, true}) {
    ListOfInfected(300);
    results[on] = Scan(on);
    // The 39 files before the Stop, and not one after.
    EXPECT_EQ(results[on].rows.size(), 39u) << "open ahead " << on;
    EXPECT_EQ(results[on].checked, 39) << "open ahead " << on;
    EXPECT_EQ(CountEntries("/proc/self/fd"), descriptors) << "open ahead " << on;
    EXPECT_EQ(CountEntries("/proc/self/task"), threads) << "open ahead " << on;
  }
  ExpectSame(results[0], results[1]);
}

TEST_F(OpenAhead, FilesChangedAfterTheirOpenAheadAreTakenAsTheyAreNow) {
  // While the first file is recognised, the stage has opened the next ones;
  // then one is removed, one replaced by a clean file renamed over it, one
  // rewritten in place. The engine must see the entries as they are now.
  const std::string first = dir_ / "a.txt";
  const std::string removed = dir_ / "b.com", replaced = dir_ / "c.com", rewritten = dir_ / "d.com";
  const std::string untouched = dir_ / "e.com";
  auto make = [&] {
    WriteFile(first, "clean\n");
    for (const std::string& path : {removed, replaced, rewritten, untouched}) WriteFile(path, test::kEicar);
  };
  WriteFile(logDir_ / "list.txt", first + "\n" + removed + "\n" + replaced + "\n" + rewritten + "\n" + untouched + "\n");
  session_.config.settings.ListFileMode = 1;
  session_.config.userListFile = logDir_ / "list.txt";

  DetectionEngine engine = BuiltIn();
  const auto recognize = engine.recognize;
  engine.recognize = [&](ScanFile& file) {
    if (file.Path() == first) {
      // Time for the stage's threads to open what was queued.
      ::usleep(200000);
      ::unlink(removed.c_str());
      WriteFile(dir_ / "clean.tmp", "clean now\n");
      ::rename((dir_ / "clean.tmp").c_str(), replaced.c_str());
      WriteFile(rewritten, "clean too\n");
    }
    return recognize(file);
  };
  Outcome results[2];
  for (bool on : {false, true}) {
    make();
    session_.config.settings.ListFileMode = 1;
    results[on] = Scan(on, engine);
  }
  ASSERT_EQ(results[0].rows.size(), 1u);
  EXPECT_EQ(results[0].rows[0][1], untouched);
  ExpectSame(results[0], results[1]);
}

// A file opened ahead whose name then holds another file is tested as that
// other file, under its own name: an editor's save (the old file renamed
// away, the new one written at its name) and two files exchanged. The
// change is made from the user interface once the stage holds both files
// open, before the loop takes them.
TEST_F(OpenAhead, FilesSwappedAfterTheirOpenAheadAreTestedAsTheyAreNow) {
  const std::string first = dir_ / "a.txt", t = dir_ / "t.com", u = dir_ / "u.com";
  struct Case {
    const char* what;
    std::string t, u;  // contents before the change
    std::function<void()> change;
    std::string infected;  // the one row's file
  };
  const Case cases[] = {
      {"saved as an editor saves", "clean\n", "clean too\n",
       [&] {
         ASSERT_EQ(::rename(t.c_str(), (t + "~").c_str()), 0);
         WriteFile(t, test::kEicar);
       },
       t},
      {"exchanged", test::kEicar, "clean\n",
       [&] { ASSERT_EQ(::renameat2(AT_FDCWD, t.c_str(), AT_FDCWD, u.c_str(), RENAME_EXCHANGE), 0); }, u},
  };
  for (const Case& c : cases) {
    for (const bool on : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (on ? ", open ahead" : ""));
      fs::remove(t + "~");
      WriteFile(first, "clean\n");
      WriteFile(t, c.t);
      WriteFile(u, c.u);
      WriteFile(logDir_ / "list.txt", first + "\n" + t + "\n" + u + "\n");
      session_.config.settings.ListFileMode = 1;
      session_.config.userListFile = logDir_ / "list.txt";
      bool changed = false;
      onEvents_ = [&](RecordingRunUi& ui) {
        // Before the second file is taken.
        if (changed || ui.statuses.empty() || ui.statuses.back() != first) return;
        if (on) {
          const std::string tReal = fs::canonical(t), uReal = fs::canonical(u);
          ASSERT_TRUE(test::WaitUntil(
              [&] {
                const std::set<std::string> open = test::OpenPathsHere();
                return open.count(tReal) > 0 && open.count(uReal) > 0;
              },
              10));
        }
        c.change();
        changed = true;
      };
      const Outcome out = Scan(on);
      EXPECT_TRUE(changed);
      ASSERT_EQ(out.rows.size(), 1u);
      EXPECT_EQ(out.rows[0][1], c.infected);
      EXPECT_EQ(out.checked, 3);
    }
  }
}

// Folders opened ahead while the process is out of descriptors (here every
// free one is taken from the user interface before the stage queues, and
// given back before the loop takes the second file) are opened again when
// their files are taken: every later file is scanned, none is "could not be
// read".
TEST_F(OpenAhead, AFolderNotOpenedAheadForWantOfDescriptorsIsOpenedAgain) {
  for (int i = 0; i < 40; ++i) {
    fs::create_directory(dir_ / ("d" + std::to_string(i)));
    WriteFile(dir_ / ("d" + std::to_string(i) + "/f.com"), test::kEicar);
  }
  session_.config.scanLocality = dir_.path();
  std::vector<int> taken;
  onEvents_ = [&](RecordingRunUi& ui) {
    if (ui.progress == 1) {
      // Before the first file: all but two descriptors go.
      for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
      for (int i = 0; i < 2 && !taken.empty(); ++i) {
        ::close(taken.back());
        taken.pop_back();
      }
    } else if (ui.progress == 2) {
      for (int fd : taken) ::close(fd);
      taken.clear();
    }
  };
  const Outcome out = Scan(true);
  // The first file is taken while the descriptors are still gone.
  EXPECT_LE(out.problems.size(), 1u);
  EXPECT_EQ(out.rows.size() + out.problems.size(), 40u);
}

// By default the stage starts only once the scan's own files are seen to
// wait (here: the first files' tests sleep, as on a cold disk), and from
// then on takes over in the middle of the list with the same results; a scan
// that never waits stays on its own thread, and so does one whose files are
// slow but busy (large files in the cache) while the user interface sleeps
// between them.
TEST_F(OpenAhead, StartsInTheMiddleOnceFilesWaitWithTheSameResults) {
  ListOfInfected(60);
  const Outcome off = Scan(false);
  struct Case {
    const char* what;
    bool filesSleep, filesBusy, eventsSleep;
    bool starts;
  };
  const Case cases[] = {
      {"files never wait", false, false, false, false},
      {"files wait", true, false, false, true},
      {"busy files, events that sleep", false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session_.config.settings.ListFileMode = 1;  // each scan of a list uses it up
    size_t files = 0, threadsSeen = 0;
    DetectionEngine engine = BuiltIn();
    const auto recognize = engine.recognize;
    engine.recognize = [&](ScanFile& file) {
      if (c.filesSleep && files < 5) ::usleep(2000);
      if (c.filesBusy) test::Spin(std::chrono::milliseconds(1));
      if (files++ == 40) threadsSeen = test::CountThreadsNamed("qv-open-ahead");
      return recognize(file);
    };
    onEvents_ = [&](RecordingRunUi&) {
      if (c.eventsSleep) ::usleep(2000);
    };
    const Outcome on = ScanWith(AheadMode::kWhenSlow, engine);
    ExpectSame(off, on);
    if (c.starts) EXPECT_GT(threadsSeen, 0u);
    else EXPECT_EQ(threadsSeen, 0u);
  }
}

}  // namespace
}  // namespace qv
