// Start-up and exit of qvcheck, shared by the console front end and the
// windows: configuration, command line, exception list, language, sound, the
// run asked for at start, the output list at exit and the scanner started
// then.
#pragma once

#include <string>
#include <vector>

#include "checker/checksum_driver.h"
#include "platform/places.h"
#include "shared/run_ui.h"

namespace qv {

class CheckerProgram {
 public:
  // Works out the places of `programFolder` (ending in "/"), reads crc.ini
  // from where they say, applies the command line, loads except.txt when
  // exceptions are accepted, applies the language and prepares the alert
  // sound; problems are shown through `ui`.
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
  // except.txt is replaced where the places write it; the outcome is shown.
  void SaveExceptionList(std::vector<std::string> entries, RunUi& ui);
  // "Save settings": writes crc.ini where the places write it and shows the
  // outcome.
  void SaveSettings(RunUi& ui);
  // Replaces the exception list with except.txt as the places find it. A
  // list that cannot be read leaves the list empty and fails with the
  // message to show as its text; a list never created where none is needed
  // (on the console, or in an installed copy) is an empty list, no failure.
  platform::Status LoadExceptionList();

  // True when alert.wav was found at start-up (the current folder; an
  // installed copy's program folder too); SoundPath() is then its path.
  bool SoundAvailable() const { return !soundPath_.empty(); }
  const std::string& SoundPath() const { return soundPath_; }
  const std::string& ProgramFolder() const { return places_.programFolder; }
  const platform::Places& Places() const { return places_; }

  CheckerSession session;
  // Set before Start when the program runs on the console: no sound warning
  // (the console plays no sound), and no complaint about an except.txt that
  // was never created.
  bool consoleMode = false;

 private:
  platform::Places places_;
  // The settings files and folders passed over, named once at start.
  std::vector<std::string> passedOver_;
  std::string soundPath_;
};

// Starts `commandLine` (program and arguments, double quotes grouping; no
// shell) and waits for it to end, letting `ui` handle its events between
// short sleeps. A failure to start it is named "Cannot start "<command line>"".
platform::Status ExecAndWait(const std::string& commandLine, RunUi& ui);

}  // namespace qv
