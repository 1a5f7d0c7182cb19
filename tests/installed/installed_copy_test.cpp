// The suite installed with "cmake --install" into a temporary prefix and used
// by someone other than root, whose home and configuration folders are
// temporary too: settings and lists saved in the windows land in the user's
// ~/.config/quarvex/ and are read back at the next start, a fresh windowed
// start shows no box, and the updater leaves the root-owned copy alone
// unless root runs it. The windows run offscreen in the real programs,
// driven by a small preloaded library (window_driver.cpp); a listening socket
// named by WAYLAND_DISPLAY stands for the display the programs look for.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/updater/http_server.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::ReadFile;
using test::RunProgram;
using test::TempDir;
using test::WriteFile;

constexpr int kUser = 65534;

// The log lines of the window driver.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

class InstalledCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "root installs the copy and plays the administrator";
    ::chmod(base_.path().c_str(), 0755);
    auto install = RunProgram(QV_CMAKE_COMMAND, {"--install", QV_BUILD_DIR, "--prefix", prefix_}, base_.path());
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
    ASSERT_TRUE(fs::is_regular_file(lib_ + "installed"));
    for (const std::string& folder : {home_, work_, tree_}) {
      fs::create_directories(folder);
      ASSERT_EQ(::chown(folder.c_str(), kUser, kUser), 0) << folder;
    }
    auto probe = RunProgram("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/true"},
                            work_);
    if (probe.exitCode != 0) GTEST_SKIP() << "no unprivileged user can be made here";
    Environment();
  }

  // HOME and XDG_* in the temporary home; the display stands ready.
  void Environment() {
    env_ = {"HOME=" + home_, "XDG_CONFIG_HOME=" + home_ + "/.config",
            "XDG_STATE_HOME=" + home_ + "/.local/state", "XDG_CACHE_HOME=" + home_ + "/.cache",
            "XDG_RUNTIME_DIR=" + home_, "QT_QPA_PLATFORM=offscreen"};
#ifdef QV_WINDOW_DRIVER
    const std::string socketPath = base_ / "display";
    display_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(display_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(display_, 64), 0);
    ::chmod(socketPath.c_str(), 0777);
    fs::copy_file(QV_WINDOW_DRIVER, driver_);
    ::chmod(driver_.c_str(), 0644);
    env_.push_back("WAYLAND_DISPLAY=" + socketPath);
#endif
  }
  void TearDown() override {
    if (display_ >= 0) ::close(display_);
  }

  // `program` (a path) run by the other user, or by root, on the console.
  ProcessResult Console(const std::string& program, std::vector<std::string> args, bool asRoot = false) {
    args.push_back("/CONSOLE");
    return Run(program, args, {}, asRoot);
  }

  // `program` with its windows, driven through `steps`; the driver's log is
  // returned in `log`.
  ProcessResult Windows(const std::string& program, std::vector<std::string> args, const std::string& steps,
                        std::vector<std::string>& log) {
    const std::string logFile = work_ + "/driver.log";
    fs::remove(logFile);
    ProcessResult r = Run(program, args,
                          {"LD_PRELOAD=" + driver_, "QV_DRIVER_LOG=" + logFile, "QV_DRIVER_STEPS=" + steps}, false);
    log = fs::exists(logFile) ? Lines(ReadFile(logFile)) : std::vector<std::string>{};
    return r;
  }

  ProcessResult Run(const std::string& program, const std::vector<std::string>& args,
                    const std::vector<std::string>& extra, bool asRoot) {
    std::vector<std::string> all;
    if (!asRoot) all = {"--reuid=65534", "--regid=65534", "--clear-groups"};
    all.push_back("/usr/bin/env");
    all.insert(all.end(), env_.begin(), env_.end());
    all.insert(all.end(), extra.begin(), extra.end());
    all.push_back(program);
    all.insert(all.end(), args.begin(), args.end());
    const std::vector<std::string> unset{"DISPLAY",  "WAYLAND_DISPLAY", "HOME",        "XDG_CONFIG_HOME",
                                         "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "http_proxy",
                                         "HTTP_PROXY", "all_proxy", "ALL_PROXY", "LD_PRELOAD"};
    return RunProgram(asRoot ? "/usr/bin/env" : "/usr/bin/setpriv",
                      asRoot ? std::vector<std::string>(all.begin() + 1, all.end()) : all, work_, {}, unset);
  }

  // The program folder's entries, so that a test can tell nothing was added.
  std::vector<std::string> ProgramFolder() const { return test::ListFolder(lib_); }

  TempDir base_;
  std::string prefix_ = base_ / "prefix";
  std::string lib_ = prefix_ + "/lib/quarvex/";
  std::string home_ = base_ / "home";
  std::string config_ = home_ + "/.config/quarvex/";
  std::string work_ = base_ / "work";
  std::string tree_ = base_ / "tree";
  std::string driver_ = base_ / "window_driver.so";
  std::vector<std::string> env_;
  int display_ = -1;
};

