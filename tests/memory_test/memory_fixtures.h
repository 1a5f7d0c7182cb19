// What the memory-test tests share: a helper process that keeps files mapped,
// and a lock that keeps helper-using tests of concurrently running test
// programs apart (a cure run ends every process holding an infected module).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/crafted_win32.h"

extern char** environ;

namespace qv::test {

// Held for the whole of a test that runs a helper.
class HelperLock {
 public:
  HelperLock() {
    std::string path = (std::filesystem::temp_directory_path() / "qv-memory-test.lock").string();
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~HelperLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  HelperLock(const HelperLock&) = delete;
  HelperLock& operator=(const HelperLock&) = delete;

 private:
  int fd_ = -1;
};

// A whole command line that ends in running qv_map_helper in the same
// process (through exec); its first word is looked up in PATH.
struct HelperCommand {
  std::vector<std::string> argv;
};

// True when `command` (a shell command line) runs and succeeds.
inline bool CommandSucceeds(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// qv_map_helper, started with `arguments` and waited for until its files are
// mapped. Killed and reaped on destruction unless already reaped.
class MapHelper {
 public:
  explicit MapHelper(const std::vector<std::string>& arguments) : MapHelper(WithHelper(arguments)) {}

  explicit MapHelper(const HelperCommand& command) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    std::vector<std::string> args = command.argv;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int error = ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (error != 0) {
      ::close(pipeFds[0]);
      throw std::runtime_error("cannot start the map helper");
    }
    std::string said;
    char c;
    pollfd p{pipeFds[0], POLLIN, 0};
    while (said.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0 && ::read(pipeFds[0], &c, 1) == 1)
      said.push_back(c);
    ::close(pipeFds[0]);
    if (said != "ready\n") {
      Kill();
      throw std::runtime_error("the map helper did not get ready");
    }
  }
  ~MapHelper() { Kill(); }
  MapHelper(const MapHelper&) = delete;
  MapHelper& operator=(const MapHelper&) = delete;

  uint32_t pid() const { return static_cast<uint32_t>(pid_); }

  // Waits up to `timeoutMs` for the helper to end and reaps it; true when it
  // ended, with the signal that ended it (0 for a normal exit) in `signal`.
  bool WaitEnded(int timeoutMs, int& signal) {
    if (reaped_) {
      signal = signal_;
      return true;
    }
    for (int waited = 0;; waited += 10) {
      int status = 0;
      pid_t got = ::waitpid(pid_, &status, WNOHANG);
      if (got == pid_) {
        reaped_ = true;
        signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        signal = signal_;
        return true;
      }
      if (waited >= timeoutMs) return false;
      ::usleep(10000);
    }
  }

  // True while the helper has not ended.
  bool Running() {
    int signal;
    return !WaitEnded(0, signal);
  }

  // Ends the helper and reaps it, so its identifier names no process.
  void Kill() {
    if (pid_ <= 0 || reaped_) return;
    ::kill(pid_, SIGKILL);
    int signal;
    WaitEnded(10000, signal);
  }

 private:
  static HelperCommand WithHelper(const std::vector<std::string>& arguments) {
    HelperCommand command{{QV_MAP_HELPER}};
    command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
    return command;
  }

  pid_t pid_ = -1;
  bool reaped_ = false;
  int signal_ = 0;
};

}  // namespace qv::test
