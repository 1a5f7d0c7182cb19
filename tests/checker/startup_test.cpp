// Start-up rules of the checker and the wait for a scanner started at exit.
#include "checker/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "tests/support/test_support.h"

namespace qv {
namespace {

using test::TempDir;
using test::WriteFile;

// Runs `body` with the current folder set to `folder`.
template <typename F>
void InFolder(const std::string& folder, F body) {
  // The current folder belongs to the whole process, so the old one is noted before the change and
  // put back for the tests that follow.
  std::string old = std::filesystem::current_path().string();
  std::filesystem::current_path(folder);
  body();
  std::filesystem::current_path(old);
}

// Three starts share the two temporary folders: first with both files missing, then with both
// present, then with exceptions switched off. The list is looked for in the program folder and the
// sound in the current one, so each start runs inside InFolder.
TEST(CheckerStartupTest, SoundAndExceptionMessages) {
  TempDir programFolder, cwd;
  RecordingRunUi ui;
  CheckerProgram program;
  InFolder(cwd.path(), [&] { program.Start(programFolder.path() + "/", {"/AL"}, ui); });
  // An ASSERT, because the lines below index both messages and would read past the end of a
  // shorter vector.
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[0].kind, MessageKind::kError);
  // `/` binds tighter than `+`, so the folder and file name are joined first and the texts are
  // then put around the full path.
  EXPECT_EQ(ui.messages[0].text,
            "Unable to open exception list.\n" + programFolder / "except.txt" + ": No such file or directory");
  EXPECT_EQ(ui.messages[1].kind, MessageKind::kWarning);
  EXPECT_EQ(ui.messages[1].text, "Can not find file alert.wav file. Sound disabled.");
  // The start below with the same /AL keeps playSounds true, so here it is the missing alert.wav
  // that turns it off.
  EXPECT_FALSE(program.session.config.playSounds);
  EXPECT_FALSE(program.SoundAvailable());

  WriteFile(cwd / "alert.wav", "RIFF");
  WriteFile(programFolder / "except.txt", "/x/y.exe\r\n");
  RecordingRunUi quiet;
  CheckerProgram second;
  InFolder(cwd.path(), [&] { second.Start(programFolder.path() + "/", {"/AL"}, quiet); });
  EXPECT_TRUE(quiet.messages.empty());
  EXPECT_TRUE(second.session.config.playSounds);
  EXPECT_TRUE(second.SoundAvailable());
  // The file holds the name in lower case and the query is in upper case, so the match must ignore
  // case; the line's CR LF must not become part of the name.
  EXPECT_TRUE(second.session.exceptions.IsExcepted("/X/Y.EXE"));

