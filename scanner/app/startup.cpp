#include "scanner/app/startup.h"

#include "platform/system.h"
#include "scanner/app/command_line.h"
#include "scanner/settings/scanner_keys.h"

namespace qv {

ScannerSession::ScannerSession() : texts(ScannerLanguageKeys()) {}

void ReadStartupConfiguration(ScannerSession& session, const std::vector<std::string>& arguments,
                              const std::string& programFolder) {
  session.programFolder = programFolder;
  session.places = platform::Places::ForProgramFolder(programFolder);
  LoadConfiguration(session.config, session.places.SettingsReadPath(kConfigurationFileName));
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

std::string PrepareAlertSound(ScannerSettings& settings, const platform::Places& places, bool& warn) {
  warn = false;
  if (platform::InSafeMode()) {
    settings.PlaySoundsIfInfiltrationFound = 0;
    return "";
  }
  std::string sound = places.AlertSoundPath();
  if (!sound.empty()) return sound;
  settings.PlaySoundsIfInfiltrationFound = 0;
  warn = true;
  return "";
}

}  // namespace qv
