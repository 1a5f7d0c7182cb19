// The programs on a real (virtual) X display, each copied into a folder of
// its own: with its windows module beside it, it opens its main window from
// that module; with the module missing, unloadable, lacking its entry point,
// or only where the library path or the current folder would find it, it
// names the module on standard error and does its console run instead.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/scanner_gui/silent_wave.h"
#include "tests/support/test_support.h"

// Last: Xlib's macros clash with names in the headers above.
#include "tests/support/x_windows.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunProgram;
using test::TempDir;
using test::WaitUntil;
using test::WriteFile;

using test::BinPath;

// A program folder holding a copy of `program` and the files it reads
// there; the updater's server is a port nobody listens on. The alert sound
// is looked for in the current folder, `tmp`.
std::string MakeProgramFolder(const TempDir& tmp, const std::string& program) {
  WriteFile(tmp / "alert.wav", test::SilentWave());
  const std::string folder = tmp / "app/";
  fs::create_directories(folder);
  // Writable by its owner only, whatever the umask: a module is loaded only from such a folder.
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  fs::copy_file(BinPath(program), folder + program);
  WriteFile(folder + "except.txt", "");
  WriteFile(folder + "update.ini", "[Windows]\r\nURL=http://127.0.0.1:1/qv/\r\n");
  return folder;
}

struct Program {
  const char* name;
  const char* mainWindowTitle;
};
const Program kPrograms[] = {
    {"qvscan", "Quarvex anti-virus scanner for Windows 95-XP"},
    {"qvcheck", "Quarvex.CRC anti-virus scanner for Windows 95-XP"},
    {"update", "Quarvex Update for Windows 95-XP v1.0.0"},
};

// Each program's console run: on the data folder with these options (the
// updater takes none), its status, and a part of what it prints.
struct ConsoleRun {
  const char* program;
  std::vector<std::string> options;
  int status;
  const char* says;
};
const ConsoleRun kConsoleRuns[] = {
    {"qvscan", {"/TM-"}, 1, "eicar.com\t infected with EICAR Test File"},
    {"qvcheck", {"/CC"}, 0, "file crc.dat created"},
    {"update", {}, 2, "Cannot retrieve component list."},
};

// The data folder the console runs work on, and the current folder.
void MakeData(const TempDir& tmp, const std::string& work) {
  fs::create_directories(work);
  WriteFile(work + "/alert.wav", test::SilentWave());
  fs::create_directories(tmp / "data");
  WriteFile(tmp / "data/eicar.com", test::kEicar);
  WriteFile(tmp / "data/prog.exe", "MZ program");
}

