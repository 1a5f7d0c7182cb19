// The real qvscan on the console testing memory while a helper process keeps
// a crafted infected Win32 program mapped.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "tests/memory_test/memory_fixtures.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

// Runs a private copy of qvscan against the memory of live processes and checks its exit status,
// its report rows and what becomes of the process. SetUp copies the program and writes a crafted
// infected file. A test then starts a MapHelper on a file, runs the program and searches the
// output for the line that Row builds. The helper has to be started before the run and stay in
// scope through it, since its mapping is what the scan is meant to find.
class QvscanMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed alone, so the start-up defaults apply (no quarvex.ini).
    std::filesystem::copy_file(test::BinDir() + "/qvscan", install_ / "qvscan");
    infected_ = files_ / "infected.dll";
    test::WriteFile(infected_, test::CraftedWin32(512, true));
  }

  test::ProcessResult Run(const std::vector<std::string>& args) {
    return test::RunProgram(install_ / "qvscan", args, work_.path());
  }

  // An empty action leaves the tab right before the line end, so Row("") does not match a row that
  // says the process was ended.
  std::string Row(const std::string& action) const {
    return "Memory:\t" + infected_ + "\t infected with " + test::kCihKillerName + "\t" + action + "\n";
  }

  // Declared first, so it is constructed before the temporary folders and destroyed after them.
  test::HelperLock lock_;
  test::TempDir install_, work_, files_;
  std::string infected_;
};

TEST_F(QvscanMemoryTest, ReportsAnInfectedModuleAndLeavesTheProcess) {
  test::MapHelper helper({infected_});
  test::ProcessResult r = Run({"/CONSOLE", "/TM", "/IML"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.out.find(Row("")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("WARNING: Found infiltration(s) in memory!\n"), std::string::npos) << r.out;
  EXPECT_TRUE(helper.Running());
  // The memory test never writes the log file.
  EXPECT_TRUE(test::ListFolder(work_.path()).empty());
}

TEST_F(QvscanMemoryTest, ALocalRecordMadeFromASampleFindsItsRunningCopy) {
  // A clean program with contents of its own, made into a local record.
  std::string sample = test::CraftedWin32(4096, false);
  // The first 1024 bytes stay as CraftedWin32 made them. The process id shifts the values between
  // runs: at i = 1024 the product leaves 110 modulo 251, and a process id of 1000 turns that into
  // 106.
  for (size_t i = 1024; i < sample.size(); ++i) sample[i] = static_cast<char>((i * 131 + ::getpid()) % 251);
  const std::string module = files_ / "sample.dll";
  test::WriteFile(module, sample);
  test::ProcessResult made = Run({"--make-definition", module, "Local.Sample/Memory", "made by the test"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  std::filesystem::create_directories(install_ / "definitions");
  test::WriteFile(install_ / "definitions/site.staticdef.tsv", made.out);

  test::MapHelper helper({module});
  test::ProcessResult r = Run({"/CONSOLE", "/TM", "/IML", "/CA"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.out.find("Memory:\t" + module + "\t infected with Local.Sample/Memory\t\n"), std::string::npos)
      << r.out;
}

TEST_F(QvscanMemoryTest, CureEndsTheProcess) {
  test::MapHelper helper({infected_});
  test::ProcessResult r = Run({"/CONSOLE", "/TM", "/IMC"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.out.find(Row("Process terminated.")), std::string::npos) << r.out;
  int signal = 0;
  ASSERT_TRUE(helper.WaitEnded(10000, signal));
  EXPECT_EQ(signal, SIGKILL);
}

TEST_F(QvscanMemoryTest, AProgramThatDeletedItsInfectedModuleIsReportedAndEnded) {
  test::MapHelper helper({"--unlink", infected_});
  ASSERT_FALSE(std::filesystem::exists(infected_));
  test::ProcessResult r = Run({"/CONSOLE", "/TM", "/IMC"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.out.find(Row("Process terminated.")), std::string::npos) << r.out;
  // Linux adds this suffix to the path of a mapped file that was unlinked; the row must show the
  // plain path.
  EXPECT_EQ(r.out.find(" (deleted)"), std::string::npos) << r.out;
  int signal = 0;
  ASSERT_TRUE(helper.WaitEnded(10000, signal));
  EXPECT_EQ(signal, SIGKILL);
}

TEST_F(QvscanMemoryTest, NothingInfectedEndsWithTheAllClear) {
  test::ProcessResult r = Run({"/CONSOLE", "/TM", "/IML"});
  // SetUp wrote the infected file, but no process maps it here, so its presence on disk must not
  // produce a row.
  EXPECT_EQ(r.out.find("Memory:\t" + files_.path()), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("No infiltration(s) found in memory.\n"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace qv