TEST_F(InstalledCopy, ConsoleRunsWithoutListOrSettingsAndTheUpdaterIsRootsAlone) {
  const std::vector<std::string> before = ProgramFolder();
  // A fresh user: no except.txt anywhere is an empty list, not an error.
  WriteFile(tree_ + "/app.exe", "MZ program");
  ASSERT_EQ(::chown((tree_ + "/app.exe").c_str(), kUser, kUser), 0);
  auto check = Console(prefix_ + "/bin/qvcheck", {tree_, "/CC"});
  EXPECT_EQ(check.exitCode, 0) << check.err;
  EXPECT_EQ(check.err, "");

  test::TestHttpServer server;
  server.Set("/u/LIST.TXT", {200, "         5 fresh.dat\r\n"});
  server.Set("/u/FRESH.DAT", {200, "fresh"});
  fs::create_directories(config_);
  WriteFile(config_ + "update.ini", "[Windows]\r\nURL=" + server.Url("/u/") + "\r\n");
  auto refused = Console(lib_ + "update", {});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.err, "This copy of Quarvex is installed in " + lib_ +
                             " and is updated by root or by the package manager; nothing was changed.\n");
  EXPECT_EQ(refused.out, "");
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(ProgramFolder(), before);

  // Root updates the program folder, with the same settings.
  auto updated = Console(lib_ + "update", {}, true);
  EXPECT_EQ(updated.exitCode, 0) << updated.out << updated.err;
  EXPECT_EQ(ReadFile(lib_ + "fresh.dat"), "fresh");
}

#ifdef QV_WINDOW_DRIVER
TEST_F(InstalledCopy, ScannerSettingsSavedInTheWindowAreReadBackFromTheUsersFolder) {
  std::vector<std::string> log;
  auto r = Windows(prefix_ + "/bin/qvscan", {"/TM-"},
                   "check TfrmSETTINGS/cbTEST_IF_COMPRESSED=0\nclick TfrmSETTINGS/btnSAVE_SETTINGS\nquit", log);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // No box at start (no sound warning, no error), then the confirmation.
  EXPECT_EQ(log, std::vector<std::string>{"box 1 Configuration file quarvex.ini saved."});
  EXPECT_NE(ReadFile(config_ + "quarvex.ini").find("RecognizePackedFile=No"), std::string::npos);
  EXPECT_FALSE(fs::exists(lib_ + "quarvex.ini"));
  EXPECT_EQ(fs::status(config_).permissions(), fs::perms::owner_all);

  // The next start reads it: the archive of the examples is no longer reported.
  auto scan = Console(prefix_ + "/bin/qvscan", {prefix_ + "/share/doc/quarvex/examples", "/TM-"});
  EXPECT_EQ(scan.exitCode, 1) << scan.err;
  EXPECT_NE(scan.out.find("eicar.com"), std::string::npos) << scan.out;
  EXPECT_EQ(scan.out.find("docs.zip"), std::string::npos) << scan.out;
}

