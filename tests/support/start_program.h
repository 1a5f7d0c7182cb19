// Starting a program the way a user's shell would not: no shell, no search,
// an empty environment; for tests that ask whether a file can be started.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>

namespace qv::test {

// Starts `path` as a program and waits for it: its exit status, or minus the
// reason the system gave for not starting it (-EACCES for a file without an
// execute bit).
inline int StartProgram(const std::string& path) {
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  char* envp[] = {nullptr};
  pid_t pid = 0;
  if (int error = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp); error != 0) return -error;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

}  // namespace qv::test
