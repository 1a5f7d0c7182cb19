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
#include <pwd.h>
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

  // Root updates the program folder with the settings of the program folder
  // (or /etc/quarvex/), never those of the home folder its environment names.
  WriteFile(lib_ + "update.ini", "[Windows]\r\nURL=" + server.Url("/u/") + "\r\n");
  auto updated = Console(lib_ + "update", {}, true);
  EXPECT_EQ(updated.exitCode, 0) << updated.out << updated.err;
  EXPECT_EQ(ReadFile(lib_ + "fresh.dat"), "fresh");
}

// The number of times `part` occurs in `text`.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Root started with a user's environment ("sudo -E", "su" keeping
// XDG_CONFIG_HOME) reads nothing of that user's: no scanner named in crc.ini
// runs as root, no definition with InfectedFile=Delete deletes root's file,
// and root's updater fetches from /etc/quarvex/ or the program folder's URL,
// never the user's. Each folder passed over is named once. The same files
// hold for the user who owns them; for that user too a settings file or a
// folder on its way that others may write is passed over and named.
TEST_F(InstalledCopy, RootNeverRunsOnTheSettingsOfTheUserItsEnvironmentNames) {
  const std::string roots = base_ / "roots";
  fs::create_directories(roots);
  // A program of root's (the checksum test compares programs only).
  const std::string victim = roots + "/precious.exe";
  WriteFile(victim, "MZ" + std::string(62, '\x90') + std::string(200, '\0'));
  auto made = RunProgram(lib_ + "qvscan", {"--make-definition", victim, "User.Planted", "test"}, work_);
  ASSERT_EQ(made.exitCode, 0) << made.err;
  fs::create_directories(config_ + "definitions");
  WriteFile(config_ + "definitions/user.staticdef.tsv", made.out);
  WriteFile(config_ + "quarvex.ini", "[Windows]\r\nInfectedFile=Delete\r\n");
  const std::string ran = base_ / "scanner-ran";
  WriteFile(config_ + "crc.ini", "[Windows]\r\nAntiVirus=/usr/bin/touch " + ran + "\r\n");
  test::TestHttpServer server;
  server.Set("/user/LIST.TXT", {200, "         5 fresh.dat\r\n"});
  server.Set("/user/FRESH.DAT", {200, "fresh"});
  server.Set("/root/LIST.TXT", {200, ""});
  WriteFile(config_ + "update.ini", "[Windows]\r\nURL=" + server.Url("/user/") + "\r\n");
  WriteFile(lib_ + "update.ini", "[Windows]\r\nURL=" + server.Url("/root/") + "\r\n");
  for (const auto& entry : fs::recursive_directory_iterator(home_))
    ASSERT_EQ(::lchown(entry.path().c_str(), kUser, kUser), 0);

  const std::string xdgLine = "$XDG_CONFIG_HOME " + home_ + "/.config: passed over: its folder " + home_ +
                              " belongs to another user; root's own folder is used";
  const std::string homeLine = "$HOME " + home_ + ": passed over: it belongs to another user; root's own folder is used";
  auto scan = Console(prefix_ + "/bin/qvscan", {roots, "/TM-"}, true);
  EXPECT_EQ(scan.exitCode, 0) << scan.out << scan.err;
  EXPECT_TRUE(fs::exists(victim));
  EXPECT_EQ(Count(scan.err, xdgLine), 1u) << scan.err;
  EXPECT_EQ(Count(scan.err, homeLine), 1u) << scan.err;
  auto check = Console(prefix_ + "/bin/qvcheck", {roots, "/CC"}, true);
  EXPECT_EQ(check.exitCode, 0) << check.err;
  EXPECT_FALSE(fs::exists(ran));
  EXPECT_EQ(Count(check.err, xdgLine), 1u) << check.err;
  auto update = Console(lib_ + "update", {}, true);
  EXPECT_EQ(update.exitCode, 0) << update.out << update.err;
  EXPECT_EQ(server.Requests(), std::vector<std::string>{"/root/LIST.TXT"});
  EXPECT_FALSE(fs::exists(lib_ + "fresh.dat"));

  // The user's own files hold for the user: the definition finds the user's
  // copy and the action deletes it.
  // Root's runs left their logs in the folder the user runs in.
  fs::remove(work_ + "/qvscan.log");
  fs::remove(work_ + "/qvcheck.log");
  const std::string usersCopy = tree_ + "/precious.exe";
  fs::copy_file(victim, usersCopy);
  ASSERT_EQ(::chown(usersCopy.c_str(), kUser, kUser), 0);
  auto own = Console(prefix_ + "/bin/qvscan", {tree_, "/TM-"});
  EXPECT_EQ(own.exitCode, 1) << own.out << own.err;
  EXPECT_FALSE(fs::exists(usersCopy)) << own.out;
  EXPECT_EQ(own.err.find("passed over"), std::string::npos) << own.err;

  // A settings file the group may write: passed over, named once; the
  // definition still loads, but the file is only reported.
  fs::copy_file(victim, usersCopy);
  ASSERT_EQ(::chown(usersCopy.c_str(), kUser, kUser), 0);
  ::chmod((config_ + "quarvex.ini").c_str(), 0664);
  auto groupFile = Console(prefix_ + "/bin/qvscan", {tree_, "/TM-"});
  EXPECT_EQ(groupFile.exitCode, 1) << groupFile.out << groupFile.err;
  EXPECT_TRUE(fs::exists(usersCopy));
  EXPECT_EQ(Count(groupFile.err, config_ + "quarvex.ini: passed over: it may be written by other users"), 1u)
      << groupFile.err;
  // A folder on the way the group may write: nothing under it is read.
  ::chmod((config_ + "quarvex.ini").c_str(), 0644);
  ::chmod((home_ + "/.config").c_str(), 0775);
  const std::string reason = ": passed over: its folder " + home_ + "/.config may be written by other users";
  auto groupFolder = Console(prefix_ + "/bin/qvscan", {tree_, "/TM-"});
  EXPECT_NE(groupFolder.exitCode, 1) << groupFolder.out << groupFolder.err;
  EXPECT_TRUE(fs::exists(usersCopy));
  EXPECT_EQ(Count(groupFolder.err, config_ + "quarvex.ini" + reason), 1u) << groupFolder.err;
  EXPECT_EQ(Count(groupFolder.err, config_ + "definitions/" + reason), 1u) << groupFolder.err;
  auto groupCheck = Console(prefix_ + "/bin/qvcheck", {tree_, "/CC"});
  EXPECT_FALSE(fs::exists(ran));
  EXPECT_EQ(Count(groupCheck.err, config_ + "crc.ini" + reason), 1u) << groupCheck.err;
}