  // With exceptions off the list is not even read.
  CheckerProgram third;
  // except.txt still holds its entry from the second start, so the empty list here comes from /EX-
  // and not from a missing file.
  InFolder(cwd.path(), [&] { third.Start(programFolder.path() + "/", {"/EX-"}, quiet); });
  EXPECT_TRUE(third.session.exceptions.Entries().empty());
}

// An installed copy (the marker in its program folder) reads and writes the
// lists and settings in the user's configuration folder; with windows, a
// list it has nowhere is an empty list, one that cannot be read is an error;
// its program folder's alert.wav serves when the current folder has none.
TEST(CheckerStartupTest, InstalledCopyKeepsListsAndSettingsInTheUsersFolder) {
  TempDir programFolder, config, cwd;
  WriteFile(programFolder / "installed", "");
  WriteFile(programFolder / "alert.wav", "RIFF");
  // Copied into a string at once, since the pointer from getenv may no longer be good after setenv
  // changes the variable.
  const std::string saved = std::getenv("XDG_CONFIG_HOME") != nullptr ? std::getenv("XDG_CONFIG_HOME") : "";
  ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  const std::string user = config / "quarvex/";
  struct Case {
    const char* list;  // the user's except.txt: nullptr none, "/" a folder
    std::vector<std::string> messages;
    bool excepted;
  };
  const Case cases[] = {
      {nullptr, {}, false},
      {"/x/y.exe\r\n", {}, true},
      {"/", {"Unable to open exception list.\n" + user + "except.txt: Is a directory"}, false},
  };
  for (const Case& c : cases) {
    // Each case starts without the user's folder, so a list left by the case before cannot decide
    // the result. remove_all accepts a path that does not exist.
    std::filesystem::remove_all(user);
    if (c.list != nullptr) {
      std::filesystem::create_directories(user);
      // A folder in the file's place exists but cannot be read as a file, which gives the error
      // case without touching permissions.
      if (std::string(c.list) == "/") std::filesystem::create_directory(user + "except.txt");
      else WriteFile(user + "except.txt", c.list);
    }
    RecordingRunUi ui;
    CheckerProgram program;
    InFolder(cwd.path(), [&] { program.Start(programFolder.path() + "/", {"/AL"}, ui); });
    std::vector<std::string> texts;
    for (const auto& m : ui.messages) texts.push_back(m.text);
    // The whole vector is compared, so a message about the sound would fail the case as well.
    EXPECT_EQ(texts, c.messages) << (c.list != nullptr ? c.list : "none");
    EXPECT_EQ(program.session.exceptions.IsExcepted("/x/y.exe"), c.excepted);
    EXPECT_EQ(program.SoundPath(), programFolder / "alert.wav");
  }

  // With the folder gone, the saves below succeed only if the program creates it again itself.
  std::filesystem::remove_all(user);
  RecordingRunUi ui;
  CheckerProgram program;
  program.Start(programFolder.path() + "/", {}, ui);
  program.SaveExceptionList({"/a/b.exe"}, ui);
  program.SaveSettings(ui);
  EXPECT_EQ(test::ReadFile(user + "except.txt"), "/a/b.exe\r\n");
  EXPECT_TRUE(std::filesystem::exists(user + "crc.ini"));
  EXPECT_EQ(test::ListFolder(programFolder.path()), (std::vector<std::string>{"alert.wav", "installed"}));
  if (saved.empty()) ::unsetenv("XDG_CONFIG_HOME");
  else ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

// Order counts: {"/data", "/TC"} asks for a run, {"/TC", "/data"} does not. A mode or a folder
// alone is not enough, while "*" and "/@i=x" can take the folder's place before the mode.
TEST(CheckerStartupTest, RunAtStartNeedsModeAndLocalityOrInputList) {
  TempDir programFolder;
  WriteFile(programFolder / "except.txt", "");
  struct Case {
    std::vector<std::string> args;
    bool runs;
  };
  const Case cases[] = {{{}, false},          {{"/TC"}, false},       {{"/data"}, false},
                        {{"/data", "/TC"}, true}, {{"*", "/CC"}, true}, {{"/@i=x", "/DC"}, true},
                        {{"/TC", "/data"}, false}};
  for (const Case& c : cases) {
    RecordingRunUi ui;
    CheckerProgram program;
    program.Start(programFolder.path() + "/", c.args, ui);
    EXPECT_EQ(program.RunRequestedAtStart(), c.runs) << ::testing::PrintToString(c.args);
  }
}

TEST(CheckerStartupTest, SavingExceptionsAndSettings) {
  TempDir programFolder;
  RecordingRunUi ui;
  CheckerProgram program;
  program.Start(programFolder.path() + "/", {"/EX-", "/CFD"}, ui);
  // Drops whatever the start reported, so that the count of one below covers the save alone.
  ui.messages.clear();

  // An empty entry is kept and written as a blank line: two entries give two CR LF endings.
  program.SaveExceptionList({"/a/b.exe", ""}, ui);
  EXPECT_EQ(test::ReadFile(programFolder / "except.txt"), "/a/b.exe\r\n\r\n");
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Exception list saved.");

  ::chmod((programFolder / "except.txt").c_str(), 0444);
  // The file is now read-only, so writing fails for an ordinary user; root would be let through,
  // and the checks below would not hold.
  program.SaveExceptionList({"/c/d.exe"}, ui);
  EXPECT_EQ(ui.messages.back().text, "Unable to write file\n" + programFolder / "except.txt" + ": Permission denied");
  EXPECT_TRUE(program.session.exceptions.IsExcepted("/C/D.EXE"));  // in force anyway
  EXPECT_EQ(test::ReadFile(programFolder / "except.txt"), "/a/b.exe\r\n\r\n");

  program.SaveSettings(ui);
  EXPECT_EQ(ui.messages.back().kind, MessageKind::kInformation);
  EXPECT_EQ(ui.messages.back().text, "Configuration file crc.ini saved.");
  // The file is read into a fresh configuration, so the check below looks at what was stored and
  // not at the values program still has in memory.
  CheckerConfig back = DefaultCheckerConfig();
  ReadCheckerIni(programFolder / "crc.ini", back);
  EXPECT_EQ(back.changedFileAction, ChangedFileAction::kDelete);

  ::chmod((programFolder / "crc.ini").c_str(), 0444);
  program.SaveSettings(ui);
  EXPECT_EQ(ui.messages.back().kind, MessageKind::kError);
}

TEST(ExecAndWaitTest, WaitsWithoutSpinningAndKeepsEventsFlowing) {
  RecordingRunUi ui;
  // clock counts processor time and steady_clock elapsed time; comparing the two tells a sleeping
  // wait from a busy one.
  std::clock_t cpu = std::clock();
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(ExecAndWait("sleep 0.5", ui).ok());
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double used = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
  EXPECT_GE(wall, 0.5);
  EXPECT_LT(used, 0.1);          // asleep, not polling in a loop
  EXPECT_GE(ui.eventPasses, 3);  // but the user interface was served meanwhile
  // Over half a second, 3 to 99 passes mean one about every 5 to 170 ms: often enough to stay
  // responsive, too seldom for a tight loop.
  EXPECT_LT(ui.eventPasses, 100);
}

TEST(ExecAndWaitTest, NoShellIsInvolvedAndFailuresAreNamed) {
  TempDir dir;
  RecordingRunUi ui;
  // A shell would run the second command; without one it is just arguments.
  EXPECT_TRUE(ExecAndWait("/bin/echo hello; touch " + dir.path() + "/injected", ui).ok());
  EXPECT_FALSE(std::filesystem::exists(dir / "injected"));
  const std::string missing = dir / "missing-program";
  const platform::Status notStarted = ExecAndWait(missing, ui);
  EXPECT_EQ(notStarted.code(), ENOENT);
  EXPECT_EQ(notStarted.failure().Text(), "Cannot start \"" + missing + "\": No such file or directory");
  // An empty command is reported like a missing program, with nothing between the quotes, and does
  // not count as success.
  EXPECT_EQ(ExecAndWait("", ui).failure().Text(), "Cannot start \"\": No such file or directory");
}

}  // namespace
}  // namespace qv
