// Synchronous URL-to-file download through libcurl. The file is written in
// the updater's private folder for partial downloads and takes the target's
// place only when the whole body arrived (and has the expected size, when
// one is given), so a failed download never leaves a broken file behind.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qv::updater {

enum class DownloadCode {
  kOk,
  kOutOfMemory,  // the library ran out of memory (the "canceled" refusal)
  kFailed,       // any other failure; the target is untouched
};

struct DownloadResult {
  DownloadCode code = DownloadCode::kFailed;
  std::string error;  // why it failed, for the user; empty on success
};

struct DownloadLimits {
  int64_t expectedSize = -1;  // exact size the body must have, or -1
  int64_t maxSize = -1;       // refuse bodies larger than this, or -1
  // Give up when fewer than `minSpeed` bytes per second arrive for
  // `slowTime` seconds on end (including a server that sends nothing).
  int64_t minSpeed = 1024;
  int64_t slowTime = 30;
  // Give up when the whole transfer has not ended within this many seconds,
  // however fast it goes; 0 for no such bound.
  int64_t maxTime = 0;
  // A PEM file of certificates to trust in place of the system's bundle;
  // empty for the system's (the program never sets it).
  std::string trustedCertificates;
};

// Downloads `url` (http or https only; certificates are checked) to `path`,
// the partial file kept in the private folder `partFolder` (ending in "/",
// made ready by platform::PreparePrivateFolder) until it is complete.
// Redirects are followed, but from an https URL only to https ones. An HTTP
// error status counts as a failure. `pump`, when set, is called
// regularly while the transfer runs so that windows can repaint.
DownloadResult DownloadToFile(const std::string& url, const std::string& path,
                              const std::string& partFolder, const DownloadLimits& limits,
                              const std::function<void()>& pump = {});

}  // namespace qv::updater
