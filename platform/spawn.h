// Starting a program from a command line without a shell, and waiting for it
// without burning a processor.
#pragma once

#include <string>
#include <vector>

#include "platform/descriptor.h"
#include "platform/result.h"

namespace qv::platform {

// Splits a command line into arguments at blanks and tabs; double quotes group
// blanks into one argument and are themselves dropped. No other character is
// special, so nothing is expanded or substituted.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// A started child process. Destroying a running one does not end it; the
// child is then reaped by whoever waits for it later (or by init).
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;

  // Starts the program named by the first argument of `commandLine` (looked
  // up in PATH when it has no "/"), with the caller's environment and current
  // folder. A failure names the command line (ENOENT for an empty one).
  static Result<ChildProcess> Start(const std::string& commandLine);

  bool Started() const { return pid_ > 0; }
  // Waits up to `timeoutMs` milliseconds (0: just look). True once the child
  // has ended and been reaped; `ExitCode` then holds its status (128 + signal
  // number for a child ended by a signal).
  bool WaitFor(int timeoutMs);
  int ExitCode() const { return exitCode_; }

 private:
  int pid_ = -1;
  Descriptor pidfd_;
  bool ended_ = false;
  int exitCode_ = -1;
};

}  // namespace qv::platform
