/*
 * Turns "update.ini" into an UpdateSettings and writes two of its keys back. UpdaterPlaces picks
 * the folders that count for the current user, and the other functions find the file through the
 * Places it returns. Loading starts from the built-in defaults and replaces a value only when the
 * file holds a usable one; saving touches neither the limits nor their keys.
 */
#include "updater/settings.h"

#include <unistd.h>

#include "platform/ascii.h"
#include "platform/ini.h"

namespace qv::updater {
namespace {

// A whole decimal number above 0 (at most 18 digits), or `fallback`.
int64_t PositiveNumber(const std::string& text, int64_t fallback) {
  // Eighteen digits always fit in 64 bits, so std::stoll cannot throw. Signs, spaces and units are
  // rejected: "-5" and "10 MB" give the fallback, while "007" gives 7.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    return fallback;
  int64_t value = std::stoll(text);
  return value > 0 ? value : fallback;
}

}  // namespace

platform::Places UpdaterPlaces(const std::string& folder) {
  // The effective user id decides, so a run through sudo counts as root.
  return platform::Places::ForProgramFolder(
      folder, ::geteuid() == 0 ? platform::SettingsScope::kNoHomeFolder : platform::SettingsScope::kUser);
}

std::vector<std::string> PassedOverSettings(const platform::Places& places) {
  std::vector<std::string> lines = places.passedOver;
  const std::vector<std::string> files = places.FindSettings(kSettingsFile).passedOver;
  lines.insert(lines.end(), files.begin(), files.end());
  return lines;
}

UpdateSettings LoadSettings(const platform::Places& places) {
  platform::ProfileReader ini(places.SettingsReadPath(kSettingsFile));
  UpdateSettings settings;
  std::string url = ini.Get("Windows", "URL", "");
  // A URL of blanks alone counts as empty; any other is kept unchanged, without trimming.
  if (url.find_first_not_of(" \t") != std::string::npos) settings.url = url;
  settings.logDetails = platform::EqualsIgnoreAsciiCase(ini.Get("Windows", "LogDetails", "No"), "yes");
  settings.maxComponentSize =
      PositiveNumber(ini.Get("Windows", "MaxComponentSize", ""), kDefaultMaxComponentSize);
  settings.minTransferSpeed =
      PositiveNumber(ini.Get("Windows", "MinTransferSpeed", ""), kDefaultMinTransferSpeed);
  settings.slowTransferTime =
      PositiveNumber(ini.Get("Windows", "SlowTransferTime", ""), kDefaultSlowTransferTime);
  settings.maxTransferTime =
      PositiveNumber(ini.Get("Windows", "MaxTransferTime", ""), kDefaultMaxTransferTime);
  return settings;
}

UpdateSettings LoadSettings(const std::string& folder) {
  return LoadSettings(UpdaterPlaces(folder));
}

platform::Status SaveSettings(const platform::Places& places, const UpdateSettings& settings) {
  const std::string path = places.SettingsWritePath(kSettingsFile);
  // The place must be ready before the first key is written. Each step runs only if the one before
  // succeeded, so the first failure is the one reported.
  platform::Status saved = places.PrepareSettingsWrite(kSettingsFile);
  if (saved) saved = platform::WriteProfileString(path, "Windows", "URL", settings.url);
  if (saved) saved = platform::WriteProfileString(path, "Windows", "LogDetails", settings.logDetails ? "Yes" : "No");
  // Keeps the failure's code for callers but replaces its text with a message built from the path
  // and the cause.
  if (!saved) return platform::Failure{saved.code(), {}, platform::ProfileWriteErrorText(path, saved.failure())};
  return saved;
}

platform::Status SaveSettings(const std::string& folder, const UpdateSettings& settings) {
  return SaveSettings(UpdaterPlaces(folder), settings);
}

}  // namespace qv::updater
