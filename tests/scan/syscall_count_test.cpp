// What a scan costs the kernel: the system calls of qvscan (and of qvcheck's
// Test) over a small fixed tree, counted with ptrace, per file scanned. Each
// file is to be opened once, and looked at with at most two stat calls.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/test_support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

struct SyscallCounts {
  long opens = 0;
  long stats = 0;
};

bool IsOpen(long nr) {
  switch (nr) {
#ifdef SYS_open
    case SYS_open:
#endif
#ifdef SYS_creat
    case SYS_creat:
#endif
    case SYS_openat:
#ifdef SYS_openat2
    case SYS_openat2:
#endif
      return true;
    default:
      return false;
  }
}

bool IsStat(long nr) {
  switch (nr) {
#ifdef SYS_stat
    case SYS_stat:
#endif
#ifdef SYS_lstat
    case SYS_lstat:
#endif
#ifdef SYS_newfstatat
    case SYS_newfstatat:
#endif
#ifdef SYS_statx
    case SYS_statx:
#endif
    case SYS_fstat:
      return true;
    default:
      return false;
  }
}

// Runs `argv` in `folder` under ptrace (threads and children included) and
// counts the system calls it enters. False when tracing is not allowed here.
bool CountSyscalls(const std::vector<std::string>& argv, const std::string& folder,
                   SyscallCounts& counts) {
  pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(125);
    ::raise(SIGSTOP);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return false;
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK |
               PTRACE_O_EXITKILL);
  ::ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
  bool traced = false;
  for (;;) {
    pid_t t = ::waitpid(-1, &status, __WALL);
    if (t < 0) break;
    if (!WIFSTOPPED(status)) continue;
    int deliver = 0;
    const int sig = WSTOPSIG(status);
    if (sig == (SIGTRAP | 0x80)) {
      struct __ptrace_syscall_info info = {};
      if (::ptrace(PTRACE_GET_SYSCALL_INFO, t, sizeof info, &info) > 0 &&
          info.op == PTRACE_SYSCALL_INFO_ENTRY) {
        traced = true;
        const long nr = static_cast<long>(info.entry.nr);
        if (IsOpen(nr)) ++counts.opens;
        if (IsStat(nr)) ++counts.stats;
      }
    } else if (sig != SIGTRAP && sig != SIGSTOP) {
      deliver = sig;
    }
    ::ptrace(PTRACE_SYSCALL, t, nullptr, deliver);
  }
  return traced;
}

TEST(SyscallCount, OneOpenAndAtMostTwoStatsPerScannedFile) {
  TempDir tree, work;
  // 2,000 files of several kinds in four folders and their subfolders.
  const std::string kinds[] = {
      "plain text\n", std::string("MZ") + std::string(200, 'x'),
      test::kEicar,
      std::string(5000, 'a'), "@echo off\r\ndir\r\n"};
  const char* extensions[] = {".txt", ".exe", ".com", ".dll", ".bat"};
  int files = 0;
  for (const char* folder : {"a", "b", "c", "d"}) {
    fs::create_directories(tree / (std::string(folder) + "/sub"));
    for (int i = 0; i < 250; ++i, files += 2) {
      WriteFile(tree / (std::string(folder) + "/f" + std::to_string(i) + extensions[i % 5]), kinds[i % 5]);
      WriteFile(tree / (std::string(folder) + "/sub/g" + std::to_string(i) + extensions[(i + 1) % 5]),
                kinds[(i + 1) % 5]);
    }
  }

  struct Case {
    const char* what;
    std::vector<std::string> argv;
  };
  const std::string qvscan = test::BinDir() + "/qvscan";
  fs::copy_file(test::BinDir() + "/qvcheck", work / "qvcheck");
  WriteFile(work / "except.txt", "");
  // Records of every program file first, so that Test has them all to read.
  ASSERT_EQ(test::RunProgram(work / "qvcheck", {tree.path(), "/CC", "/CONSOLE"}, work.path()).exitCode, 0);
  int recorded = 0;
  int folders = 1;
  for (const auto& e : fs::recursive_directory_iterator(tree.path())) {
    const std::string ext = e.path().extension();
    if (e.is_regular_file() && (ext == ".exe" || ext == ".com" || ext == ".dll" || ext == ".bat")) ++recorded;
    folders += e.is_directory() ? 1 : 0;
  }
  const Case cases[] = {
      {"scan", {qvscan, tree.path(), "/TM-", "/CONSOLE"}},
      {"checksum test", {work / "qvcheck", tree.path(), "/TC", "/CONSOLE"}},
      // The records name their folders as at Create; a folder named another
      // way is matched to them once, not once per record.
      {"checksum test, the tree named another way", {work / "qvcheck", tree.path() + "/a/..", "/TC", "/CONSOLE"}},
  };
  // What the program does whatever it scans (loading its libraries, its
  // definitions) is counted on an empty folder and taken off.
  TempDir empty;
  for (const Case& c : cases) {
    SyscallCounts counts, start;
    if (!CountSyscalls(c.argv, work.path(), counts)) GTEST_SKIP() << "ptrace is not allowed here";
    std::vector<std::string> startArgv = c.argv;
    startArgv[1] = empty.path();
    ASSERT_TRUE(CountSyscalls(startArgv, work.path(), start));
    counts.opens -= start.opens;
    counts.stats -= start.stats;
    const double per = c.argv[0] == qvscan ? files : recorded;
    EXPECT_LE(counts.opens / per, 1.05) << c.what << ": " << counts.opens << " opens for " << per;
    // Two a file at most (the engine's own, and the look at the name when a
    // file opened ahead is taken), besides a few a folder (the folder itself,
    // its crc.dat).
    EXPECT_LE(counts.stats, 2.0 * per + 4.0 * folders)
        << c.what << ": " << counts.stats << " stat calls for " << per << " files in " << folders << " folders";
    std::printf("%s: %.3f opens and %.3f stat calls per file\n", c.what, counts.opens / per,
                counts.stats / per);
  }
}

}  // namespace
}  // namespace qv
