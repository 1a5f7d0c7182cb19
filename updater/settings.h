// The updater's settings and their file "update.ini" ([Windows] URL and
// LogDetails) in the updater's folder.
#pragma once

#include <string>

namespace qv::updater {

// The built-in base URL, used when "update.ini" gives none.
inline constexpr const char* kDefaultUrl = "https://update.quarvex.net/qvdist/UPDATE/";
inline constexpr const char* kSettingsFile = "update.ini";

struct UpdateSettings {
  std::string url = kDefaultUrl;
  bool logDetails = false;
};

// Reads "update.ini" in `folder` (ending in "/"). A missing file, or a
// missing or empty URL key, gives the built-in URL; LogDetails is true only
// for "yes" in any case.
UpdateSettings LoadSettings(const std::string& folder);

// Writes both keys into "update.ini" in `folder`, leaving every other line of
// the file as it was. Throws platform::ProfileWriteError when refused.
void SaveSettings(const std::string& folder, const UpdateSettings& settings);

}  // namespace qv::updater
