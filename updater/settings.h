// The updater's settings and their file "update.ini" in the updater's
// folder: [Windows] URL and LogDetails, which "Save settings" writes, and the
// limits that bound a run, which only an administrator sets in the file:
// MaxComponentSize (bytes), MinTransferSpeed (bytes per second),
// SlowTransferTime (seconds) and MaxTransferTime (seconds).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/places.h"

namespace qv::updater {

// The built-in base URL, used when "update.ini" gives none.
inline constexpr const char* kDefaultUrl = "https://update.quarvex.net/qvdist/UPDATE/";
inline constexpr const char* kSettingsFile = "update.ini";

// A listed size above this is refused without a download.
inline constexpr int64_t kDefaultMaxComponentSize = int64_t{512} * 1024 * 1024;
// A transfer that stays below this many bytes per second for this many
// seconds is given up on.
inline constexpr int64_t kDefaultMinTransferSpeed = 1024;
inline constexpr int64_t kDefaultSlowTransferTime = 30;
// A transfer that has not ended after this many seconds is given up on,
// however fast it goes: a trickle just above the minimum speed would
// otherwise take days for a large component. An hour fetches the largest
// component allowed by default at 150 KB per second, and a component of a few
// megabytes on any working line.
inline constexpr int64_t kDefaultMaxTransferTime = 3600;

struct UpdateSettings {
  std::string url = kDefaultUrl;
  bool logDetails = false;
  int64_t maxComponentSize = kDefaultMaxComponentSize;
  int64_t minTransferSpeed = kDefaultMinTransferSpeed;
  int64_t slowTransferTime = kDefaultSlowTransferTime;
  int64_t maxTransferTime = kDefaultMaxTransferTime;
};

// The places of the updater in the program folder `folder`: root's updater
// never reads a home folder (an installed copy's reads /etc/quarvex/, then
// the program folder), as what it fetches replaces programs root runs.
platform::Places UpdaterPlaces(const std::string& folder);
// What was passed over on the way to "update.ini", each named with the reason.
std::vector<std::string> PassedOverSettings(const platform::Places& places);

// Reads "update.ini" from where `places` read it (the program folder of a
// portable copy). A missing file, or a missing or empty URL key, gives the
// built-in URL; LogDetails is true only for "yes" in any case; a limit that
// is not a whole number above 0 keeps its default.
UpdateSettings LoadSettings(const platform::Places& places);
// The same for the program folder `folder` (ending in "/").
UpdateSettings LoadSettings(const std::string& folder);

// Writes both keys into "update.ini" where `places` write it, leaving every
// other line of the file as it was. When refused, the failure's text is the
// whole message (platform::ProfileWriteErrorText).
platform::Status SaveSettings(const platform::Places& places, const UpdateSettings& settings);
platform::Status SaveSettings(const std::string& folder, const UpdateSettings& settings);

}  // namespace qv::updater
