// How a run answers its walks: the stop flag ends them, window events are
// handled as entries pass, and a folder that could not be read becomes a
// problem of the run (shown and logged).
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

#include "shared/run_state.h"
#include "shared/walk.h"

namespace qv {

// The log line of a folder that could not be opened or listed (no line end).
inline std::string FolderNotReadLine(const std::string& folder) { return folder + " folder could not be read"; }

// The console's line for a file that could not be read, naming the reason as
// every other error line does ("<path>: Permission denied"); the log keeps
// its own line. `error` is the errno value of the failed open or read (0
// when the system gave none; EINVAL: the entry is no regular file).
inline std::string FileNotReadLine(const std::string& path, int error) {
  if (error == EINVAL) return path + ": not a regular file";
  return path + ": " + std::strerror(error != 0 ? error : EIO);
}

class RunWalkListener : public WalkListener {
 public:
  explicit RunWalkListener(RunState& run) : run_(run) {}

  bool GoOn() override { return !run_.StopRequested; }
  void EntryPassed() override { run_.ui.ProcessPendingEvents(); }
  void FolderNotRead(const std::string& folder, int /*error*/) override { run_.Problem(FolderNotReadLine(folder)); }

 private:
  RunState& run_;
};

}  // namespace qv
