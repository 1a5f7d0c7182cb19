// The platform's process listing and termination, against real processes.
#include "platform/processes.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "tests/memory_test/memory_fixtures.h"
#include "tests/support/test_support.h"
#include "tests/support/watched_device.h"

namespace qv {
namespace {

using platform::RunningModule;

std::vector<std::string> PathsOf(const std::vector<RunningModule>& modules) {
  std::vector<std::string> paths;
  for (const RunningModule& m : modules) paths.push_back(m.path);
  return paths;
}

size_t CountOf(const std::vector<std::string>& paths, const std::string& path) {
  return static_cast<size_t>(std::count(paths.begin(), paths.end(), path));
}

// A child that has ended and been reaped: its identifier names no process.
pid_t ReapedChild() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status;
  ::waitpid(child, &status, 0);
  return child;
}

class ProcessesTest : public ::testing::Test {
 protected:
  test::HelperLock lock_;
  test::TempDir dir_;
};

TEST_F(ProcessesTest, ImageFirstThenEachMappedFileOnce) {
  std::string a = dir_ / "a.dll";
  std::string b = dir_ / "b.dll";
  test::WriteFile(a, std::string(8192, 'a'));
  test::WriteFile(b, std::string(100, 'b'));
  test::MapHelper helper({"--twice", a, b, "--twice", a});

  std::vector<RunningModule> modules = platform::ListModulesOfProcess(helper.pid());
  ASSERT_GE(modules.size(), 4u);
  for (const RunningModule& m : modules) {
    EXPECT_EQ(m.processId, helper.pid());
    // One descriptor holds the process for all its modules.
    ASSERT_NE(m.process, nullptr);
    EXPECT_EQ(m.process, modules[0].process);
    EXPECT_EQ(m.process->Id(), helper.pid());
    EXPECT_TRUE(m.source.starts_with("/proc/" + std::to_string(helper.pid()) + "/")) << m.source;
  }
  std::vector<std::string> paths = PathsOf(modules);
  std::string image = std::filesystem::canonical(QV_MAP_HELPER).string();
  EXPECT_EQ(paths[0], image);
  EXPECT_EQ(CountOf(paths, image), 1u) << "the image also appears as a mapping";
  EXPECT_EQ(CountOf(paths, a), 1u);
  EXPECT_EQ(CountOf(paths, b), 1u);
  // Shared libraries are loaded modules too.
  EXPECT_TRUE(std::any_of(paths.begin(), paths.end(),
                          [](const std::string& p) { return p.find("libc.so") != std::string::npos; }));
  for (const std::string& p : paths) {
    EXPECT_FALSE(p.empty());
    EXPECT_NE(p[0], '[') << "pseudo mapping listed: " << p;
  }
}

TEST_F(ProcessesTest, FileNamesAreShownAsTheyAreAndEachOpensTheFileMapped) {
  // A deleted file keeps its name without the kernel's " (deleted)"; a file
  // really named "... (deleted)" and one with a newline keep their names.
  struct Case {
    std::string path;
    bool unlinkAfter;
  };
  const Case cases[] = {
      {dir_ / "gone.dll", true},
      {dir_ / "kept (deleted)", false},
      {dir_ / "two\nlines.dll", false},
  };
  std::vector<std::string> arguments;
  for (const Case& c : cases) {
    test::WriteFile(c.path, "contents of " + c.path);
    if (c.unlinkAfter) arguments.push_back("--unlink");
    arguments.push_back(c.path);
  }
  test::MapHelper helper(arguments);

  std::vector<RunningModule> modules = platform::ListModulesOfProcess(helper.pid());
  std::vector<std::string> paths = PathsOf(modules);
  EXPECT_EQ(CountOf(paths, ""), 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_FALSE(std::filesystem::exists(c.path) && c.unlinkAfter);
    ASSERT_EQ(CountOf(paths, c.path), 1u);
    EXPECT_EQ(CountOf(paths, c.path + " (deleted)"), 0u);
    const RunningModule& m = modules[static_cast<size_t>(std::find(paths.begin(), paths.end(), c.path) - paths.begin())];
    int fd = platform::OpenModule(m).Release();
    ASSERT_GE(fd, 0);
    char buffer[256] = {};
    ssize_t got = ::pread(fd, buffer, sizeof buffer - 1, 0);
    ::close(fd);
    EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<size_t>(got) : 0), "contents of " + c.path);
  }
}

