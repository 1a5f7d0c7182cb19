// How a run answers its walks: the stop flag ends them, window events are
// handled as entries pass, and a folder that could not be read becomes a
// problem of the run (logged, and shown with the reason).
#pragma once

#include <string>

#include "shared/run_state.h"
#include "shared/walk.h"

namespace qv {

// The log line of a folder that could not be opened or listed (no line end).
// The console names the folder with the reason instead (ReasonLine), as it
// does an unreadable file.
inline std::string FolderNotReadLine(const std::string& folder) { return folder + " folder could not be read"; }

class RunWalkListener : public WalkListener {
 public:
  explicit RunWalkListener(RunState& run) : run_(run) {}

  bool GoOn() override { return !run_.StopRequested; }
  void EntryPassed() override { run_.ui.ProcessPendingEvents(); }
  void FolderNotRead(const std::string& folder, int error) override {
    run_.Problem(FolderNotReadLine(folder), ReasonLine(folder, error));
  }

 private:
  RunState& run_;
};

}  // namespace qv
