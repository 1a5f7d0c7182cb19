// The scanner's start-up: configuration, command line, locality, language,
// and the decision what runs by itself before the program waits for the user.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "language/language.h"
#include "platform/places.h"
#include "scanner/settings/configuration.h"

namespace qv {

// The scanner's process-wide values, owned by its main module.
struct ScannerSession {
  std::string programFolder;
  // Where quarvex.ini is read and written and alert.wav is found.
  platform::Places places;
  ScannerConfig config;
  LanguageTexts texts;
  bool consoleMode = false;
  // Settings files and folders passed over at start, each named with the
  // reason (shown once: standard error, or one box).
  std::vector<std::string> passedOver;
  // Every log line gathered since the program started, each ending in
  // "\r\n"; never emptied, so each log written holds them all.
  std::vector<std::string> LogLines;

  ScannerSession();
};

// Steps before any window exists: program folder and its places (the
// system's only with "--system-settings"), "quarvex.ini" (from where the
// places read it) or the start-up defaults, the options, the locality, and
// console mode (no display, or "/CONSOLE").
// `arguments` excludes the program's own path.
void ReadStartupConfiguration(ScannerSession& session, const std::vector<std::string>& arguments,
                              const std::string& programFolder);

// The places of the scanner in `programFolder` for `arguments`.
platform::Places ScannerPlaces(const std::string& programFolder, const std::vector<std::string>& arguments);

// Names each file or folder passed over at start on `err`, one line each,
// escaped as the log escapes names.
void PrintPassedOver(const std::vector<std::string>& passedOver, std::FILE* err);

// Puts the language of `LanguageSelection` into `texts`.
void ApplyStartupLanguage(ScannerSession& session);

// What runs by itself once the program is up.
struct AutomaticRun {
  bool memoryTest = false;
  bool scan = false;
};
AutomaticRun DecideAutomaticRun(const ScannerConfig& config);

// The alert sound to use: "alert.wav" as `places` finds it (the current
// folder; an installed copy's program folder too). Empty in safe mode
// (silently) and when there is none (`warn` is then set, and the caller shows
// the sound warning); the sound flag is then turned off.
std::string PrepareAlertSound(ScannerSettings& settings, const platform::Places& places, bool& warn);

}  // namespace qv
