// What one run (a scan, a memory test, a checksum run) holds while it lasts,
// handed to its loops and walks: its stop flag, the user interface that shows
// it and the program's log lines, which outlive the run.
#pragma once

#include <string>
#include <vector>

#include "shared/log.h"
#include "shared/run_ui.h"

namespace qv {

class RunState {
 public:
  // While the state lives, the user interface's stop requests set its
  // StopRequested.
  RunState(RunUi& runUi, std::vector<std::string>& logLines) : ui(runUi), LogLines(logLines) {
    ui.ShowRunStopFlag(&StopRequested);
  }
  ~RunState() {
    ui.ShowRunStopFlag(nullptr);
    ui.RunEnded(StopRequested);
  }
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

  RunUi& ui;
  // Set through the user interface (Stop, Escape, closing the report window,
  // Ctrl+C); polled by every long loop of the run.
  bool StopRequested = false;
  // The program's log lines, each ending in "\r\n"; never emptied by a run.
  std::vector<std::string>& LogLines;

  // Adds `line` (without its line end) to the log.
  void Log(const std::string& line) { LogLines.push_back(line + kLineEnd); }
  // Something that could not be checked: shown as a problem and logged.
  void Problem(const std::string& line) {
    ui.ShowProblem(line);
    Log(line);
  }
};

}  // namespace qv