// `program` from `folder` on the display, cut short should it open windows.
test::ProcessResult RunOnDisplay(const std::string& folder, const ConsoleRun& run, const TempDir& tmp,
                                 const std::string& work, const std::vector<std::string>& env = {}) {
  std::vector<std::string> command = {"-k", "5", "60", folder + run.program};
  if (!run.options.empty()) command.push_back(tmp / "data");
  command.insert(command.end(), run.options.begin(), run.options.end());
  return RunProgram("/usr/bin/timeout", command, work, env, {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
}

bool NeedsX() { return std::getenv("DISPLAY") == nullptr; }

TEST(WindowsModule, EveryProgramOpensItsMainWindowFromItsModule) {
  if (NeedsX()) GTEST_SKIP() << "needs an X display (run through xvfb-run)";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    TempDir tmp;
    const std::string folder = MakeProgramFolder(tmp, p.name);
    const std::string module = folder + p.name + "-windows.so";
    fs::copy_file(BinPath(std::string(p.name) + "-windows.so"), module);
    const std::string program = folder + p.name;

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (chdir(tmp.path().c_str()) != 0) _exit(126);
      unsetenv("WAYLAND_DISPLAY");
      unsetenv("QT_QPA_PLATFORM");
      execl(program.c_str(), program.c_str(), "/TM-", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    auto ended = [&] { return waitpid(child, &status, WNOHANG) == child; };
    Window main = 0;
    bool shown = WaitUntil([&] {
      return ended() || (main = test::FindWindow(display, DefaultRootWindow(display), p.mainWindowTitle)) != 0;
    }, 60) && main != 0;
    EXPECT_TRUE(shown) << "no main window";
    if (shown) {
      // The module, and the toolkit with it, came from the program's folder.
      const std::string maps = ReadFile("/proc/" + std::to_string(child) + "/maps");
      EXPECT_NE(maps.find(module), std::string::npos);
      EXPECT_NE(maps.find("libQt6Widgets"), std::string::npos);
      test::SendClose(display, main);
    }
    if (!WaitUntil(ended, 30)) {
      ADD_FAILURE() << "still running";
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  XCloseDisplay(display);
}

TEST(WindowsModule, OneThatCannotBeUsedIsNamedAndTheConsoleRunFollows) {
  if (NeedsX()) GTEST_SKIP() << "needs an X display (run through xvfb-run)";
  enum Kind { kMissing, kNotElf, kNoEntry, kElsewhere };
  struct Defect {
    Kind kind;
    const char* what;
    const char* reason;  // part of the loader's text
  };
  const Defect defects[] = {
      {kMissing, "missing", "No such file or directory"},
      {kNotElf, "not a shared object", "invalid ELF header"},
      {kNoEntry, "without the entry point", "undefined symbol: qv_run_windows"},
      {kElsewhere, "only in the current folder and the library path", "No such file or directory"},
  };
  for (const ConsoleRun& run : kConsoleRuns) {
    for (const Defect& d : defects) {
      SCOPED_TRACE(std::string(run.program) + ", module " + d.what);
      TempDir tmp;
      const std::string folder = MakeProgramFolder(tmp, run.program);
      const std::string moduleName = std::string(run.program) + "-windows.so";
      const std::string module = folder + moduleName;
      const std::string work = tmp / "work";
      MakeData(tmp, work);
      std::vector<std::string> env;
      if (d.kind == kNotElf) {
        std::string text;
        while (text.size() < 4096) text += "not a shared object\n";
        WriteFile(module, text);
      }
      if (d.kind == kNoEntry) fs::copy_file(QV_MODULE_WITHOUT_ENTRY, module);
      if (d.kind == kElsewhere) {
        fs::copy_file(BinPath(moduleName), work + "/" + moduleName);
        env.push_back("LD_LIBRARY_PATH=" + work);
      }
      // A module loaded by mistake would open windows: the run is cut short then.
      auto r = RunOnDisplay(folder, run, tmp, work, env);

      EXPECT_EQ(r.exitCode, run.status) << r.err;
      const std::string first = r.err.substr(0, r.err.find('\n'));
      EXPECT_TRUE(first.starts_with("Cannot load the windows module " + module + " (")) << r.err;
      EXPECT_NE(first.find(d.reason), std::string::npos) << r.err;
      EXPECT_TRUE(first.ends_with("); running on the console.")) << r.err;
      EXPECT_NE((r.out + r.err).find(run.says), std::string::npos) << r.out << r.err;
    }
  }
}

// A module runs with the program's rights, so it is loaded only when it and
// its folder belong to root or the running user and no one else may write
// them: a module another user planted beside a copy of the program in a
// folder open to all is named, with the reason, and the console run follows.
TEST(WindowsModule, OneAnotherUserCouldHavePutThereIsNotLoaded) {
  if (NeedsX()) GTEST_SKIP() << "needs an X display (run through xvfb-run)";
  constexpr uid_t kOther = 65534;
  struct Defect {
    const char* what;
    bool needsRoot;
    std::function<void(const std::string& folder, const std::string& module)> make;
    std::string reason;
    bool aboutFolder;  // the reason follows "its folder <folder> "
  };
  const Defect defects[] = {
      {"planted by another user", true,
       [&](const std::string&, const std::string& m) { ASSERT_EQ(::chown(m.c_str(), kOther, kOther), 0); },
       "it belongs to another user", false},
      {"writable by everyone", false,
       [](const std::string&, const std::string& m) { ASSERT_EQ(::chmod(m.c_str(), 0757), 0); },
       "it may be written by other users", false},
      {"writable by the group", false,
       [](const std::string&, const std::string& m) { ASSERT_EQ(::chmod(m.c_str(), 0775), 0); },
       "it may be written by other users", false},
      {"in a folder open to all", false,
       [](const std::string& f, const std::string&) { ASSERT_EQ(::chmod(f.c_str(), 01777), 0); },
       "may be written by other users", true},
      {"in another user's folder", true,
       [&](const std::string& f, const std::string&) { ASSERT_EQ(::chown(f.c_str(), kOther, kOther), 0); },
       "belongs to another user", true},
      {"a link to the real module", false,
       [](const std::string&, const std::string& m) {
         fs::rename(m, m + ".real");
         fs::create_symlink(m + ".real", m);
       },
       "it is a symbolic link", false},
  };
  for (const ConsoleRun& run : kConsoleRuns) {
    for (const Defect& d : defects) {
      SCOPED_TRACE(std::string(run.program) + ", module " + d.what);
      if (d.needsRoot && ::geteuid() != 0) continue;
      TempDir tmp;
      const std::string folder = MakeProgramFolder(tmp, run.program);
      const std::string moduleName = std::string(run.program) + "-windows.so";
      const std::string module = folder + moduleName;
      // The real module: loaded, it would open the program's windows.
      fs::copy_file(BinPath(moduleName), module);
      ASSERT_EQ(::chmod(module.c_str(), 0755), 0);
      const std::string work = tmp / "work";
      MakeData(tmp, work);
      d.make(folder, module);
      auto r = RunOnDisplay(folder, run, tmp, work);

      EXPECT_EQ(r.exitCode, run.status) << r.err;
      const std::string first = r.err.substr(0, r.err.find('\n'));
      const std::string reason = d.aboutFolder ? "its folder " + folder + " " + d.reason : d.reason;
      EXPECT_EQ(first, "Cannot load the windows module " + module + " (" + reason + "); running on the console.");
      EXPECT_NE((r.out + r.err).find(run.says), std::string::npos) << r.out << r.err;
    }
  }
}

}  // namespace
}  // namespace qv