// Without the privilege to follow /proc/<pid>/map_files, a mapping is opened
// by its name from the process's root, and only while that name still
// leads to the file mapped (same device and inode).
TEST_F(ProcessesTest, WithoutPrivilegeAMappingIsOpenedByNameOnlyWhileItIsTheFileMapped) {
  const char* unprivileged = "setpriv --reuid=65534 --regid=65534 --clear-groups";
  if (::geteuid() != 0 || !test::CommandSucceeds(std::string(unprivileged) + " true"))
    GTEST_SKIP() << "no unprivileged user can be taken on here";
  ::chmod(dir_.path().c_str(), 0755);
  const std::string kept = dir_ / "kept.dll";
  const std::string replaced = dir_ / "replaced.dll";
  test::WriteFile(kept, "kept contents");
  test::WriteFile(replaced, "first contents");
  test::MapHelper helper(test::HelperCommand{
      {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", QV_MAP_HELPER, kept, replaced}});
  test::WriteFile(dir_ / "new.dll", "other contents");
  ASSERT_EQ(::rename((dir_ / "new.dll").c_str(), replaced.c_str()), 0);

  // Exit status of the unprivileged look: bit 0 kept opened and right,
  // bit 1 replaced refused, 4 listing incomplete, 8 user not taken on.
  pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
        ::setresuid(65534, 65534, 65534) != 0)
      ::_exit(8);
    std::vector<RunningModule> modules = platform::ListModulesOfProcess(helper.pid());
    int status = 0;
    int seen = 0;
    for (const RunningModule& m : modules) {
      if (m.path != kept && m.path != replaced) continue;
      ++seen;
      int fd = platform::OpenModule(m).Release();
      if (m.path == replaced) {
        if (fd < 0) status |= 2;
      } else if (fd >= 0) {
        char buffer[64] = {};
        if (::pread(fd, buffer, sizeof buffer - 1, 0) > 0 && std::string(buffer) == "kept contents") status |= 1;
      }
      if (fd >= 0) ::close(fd);
    }
    ::_exit(seen == 2 ? status : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 8) GTEST_SKIP() << "no unprivileged user can be taken on here";
  EXPECT_EQ(WEXITSTATUS(status), 3) << "1: kept file opened, 2: replaced name refused, 4: not both listed";
}

// A process may map a device (a graphics or sound device, or a device node
// of its own making). Opening a device can act on it (a watchdog starts, a
// tape rewinds), so a mapped device is never opened, only regular files.
TEST_F(ProcessesTest, AMappedDeviceIsNeverOpened) {
  const std::string node = dir_ / "zero-device";
  test::WatchedDevice device(node);
  if (!device.Made()) GTEST_SKIP() << "no device node can be made here";
  std::unique_ptr<test::MapHelper> helper;
  try {
    helper = std::make_unique<test::MapHelper>(std::vector<std::string>{node});
  } catch (const std::exception&) {
    GTEST_SKIP() << "a device node here cannot be mapped (a nodev mount)";
  }
  std::vector<RunningModule> modules = platform::ListModulesOfProcess(helper->pid());
  auto mapped = std::find_if(modules.begin(), modules.end(), [&](const RunningModule& m) { return m.path == node; });
  if (mapped == modules.end()) GTEST_SKIP() << "the kernel shows the mapping without the device's name";

  device.Opened();  // the helper's own open, to map it
  const int fd = platform::OpenModule(*mapped).Release();
  if (fd >= 0) ::close(fd);
  EXPECT_EQ(fd, -1);
  EXPECT_FALSE(device.Opened()) << "the device was opened";
}

TEST_F(ProcessesTest, EndedProcessesContributeNothing) {
  EXPECT_TRUE(platform::ListModulesOfProcess(0).empty());
  EXPECT_TRUE(platform::ListModulesOfProcess(static_cast<uint32_t>(ReapedChild())).empty());
}

TEST_F(ProcessesTest, WholeListingHoldsEveryProcessInIdentifierOrder) {
  std::string a = dir_ / "module.dll";
  test::WriteFile(a, std::string(4096, 'a'));
  test::MapHelper helper({a});

  std::vector<RunningModule> all = platform::ListProcessModules();
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const RunningModule& x, const RunningModule& y) {
    return x.processId < y.processId;
  }));
  std::vector<RunningModule> own = platform::ListModulesOfProcess(helper.pid());
  std::vector<RunningModule> inAll;
  for (const RunningModule& m : all)
    if (m.processId == helper.pid()) inAll.push_back(m);
  EXPECT_EQ(inAll, own);
  auto self = std::find_if(all.begin(), all.end(), [](const RunningModule& m) {
    return m.processId == static_cast<uint32_t>(::getpid());
  });
  ASSERT_NE(self, all.end());
  EXPECT_EQ(self->path, std::filesystem::canonical("/proc/self/exe").string());
}

// A whole-system listing holds one descriptor per process, more than a low
// soft limit on open files allows: the limit is raised as far as the hard
// limit lets it, and no process is left out.
TEST_F(ProcessesTest, WholeListingIsNotCutShortByALowLimitOnOpenFiles) {
  std::string a = dir_ / "module.dll";
  test::WriteFile(a, std::string(4096, 'a'));
  test::MapHelper helper({a});
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 1024) GTEST_SKIP() << "the hard limit is low already";

  pid_t child = ::fork();
  if (child == 0) {
    rlimit low = limit;
    low.rlim_cur = 16;
    if (::setrlimit(RLIMIT_NOFILE, &low) != 0) ::_exit(3);
    std::vector<RunningModule> all = platform::ListProcessModules();
    bool found = std::any_of(all.begin(), all.end(), [&](const RunningModule& m) { return m.path == a; });
    ::_exit(found ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the helper's module was left out";
}

TEST_F(ProcessesTest, TerminateEndsARunningProcessWithSigkill) {
  test::MapHelper helper(std::vector<std::string>{});
  EXPECT_TRUE(platform::TerminateProcess(helper.pid()));
  int signal = 0;
  ASSERT_TRUE(helper.WaitEnded(10000, signal));
  EXPECT_EQ(signal, SIGKILL);
}

TEST_F(ProcessesTest, TerminateRefusesWhatItCannotEnd) {
  struct Case {
    const char* what;
    uint32_t pid;
  };
  const Case cases[] = {
      {"identifier 0", 0},
      {"init, which ignores SIGKILL", 1},
      {"the calling process", static_cast<uint32_t>(::getpid())},
      {"a reaped process", static_cast<uint32_t>(ReapedChild())},
      {"an identifier beyond any process", 0xFFFFFFF0u},
  };
  for (const Case& c : cases) EXPECT_FALSE(platform::TerminateProcess(c.pid)) << c.what;
}

TEST_F(ProcessesTest, TerminateRefusesAProcessThatHasAlreadyEnded) {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  siginfo_t info{};
  // Wait for the end without reaping: the child stays a zombie.
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  EXPECT_FALSE(platform::TerminateProcess(static_cast<uint32_t>(child)));
  int status;
  ::waitpid(child, &status, 0);
}

}  // namespace
}  // namespace qv
