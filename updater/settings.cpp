#include "updater/settings.h"

#include "platform/ini.h"

namespace qv::updater {

UpdateSettings LoadSettings(const std::string& folder) {
  platform::ProfileReader ini(folder + kSettingsFile);
  UpdateSettings settings;
  std::string url = ini.Get("Windows", "URL", "");
  if (url.find_first_not_of(" \t") != std::string::npos) settings.url = url;
  std::string details = ini.Get("Windows", "LogDetails", "No");
  for (char& c : details)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  settings.logDetails = details == "yes";
  return settings;
}

void SaveSettings(const std::string& folder, const UpdateSettings& settings) {
  const std::string path = folder + kSettingsFile;
  platform::WriteProfileString(path, "Windows", "URL", settings.url);
  platform::WriteProfileString(path, "Windows", "LogDetails", settings.logDetails ? "Yes" : "No");
}

}  // namespace qv::updater