// The scheduled runs read the system's settings only: root's own settings
// that turn file testing off, or start a scanner at exit, change nothing
// with "--system-settings", also in the bare environment of a system
// service; without the switch they do. The system units give it, the
// user units do not.
TEST_F(InstalledCopy, SystemSettingsSwitchLeavesRootsOwnSettingsAside) {
  const std::string rootHome = base_ / "roothome";
  const std::string rootConfig = rootHome + "/.config/quarvex/";
  fs::create_directories(rootConfig);
  ::chmod(rootHome.c_str(), 0700);
  WriteFile(rootConfig + "quarvex.ini", "[Windows]\r\nTestFiles=No\r\n");
  const std::string ran = base_ / "scanner-ran";
  WriteFile(rootConfig + "crc.ini", "[Windows]\r\nAntiVirus=/usr/bin/touch " + ran + "\r\n");
  const std::string examples = prefix_ + "/share/doc/quarvex/examples";
  const std::vector<std::string> rootsEnv{"HOME=" + rootHome, "XDG_CONFIG_HOME=" + rootHome + "/.config"};
  const std::string eicar = examples + "/eicar.com";

  auto personal = Run(prefix_ + "/bin/qvscan", {examples, "/TM-", "/CONSOLE"}, rootsEnv, true);
  EXPECT_EQ(personal.out.find(eicar), std::string::npos) << personal.out;
  auto system = Run(prefix_ + "/bin/qvscan", {examples, "/TM-", "/CONSOLE", "--system-settings"}, rootsEnv, true);
  EXPECT_EQ(system.exitCode, 1) << system.out << system.err;
  EXPECT_NE(system.out.find(eicar), std::string::npos) << system.out;
  EXPECT_EQ(system.err.find("Ignored argument"), std::string::npos) << system.err;
  // First in place, the switch is no locality.
  auto first = Run(prefix_ + "/bin/qvscan", {"--system-settings", "/TM-", "/CONSOLE"}, rootsEnv, true);
  EXPECT_EQ(first.out.find("--system-settings"), std::string::npos) << first.out << first.err;
  EXPECT_EQ(first.err.find("--system-settings"), std::string::npos) << first.err;

  auto checked = Run(prefix_ + "/bin/qvcheck", {tree_, "/CC", "/CONSOLE", "--system-settings"}, rootsEnv, true);
  EXPECT_EQ(checked.exitCode, 0) << checked.err;
  EXPECT_FALSE(fs::exists(ran));
  auto started = Run(prefix_ + "/bin/qvcheck", {tree_, "/DC", "/CONSOLE"}, rootsEnv, true);
  EXPECT_TRUE(fs::exists(ran)) << started.err;

  // A system service's bare environment: root's home comes from the password
  // database, here with the test's folder mounted over it.
  const std::string home = ::getpwuid(0)->pw_dir;
  auto bare = [&](bool withSwitch) {
    std::vector<std::string> args{"-m", "--propagation", "private", "sh", "-c",
                                  "mount --bind \"$1\" \"$2\" && shift 2 && exec env -i \"$@\"", "sh",
                                  rootHome, home, prefix_ + "/bin/qvscan", examples, "/TM-", "/CONSOLE"};
    if (withSwitch) args.push_back("--system-settings");
    return RunProgram("/usr/bin/unshare", args, work_);
  };
  auto bareSystem = bare(true);
  if (bareSystem.exitCode != 0 && bareSystem.out.empty()) GTEST_SKIP() << "no mount namespace here: " << bareSystem.err;
  EXPECT_EQ(bareSystem.exitCode, 1) << bareSystem.out << bareSystem.err;
  EXPECT_NE(bareSystem.out.find(eicar), std::string::npos) << bareSystem.out;
  auto barePersonal = bare(false);
  EXPECT_EQ(barePersonal.out.find(eicar), std::string::npos) << barePersonal.out;

  for (const char* manager : {"system", "user"}) {
    for (const char* unit : {"quarvex-scan@.service", "quarvex-check@.service"}) {
      const std::string text = ReadFile(prefix_ + "/lib/systemd/" + manager + "/" + unit);
      const size_t exec = text.find("\nExecStart=");
      ASSERT_NE(exec, std::string::npos) << unit;
      const std::string line = text.substr(exec + 1, text.find('\n', exec + 1) - exec - 1);
      EXPECT_EQ(line.find(" --system-settings") != std::string::npos, std::string(manager) == "system")
          << manager << " " << line;
    }
  }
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

  // Root, with the same environment, never reads the user's folder: it
  // fetches from the URL of the program folder's update.ini.
  WriteFile(lib_ + "update.ini", "[Windows]\r\nURL=" + server.Url("/u/") + "\r\n");
  auto updated = Console(lib_ + "update", {}, true);
  EXPECT_EQ(updated.exitCode, 0) << updated.out << updated.err;
  EXPECT_EQ(ReadFile(lib_ + "fresh.dat"), "fresh");
}
#endif

}  // namespace
}  // namespace qv
