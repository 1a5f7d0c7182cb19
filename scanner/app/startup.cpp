#include "scanner/app/startup.h"

#include "platform/files.h"
#include "platform/system.h"
#include "scanner/app/command_line.h"
#include "scanner/settings/scanner_keys.h"

namespace qv {

ScannerSession::ScannerSession() : texts(ScannerLanguageKeys()) {}

void ReadStartupConfiguration(ScannerSession& session, const std::vector<std::string>& arguments,
                              const std::string& programFolder) {
  session.programFolder = programFolder;
  LoadConfiguration(session.config, programFolder + std::string(kConfigurationFileName));
  ApplyCommandLine(session.config, arguments);
  session.consoleMode = ConsoleSwitchGiven(arguments) || !platform::HasDisplay();
}

void ApplyStartupLanguage(ScannerSession& session) {
  if (session.config.languageSelection == kLanguageBuiltInMarker)
    session.texts.ApplyBuiltInEnglish();
  else
    session.texts.ApplyLanguageFile(session.config.languageSelection);
}

AutomaticRun DecideAutomaticRun(const ScannerConfig& config) {
  AutomaticRun run;
  run.memoryTest = config.settings.TestMemory == 1;
  run.scan = !config.scanLocality.empty() || config.settings.ListFileMode == 1;
  return run;
}

bool PrepareAlertSound(ScannerSettings& settings, bool& warn) {
  warn = false;
  if (platform::InSafeMode()) {
    settings.PlaySoundsIfInfiltrationFound = 0;
    return false;
  }
  if (platform::FileExists("alert.wav")) return true;
  settings.PlaySoundsIfInfiltrationFound = 0;
  warn = true;
  return false;
}

}  // namespace qv
