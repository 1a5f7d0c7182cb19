#include "scanner/app/startup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_support.h"

namespace qv {
namespace {

using test::RunProgram;
using test::TempDir;
using test::WriteFile;

TEST(Startup, AutomaticRunDecision) {
  struct Case {
    const char* locality;
    int listFileMode, testMemory;
    bool memoryTest, scan;
  };
  const Case cases[] = {
      {"", 0, 1, true, false}, {"", 0, 0, false, false}, {"*", 0, 0, false, true},
      {"+", 0, 1, true, true}, {"/data", 0, 0, false, true}, {"", 1, 0, false, true},
  };
  for (const Case& c : cases) {
    ScannerConfig config;
    StartupDefaults(config);
    config.scanLocality = c.locality;
    config.settings.ListFileMode = static_cast<uint8_t>(c.listFileMode);
    config.settings.TestMemory = static_cast<uint8_t>(c.testMemory);
    AutomaticRun run = DecideAutomaticRun(config);
    EXPECT_EQ(run.memoryTest, c.memoryTest) << c.locality;
    EXPECT_EQ(run.scan, c.scan) << c.locality;
  }
}

TEST(Startup, ConfigurationComesFromTheProgramFolder) {
  TempDir dir;
  ScannerSession session;
  WriteFile(dir / "quarvex.ini", "[Windows]\nTestFiles=No\nLanguage=/x/y.qvl\n");
  ReadStartupConfiguration(session, {"/TM-", "/CONSOLE"}, dir.path() + "/");
  EXPECT_EQ(session.config.settings.TestFiles, 0);
  EXPECT_EQ(session.config.settings.TestMemory, 0);
  EXPECT_EQ(session.config.languageSelection, "/x/y.qvl");
  EXPECT_TRUE(session.consoleMode);
}

// The real program, installed into a folder of its own with its configuration
// and a language file, started from another folder.
class QvscanProcess : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(test::BinDir() + "/qvscan", install_ / "qvscan");
    WriteFile(install_ / "german.qvl",
              "[Windows]\nDlgNoFilesFoundInScanLocality=Keine Dateien gefunden.\n");
    WriteFile(install_ / "other.qvl", "[Windows]\n");
    std::filesystem::create_directory(work_ / "empty");
  }
  test::ProcessResult Run(const std::vector<std::string>& args) {
    return RunProgram(install_ / "qvscan", args, work_.path());
  }
  TempDir install_;
  TempDir work_;
};

TEST_F(QvscanProcess, ConsoleMessagesInTheConfiguredLanguage) {
  WriteFile(install_ / "quarvex.ini", "[Windows]\nLanguage=" + (install_ / "german.qvl") + "\n");
  auto r = Run({work_ / "empty", "/TM-", "/CONSOLE"});
  EXPECT_EQ(r.exitCode, 0);  // an empty folder is no error
  EXPECT_EQ(r.err, "Keine Dateien gefunden.\n");

  // The language option overrides the file, and "/INI-" discards it.
  r = Run({work_ / "empty", "/TM-", "/lnf=" + (install_ / "other.qvl")});
  EXPECT_EQ(r.err, "No file(s) found in selected locality.\n");
  r = Run({work_ / "empty", "/TM-", "/INI-"});
  EXPECT_EQ(r.err, "No file(s) found in selected locality.\n");
}

// The console plays no sound, so it never warns about a missing sound file.
TEST_F(QvscanProcess, NoSoundWarningOnTheConsole) {
  for (bool present : {false, true}) {
    if (present) WriteFile(work_ / "alert.wav", "RIFF");
    // A run that scans something: one that checks nothing says so.
    WriteFile(work_ / "clean.txt", "nothing here");
    auto r = Run({work_ / "clean.txt", "/TM-", "/AL"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "") << "alert.wav present: " << present;
  }
}

}  // namespace
}  // namespace qv
