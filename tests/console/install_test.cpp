// "cmake --install" into a temporary prefix gives a working suite: the
// programs, their windows modules and what they look for in their own folder
// under lib/quarvex, qvscan and qvcheck linked from bin, the manual pages,
// and the scanner started through its link finds its folder and scans the
// samples.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::RunProgram;
using test::TempDir;

TEST(Install, IntoAPrefixAndRunThroughTheLink) {
  TempDir prefix;
  TempDir work;
  auto install = RunProgram(QV_CMAKE_COMMAND, {"--install", QV_BUILD_DIR, "--prefix", prefix.path()},
                            work.path());
  ASSERT_EQ(install.exitCode, 0) << install.out << install.err;

  const std::string lib = prefix / "lib/quarvex/";
  for (const char* program : {"qvscan", "qvcheck"}) {
    const std::string link = prefix / ("bin/" + std::string(program));
    ASSERT_TRUE(fs::is_symlink(link)) << link;
    EXPECT_EQ(fs::read_symlink(link), fs::path("../lib/quarvex") / program);
    EXPECT_TRUE(fs::is_regular_file(lib + program)) << program;
    EXPECT_TRUE(fs::is_regular_file(prefix / ("share/man/man1/" + std::string(program) + ".1")));
    // Files that come with the windows are installed once they exist.
    const std::string source = QV_SOURCE_DIR;
    if (fs::exists(source + "/docs/" + program + ".html")) {
      EXPECT_TRUE(fs::is_regular_file(lib + program + ".html"));
    }
    if (fs::exists(source + "/desktop/" + program + ".desktop")) {
      EXPECT_TRUE(fs::is_regular_file(prefix / ("share/applications/" + std::string(program) + ".desktop")));
    }
    if (fs::exists(source + "/desktop/icons/" + program + ".svg")) {
      EXPECT_TRUE(fs::is_regular_file(prefix / ("share/icons/hicolor/scalable/apps/" + std::string(program) + ".svg")));
    }
  }
  EXPECT_TRUE(fs::is_regular_file(lib + "update"));
  // Each program's windows module, where the windows are built, lies beside it.
  for (const char* program : {"qvscan", "qvcheck", "update"}) {
    const std::string module = std::string(program) + "-windows.so";
    EXPECT_EQ(fs::is_regular_file(lib + module), fs::exists(test::BinDir() + "/" + module)) << module;
  }
  EXPECT_FALSE(fs::exists(prefix / "bin/update")) << "update is not put on the PATH";
  for (const char* sample : {"eicar.com", "hello.com", "backup.bat", "docs.zip"})
    EXPECT_TRUE(fs::is_regular_file(lib + "samples/" + sample)) << sample;

  auto scan = RunProgram(prefix / "bin/qvscan", {lib + "samples", "/TM-"}, work.path());
  EXPECT_EQ(scan.exitCode, 1) << scan.err;
  EXPECT_NE(scan.out.find(lib + "samples/eicar.com\t infected with EICAR Test File"), std::string::npos)
      << scan.out;
  EXPECT_TRUE(scan.out.ends_with("\n1/4\n")) << scan.out;
  EXPECT_TRUE(fs::is_regular_file(work / "qvscan.log"));

  // The configuration is read from the program's own folder, not from bin.
  test::WriteFile(lib + "quarvex.ini", "[Windows]\r\nRecognizePackedFile=No\r\n");
  scan = RunProgram(prefix / "bin/qvscan", {lib + "samples", "/TM-"}, work.path());
  EXPECT_EQ(scan.exitCode, 1);
  EXPECT_EQ(scan.out.find("docs.zip"), std::string::npos) << scan.out;
}

}  // namespace
}  // namespace qv
