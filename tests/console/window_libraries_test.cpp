// Console runs of the three programs never load the window toolkit: the
// windows are modules loaded only when windows are opened. The dynamic
// loader's own trace (LD_DEBUG=libs) tells which libraries a run loaded.
// Also: each windows module exports its entry point and nothing else.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunProgram;
using test::TempDir;
using test::WriteFile;

using test::BinPath;

// Everything the loader wrote for the run (one file per process).
std::string LoaderTrace(const std::string& folder) {
  std::string trace;
  for (const std::string& name : test::ListFolder(folder)) trace += ReadFile(folder + "/" + name);
  return trace;
}

TEST(ConsoleRun, LoadsNoWindowLibraries) {
  TempDir work;
  fs::create_directory(work / "data");
  WriteFile(work / "data/eicar.com", test::kEicar);
  WriteFile(work / "data/prog.exe", "MZ program");
  // The updater copy fetches from a port nobody listens on, so it fails fast.
  fs::create_directory(work / "updater");
  fs::copy_file(BinPath("update"), work / "updater/update");
  WriteFile(work / "updater/update.ini", "[Windows]\r\nURL=http://127.0.0.1:1/qv/\r\n");
  const std::string data = work / "data";
  const std::string silentX = "DISPLAY=:" + std::to_string(5000 + ::getpid() % 900);
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
  };
  const Case cases[] = {
      {BinPath("qvscan"), {data, "/TM-", "/CONSOLE"}, {}, 1},
      {BinPath("qvscan"), {data, "/TM-", "/console"}, {silentX}, 1},
      {BinPath("qvscan"), {data, "/TM-"}, {silentX}, 1},  // the display cannot be reached
      {BinPath("qvscan"), {"--version"}, {silentX}, 0},
      {BinPath("qvcheck"), {data, "/CC", "/CONSOLE"}, {}, 0},
      {BinPath("qvcheck"), {data, "/TC", "/CONSOLE"}, {silentX}, 0},
      {BinPath("qvcheck"), {data, "/TC"}, {silentX}, 0},
      {BinPath("qvcheck"), {"--version"}, {silentX}, 0},
      {work / "updater/update", {"/CONSOLE"}, {silentX}, 2},
      {work / "updater/update", {}, {silentX}, 2},
      {work / "updater/update", {"--version"}, {silentX}, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::ostringstream what;
    what << c.program << " " << testing::PrintToString(c.args) << " " << testing::PrintToString(c.env);
    const std::string traces = work / ("trace" + std::to_string(n++));
    fs::create_directory(traces);
    std::vector<std::string> env = c.env;
    env.push_back("LD_DEBUG=libs");
    env.push_back("LD_DEBUG_OUTPUT=" + traces + "/ld");
    auto r = RunProgram(c.program, c.args, work.path(), env,
                        {"DISPLAY", "WAYLAND_DISPLAY", "LD_DEBUG", "LD_DEBUG_OUTPUT"});
    EXPECT_EQ(r.exitCode, c.status) << what.str() << "\n" << r.err;
    const std::string trace = LoaderTrace(traces);
    // The trace is there: the C library is always loaded.
    EXPECT_NE(trace.find("libc.so"), std::string::npos) << what.str();
    EXPECT_EQ(trace.find("libQt6"), std::string::npos) << what.str();
    EXPECT_EQ(trace.find("-windows.so"), std::string::npos) << what.str();
  }
}

// The global symbols a shared object defines in its dynamic table.
std::vector<std::string> ExportedSymbols(const std::string& path) {
  TempDir work;
  auto r = RunProgram("/usr/bin/nm", {"-D", "--defined-only", path}, work.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // "address type name". A lower-case type is a local symbol (a sanitized
  // build lists some in the dynamic table), except "u" (unique global) and
  // "i" (indirect function, either).
  std::vector<std::string> names;
  std::istringstream lines(r.out);
  for (std::string address, type, name; lines >> address >> type >> name;) {
    const bool local = type != "u" && type != "i" && std::islower(static_cast<unsigned char>(type[0]));
    if (!local) names.push_back(name);
  }
  return names;
}

TEST(WindowsModule, ExportsItsEntryPointOnly) {
  if (!fs::exists("/usr/bin/nm")) GTEST_SKIP() << "nm is missing";
  int modules = 0;
  for (const char* program : {"qvscan", "qvcheck", "update"}) {
    const std::string module = BinPath(std::string(program) + "-windows.so");
    if (!fs::exists(module)) continue;  // built without windows
    ++modules;
    EXPECT_EQ(ExportedSymbols(module), std::vector<std::string>{"qv_run_windows"}) << module;
  }
  if (modules == 0) GTEST_SKIP() << "built without windows";
}

}  // namespace
}  // namespace qv
