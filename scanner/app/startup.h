// The scanner's start-up: configuration, command line, locality, language,
// and the decision what runs by itself before the program waits for the user.
#pragma once

#include <string>
#include <vector>

#include "scanner/settings/configuration.h"
#include "scanner/settings/language.h"

namespace qv {

// The scanner's process-wide values, owned by its main module.
struct ScannerSession {
  std::string programFolder;
  ScannerConfig config;
  LanguageTexts texts;
  bool consoleMode = false;

  ScannerSession();
};

// Steps before any window exists: program folder, "quarvex.ini" or the
// start-up defaults, the options, the locality, and console mode (no display,
// or "/CONSOLE"). `arguments` excludes the program's own path.
void ReadStartupConfiguration(ScannerSession& session, const std::vector<std::string>& arguments,
                              const std::string& programFolder);

// Puts the language of `LanguageSelection` into `texts`.
void ApplyStartupLanguage(ScannerSession& session);

// What runs by itself once the program is up.
struct AutomaticRun {
  bool memoryTest = false;
  bool scan = false;
};
AutomaticRun DecideAutomaticRun(const ScannerConfig& config);

// Whether the alert sound can be used: false in safe mode (silently) and when
// "alert.wav" is missing from the current folder (`warn` is then set, and the
// caller shows the sound warning). Turns the sound flag off when false.
bool PrepareAlertSound(ScannerSettings& settings, bool& warn);

}  // namespace qv
