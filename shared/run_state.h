// What one run (a scan, a memory test, a checksum run) holds while it lasts,
// handed to its loops and walks: its stop flag, the user interface that shows
// it and the program's log lines, which outlive the run.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "shared/log.h"
#include "shared/run_ui.h"

namespace qv {

// "<path>: <the system's text for error>" (an errno value; 0, when the
// system gave none, is said as an input/output error).
inline std::string ReasonLine(const std::string& path, int error) {
  return path + ": " + std::strerror(error != 0 ? error : EIO);
}

// The console's line for a file that could not be read, naming the reason as
// every other error line does ("<path>: Permission denied"); the log keeps
// its own line. `error` is the errno value of the failed open or read (0
// when the system gave none; EINVAL: the entry is no regular file).
inline std::string FileNotReadLine(const std::string& path, int error) {
  if (error == EINVAL) return path + ": not a regular file";
  return ReasonLine(path, error);
}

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
  void Problem(const std::string& line) { Problem(line, line); }
  // The same where the shown line says more than the log's (the reason a
  // file could not be read, which the log's line leaves out).
  void Problem(const std::string& logLine, const std::string& shownLine) {
    ui.ShowProblem(shownLine);
    Log(logLine);
  }
};

}  // namespace qv
