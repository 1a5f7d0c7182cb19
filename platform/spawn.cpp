/*
 * Splits a command line into arguments, starts the program with them directly and follows the
 * child by its process id and, where the kernel gives one, a pidfd. WaitFor sleeps on the pidfd,
 * reaps the child once and keeps its status, so later calls answer from the stored result. Moving
 * hands the child over and leaves the source as not started.
 */
#include "platform/spawn.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

extern char** environ;

namespace qv::platform {

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> args;
  std::string current;
  bool inArgument = false;
  bool quoted = false;
  for (char c : commandLine) {
    if (c == '"') {
      quoted = !quoted;
      // A quote alone begins an argument, so an empty pair counts: `a "" b` gives three arguments,
      // the middle one empty.
      inArgument = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (inArgument) args.push_back(current);
      current.clear();
      inArgument = false;
    } else {
      current.push_back(c);
      inArgument = true;
    }
  }
  if (inArgument) args.push_back(current);
  return args;
}

ChildProcess::~ChildProcess() = default;

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), pidfd_(std::move(other.pidfd_)), ended_(other.ended_), exitCode_(other.exitCode_) {
  other.pid_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    pid_ = other.pid_;
    pidfd_ = std::move(other.pidfd_);
    ended_ = other.ended_;
    exitCode_ = other.exitCode_;
    other.pid_ = -1;
  }
  return *this;
}

Result<ChildProcess> ChildProcess::Start(const std::string& commandLine) {
  std::vector<std::string> args = SplitCommandLine(commandLine);
  if (args.empty() || args[0].empty()) return Fail(ENOENT, commandLine);
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  // The pointers lead into the strings of `args`, which must stay alive and unchanged until the
  // spawn has returned.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  // glibc's posix_spawn reports a failed exec through its result, so a
  // missing program is an error here rather than a child that exits 127.
  int rc = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return Fail(rc, commandLine);
  ChildProcess child;
  child.pid_ = pid;
  // A pidfd (close-on-exec by default) lets the wait sleep in poll().
  child.pidfd_ = Descriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  return child;
}

bool ChildProcess::WaitFor(int timeoutMs) {
  if (pid_ <= 0) return true;
  if (ended_) return true;
  if (pidfd_.IsOpen()) {
    struct pollfd p = {pidfd_.Get(), POLLIN, 0};
    int n = ::poll(&p, 1, timeoutMs);
    if (n == 0) return false;
  } else if (timeoutMs > 0) {
    // No pidfd (old kernel): look in short sleeps instead.
    int status;
    for (int waited = 0; waited < timeoutMs; waited += 10) {
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        ended_ = true;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      }
      if (r < 0) break;
      ::usleep(10000);
    }
  }
  int status = 0;
  pid_t r;
  do {
    // With no pidfd, WNOHANG keeps this call from sleeping: `r` is 0 while the child still runs.
    r = ::waitpid(pid_, &status, pidfd_.IsOpen() ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  ended_ = true;
  // When waitpid fails, as for a child already reaped elsewhere, the child counts as ended and the
  // exit code stays -1. A child killed by signal 9 gives 128 + 9 = 137.
  if (r == pid_) exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

}  // namespace qv::platform
