// "cmake --install" into a temporary prefix gives a working suite: the
// programs, their windows modules and what they look for in their own folder
// (and nothing else) under lib/quarvex, qvscan and qvcheck linked from bin,
// the gzipped manual pages, help pages and examples under share/doc/quarvex,
// systemd units that name the installed programs, and the scanner started
// through its link finds its folder and scans the examples.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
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
  const std::string doc = prefix / "share/doc/quarvex/";
  const std::string source = QV_SOURCE_DIR;
  for (const char* program : {"qvscan", "qvcheck"}) {
    const std::string link = prefix / ("bin/" + std::string(program));
    ASSERT_TRUE(fs::is_symlink(link)) << link;
    EXPECT_EQ(fs::read_symlink(link), fs::path("../lib/quarvex") / program);
    EXPECT_TRUE(fs::is_regular_file(lib + program)) << program;
    // Files that come with the windows are installed once they exist.
    if (fs::exists(source + "/docs/" + program + ".html")) {
      EXPECT_TRUE(fs::is_regular_file(doc + program + ".html"));
    }
    if (fs::exists(source + "/desktop/" + program + ".desktop")) {
      EXPECT_TRUE(fs::is_regular_file(prefix / ("share/applications/" + std::string(program) + ".desktop")));
    }
    if (fs::exists(source + "/desktop/icons/" + program + ".svg")) {
      EXPECT_TRUE(fs::is_regular_file(prefix / ("share/icons/hicolor/scalable/apps/" + std::string(program) + ".svg")));
    }
  }
  // Manual pages gzipped, each the page of the source.
  for (const char* page : {"qvscan.1", "qvcheck.1", "quarvex-update.1"}) {
    const std::string gz = prefix / ("share/man/man1/" + std::string(page) + ".gz");
    ASSERT_TRUE(fs::is_regular_file(gz)) << gz;
    auto unpacked = RunProgram("/bin/gzip", {"-dc", gz}, work.path());
    EXPECT_EQ(unpacked.exitCode, 0) << unpacked.err;
    EXPECT_EQ(unpacked.out, test::ReadFile(source + "/docs/man/" + page)) << page;
    EXPECT_FALSE(fs::exists(prefix / ("share/man/man1/" + std::string(page))));
  }
  for (const char* file : {"copyright", "changelog.Debian.gz"})
    EXPECT_TRUE(fs::is_regular_file(doc + file)) << file;
  EXPECT_TRUE(fs::is_regular_file(lib + "update"));
  // Each program's windows module, where the windows are built, lies beside it.
  for (const char* program : {"qvscan", "qvcheck", "update"}) {
    const std::string module = std::string(program) + "-windows.so";
    EXPECT_EQ(fs::is_regular_file(lib + module), fs::exists(test::BinDir() + "/" + module)) << module;
  }
  // The program folder holds programs, modules, language files and shipped
  // data only: documents, examples and icons live under share.
  const std::regex programFolderFile(
      R"((qvscan|qvcheck|update)(-windows\.so)?|installed|alert\.wav|[^/]+\.(qvl|crd))");
  for (const auto& entry : fs::directory_iterator(lib)) {
    EXPECT_TRUE(entry.is_regular_file() && std::regex_match(entry.path().filename().string(), programFolderFile))
        << "not for the program folder: " << entry.path();
  }
  EXPECT_FALSE(fs::exists(prefix / "bin/update")) << "update is not put on the PATH";
  const std::string examples = doc + "examples";
  for (const char* sample : {"eicar.com", "hello.com", "backup.bat", "docs.zip"})
    EXPECT_TRUE(fs::is_regular_file(examples + "/" + sample)) << sample;

  // The units start the programs of this prefix, system and user variants.
  for (const char* manager : {"system", "user"}) {
    for (const char* unit : {"quarvex-scan@", "quarvex-check@"}) {
      const std::string folder = prefix / ("lib/systemd/" + std::string(manager) + "/");
      const std::string program = std::string(unit) == "quarvex-scan@" ? "qvscan" : "qvcheck";
      const std::string service = test::ReadFile(folder + unit + ".service");
      EXPECT_NE(service.find(prefix / ("bin/" + program) + " "), std::string::npos) << manager << " " << unit;
      EXPECT_EQ(service.find("@BINDIR@"), std::string::npos) << service;
      EXPECT_NE(test::ReadFile(folder + unit + ".timer").find("OnCalendar=daily"), std::string::npos);
    }
  }

  auto scan = RunProgram(prefix / "bin/qvscan", {examples, "/TM-"}, work.path());
  EXPECT_EQ(scan.exitCode, 1) << scan.err;
  EXPECT_NE(scan.out.find(examples + "/eicar.com\t infected with EICAR Test File"), std::string::npos)
      << scan.out;
  EXPECT_TRUE(scan.out.ends_with("\n1/4\n")) << scan.out;
  EXPECT_TRUE(fs::is_regular_file(work / "qvscan.log"));

  // The configuration is read from the program's own folder, not from bin.
  test::WriteFile(lib + "quarvex.ini", "[Windows]\r\nRecognizePackedFile=No\r\n");
  scan = RunProgram(prefix / "bin/qvscan", {examples, "/TM-"}, work.path());
  EXPECT_EQ(scan.exitCode, 1);
  EXPECT_EQ(scan.out.find("docs.zip"), std::string::npos) << scan.out;
}

// A file manager's "Open with" on several folders starts one program per
// folder, each given its folder alone (the programs take one locality), in
// the user's state folder. The entries are started as a desktop starts them
// (gio), with a stand-in for each program that notes what it was given.
TEST(Install, DesktopEntriesStartOneProgramPerFolder) {
  const std::string gio = "/usr/bin/gio";
  if (!fs::exists(gio)) GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
  for (const char* program : {"qvscan", "qvcheck"}) {
    SCOPED_TRACE(program);
    TempDir tmp;
    const std::string bin = tmp / "bin";
    const std::string calls = tmp / "calls";
    fs::create_directories(bin);
    fs::create_directories(tmp / "one");
    fs::create_directories(tmp / "two words");
    test::WriteFile(bin + "/" + program,
                    "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$PWD\" \"$#\" \"$1\" >> " + calls + "\n");
    fs::permissions(bin + "/" + program, fs::perms::owner_all);
    const std::string entry = std::string(QV_SOURCE_DIR) + "/desktop/" + program + ".desktop";
    auto run = RunProgram(gio, {"launch", entry, tmp / "one", tmp / "two words"}, tmp.path(),
                          {"PATH=" + bin + ":/usr/bin:/bin", "HOME=" + tmp.path(), "XDG_STATE_HOME=" + (tmp / "state")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The programs run detached from gio: wait for both notes.
    auto lines = [&] {
      std::vector<std::string> found;
      std::string text = fs::exists(calls) ? test::ReadFile(calls) : "";
      for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        found.push_back(text.substr(at, end - at));
      return found;
    };
    test::WaitUntil([&] { return lines().size() >= 2; }, 10);
    std::vector<std::string> found = lines();
    std::sort(found.begin(), found.end());
    const std::string state = tmp / "state/quarvex";
    EXPECT_EQ(found, (std::vector<std::string>{state + "|1|" + (tmp / "one"), state + "|1|" + (tmp / "two words")}));
  }
}

}  // namespace
}  // namespace qv
