// Start-up and exit of qvcheck, shared by the console front end and the
// windows: configuration, command line, exception list, language, sound, the
// run asked for at start, the output list at exit and the scanner started
// then.
#pragma once

#include <string>
#include <vector>

#include "checker/checksum_driver.h"
#include "shared/run_ui.h"

namespace qv {

class CheckerProgram {
 public:
  // Reads crc.ini from `programFolder` (ending in "/"), applies the command
  // line, loads except.txt when exceptions are accepted, applies the
  // language and prepares the alert sound; problems are shown through `ui`.
  void Start(const std::string& programFolder, const std::vector<std::string>& arguments,
             RunUi& ui);

  // True when the command line asked for a run: a run mode together with a
  // locality or the input list.
  bool RunRequestedAtStart() const;
  // Runs the mode and locality of the configuration.
  RunSummary RunRequested(RunUi& ui);

  // The exit sequence: the output list file, then the scanner command when
  // one is configured, waited for. False when the scanner could not be
  // started (the error has been shown); the program then does not end by
  // itself.
  bool Exit(RunUi& ui);

  // The exceptions window's "Save": the list takes effect at once, then
  // except.txt in the program folder is replaced; the outcome is shown.
  void SaveExceptionList(std::vector<std::string> entries, RunUi& ui);
  // "Save settings": writes crc.ini in the program folder and shows the outcome.
  void SaveSettings(RunUi& ui);

  // True when alert.wav was found in the current folder at start-up.
  bool SoundAvailable() const { return soundAvailable_; }
  const std::string& ProgramFolder() const { return programFolder_; }

  CheckerSession session;
  // Set before Start when the program runs on the console: no sound warning
  // (the console plays no sound), and no complaint about an except.txt that
  // was never created.
  bool consoleMode = false;

 private:
  std::string programFolder_;
  bool soundAvailable_ = false;
};

// Starts `commandLine` (program and arguments, double quotes grouping; no
// shell) and waits for it to end, letting `ui` handle its events between
// short sleeps. Throws std::system_error when it cannot be started.
void ExecAndWait(const std::string& commandLine, RunUi& ui);

}  // namespace qv
