/*
 * Fills the session in a fixed order: the places come first, then the settings file found through
 * them, then the command line on top. The later steps work on the filled session or its
 * configuration: they load the language, decide what runs by itself and pick the alert sound.
 * Settings are changed here in memory, and nothing in this code writes them back to disk.
 */
#include "scanner/app/startup.h"

#include "platform/system.h"
#include "scanner/app/command_line.h"
#include "scanner/settings/scanner_keys.h"
#include "shared/escape.h"

namespace qv {

ScannerSession::ScannerSession() : texts(ScannerLanguageKeys()) {}

void ReadStartupConfiguration(ScannerSession& session, const std::vector<std::string>& arguments,
                              const std::string& programFolder) {
  session.programFolder = programFolder;
  session.places = ScannerPlaces(programFolder, arguments);
  const platform::SettingsFile ini = session.places.FindSettings(kConfigurationFileName);
  // Assignment drops the entries of an earlier call. Those of the places stand first, those of the
  // settings search follow.
  session.passedOver = session.places.passedOver;
  session.passedOver.insert(session.passedOver.end(), ini.passedOver.begin(), ini.passedOver.end());
  LoadConfiguration(session.config, ini.path);
  // Must follow the load, or values from the file could overwrite the options given.
  ApplyCommandLine(session.config, arguments);
  session.consoleMode = ConsoleSwitchGiven(arguments) || !platform::HasDisplay();
}

platform::Places ScannerPlaces(const std::string& programFolder, const std::vector<std::string>& arguments) {
  return platform::Places::ForProgramFolder(
      programFolder, platform::SystemSettingsGiven(arguments) ? platform::SettingsScope::kSystem : platform::SettingsScope::kUser);
}

void PrintPassedOver(const std::vector<std::string>& passedOver, std::FILE* err) {
  for (const std::string& line : passedOver) std::fprintf(err, "%s\n", Escaped(line).c_str());
  std::fflush(err);
}

void ApplyStartupLanguage(ScannerSession& session) {
  if (session.config.languageSelection == kLanguageBuiltInMarker)
    session.texts.ApplyBuiltInEnglish();
  else
    session.texts.ApplyLanguageFile(session.config.languageSelection);
}

AutomaticRun DecideAutomaticRun(const ScannerConfig& config) {
  AutomaticRun run;
  // Only the value 1 switches a run on. Both runs can be chosen together, and an empty locality
  // still leads to a scan in list mode.
  run.memoryTest = config.settings.TestMemory == 1;
  run.scan = !config.scanLocality.empty() || config.settings.ListFileMode == 1;
  return run;
}

std::string PrepareAlertSound(ScannerSettings& settings, const platform::Places& places, bool& warn) {
  // Cleared first, so that a value left by the caller does not survive the two early returns.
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