TEST_F(InstalledCopy, CheckerSettingsAndExceptionListSavedInTheWindowsAreReadBack) {
  const std::string changed = work_ + "/changed.txt";
  std::vector<std::string> log;
  auto r = Windows(prefix_ + "/bin/qvcheck", {},
                   "check TfrmSETTINGS/cbWRITE_OUTPUT_LIST=1\n"
                   "text TfrmSETTINGS/edOUTPUTLIST_NAME=" + changed + "\n"
                   "click TfrmSETTINGS/btnSAVE_SETTINGS\n"
                   "add TfrmFILE_EXCEPTIONS/lbPATH_EXCEPTIONS=" + tree_ + "/app.exe\n"
                   "click TfrmFILE_EXCEPTIONS/btnSAVE\nquit",
                   log);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // No box at start (no sound warning, no missing list), then the two confirmations.
  EXPECT_EQ(log, (std::vector<std::string>{"box 1 Configuration file crc.ini saved.", "box 1 Exception list saved."}));
  EXPECT_EQ(ReadFile(config_ + "except.txt"), tree_ + "/app.exe\r\n");
  EXPECT_NE(ReadFile(config_ + "crc.ini").find("OutputList=" + changed), std::string::npos);
  EXPECT_FALSE(fs::exists(lib_ + "crc.ini"));
  EXPECT_FALSE(fs::exists(lib_ + "except.txt"));

  // The next starts read both: the output list goes where the settings say,
  // and a change to the excepted program is not reported.
  for (const char* name : {"/app.exe", "/other.exe"}) {
    WriteFile(tree_ + name, "MZ first");
    ASSERT_EQ(::chown((tree_ + name).c_str(), kUser, kUser), 0);
  }
  auto created = Console(prefix_ + "/bin/qvcheck", {tree_, "/CC"});
  EXPECT_EQ(created.exitCode, 0) << created.err;
  for (const char* name : {"/app.exe", "/other.exe"}) WriteFile(tree_ + name, "MZ second, longer");
  auto tested = Console(prefix_ + "/bin/qvcheck", {tree_, "/TC"});
  EXPECT_EQ(tested.exitCode, 1) << tested.err;
  EXPECT_NE(tested.out.find(tree_ + "/other.exe"), std::string::npos) << tested.out;
  EXPECT_EQ(tested.out.find(tree_ + "/app.exe"), std::string::npos) << tested.out;
  EXPECT_EQ(ReadFile(changed), tree_ + "/other.exe\r\n");

  auto again = Windows(prefix_ + "/bin/qvcheck", {}, "dump TfrmSETTINGS/edOUTPUTLIST_NAME\nquit", log);
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(log, std::vector<std::string>{"edOUTPUTLIST_NAME=" + changed});
}

TEST_F(InstalledCopy, UpdaterWindowSavesItsSettingsForTheUserAndLeavesTheCopyToRoot) {
  test::TestHttpServer server;
  server.Set("/u/LIST.TXT", {200, "         5 fresh.dat\r\n"});
  server.Set("/u/FRESH.DAT", {200, "fresh"});
  const std::vector<std::string> before = ProgramFolder();
  std::vector<std::string> log;
  auto r = Windows(lib_ + "update", {},
                   "text TfrmMAIN/edUPDATE_URL=" + server.Url("/u/") +
                       "\nclick TfrmMAIN/btnSAVE_SETTINGS\nclick TfrmMAIN/btnUPDATE\nquit",
                   log);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(log, (std::vector<std::string>{
                     "box 1 Configuration saved to \"update.ini\" file.",
                     "box 3 This copy of Quarvex is installed in " + lib_ +
                         " and is updated by root or by the package manager; nothing was changed."}));
  EXPECT_NE(ReadFile(config_ + "update.ini").find("URL=" + server.Url("/u/")), std::string::npos);
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(ProgramFolder(), before);

  // Root, with the same configuration folder, fetches from the saved URL.
  auto updated = Console(lib_ + "update", {}, true);
  EXPECT_EQ(updated.exitCode, 0) << updated.out << updated.err;
  EXPECT_EQ(ReadFile(lib_ + "fresh.dat"), "fresh");
}
#endif

}  // namespace
}  // namespace qv
