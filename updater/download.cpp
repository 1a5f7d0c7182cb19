/*
 * Downloads one URL with libcurl into a staged file and commits it to its final path after the
 * transfer and the size check have succeeded. DownloadToFile hands a Transfer to both callbacks:
 * OnBody enforces the size limit and writes, OnProgress runs the caller's pump and enforces the
 * deadline. A callback that stops the transfer leaves its reason there, and DownloadToFile turns
 * it into the error text.
 */
#include "updater/download.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "platform/ascii.h"
#include "platform/replacement_file.h"

namespace qv::updater {
namespace {

// Lives on the stack of DownloadToFile, which is enough because curl_easy_perform returns only
// when the callbacks are done.
struct Transfer {
  platform::ReplacementFile file;
  DownloadLimits limits;
  const std::function<void()>* pump = nullptr;
  std::string writeError;  // set when the write callback stops the transfer
  // The maximum stands for no deadline.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  bool late = false;  // set when the progress callback ends a transfer past its deadline
};

// Any return value other than the byte count offered makes libcurl end the transfer with
// CURLE_WRITE_ERROR.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t bytes = size * count;
  int64_t total = t->file.Size() + static_cast<int64_t>(bytes);
  // A listed size takes the place of maxSize; a negative limit means none.
  int64_t limit = t->limits.expectedSize >= 0 ? t->limits.expectedSize : t->limits.maxSize;
  // Checked before writing, so the file never grows past the limit: with 2 of 3 listed bytes
  // stored, a block of 2 makes 4 and is refused whole.
  if (limit >= 0 && total > limit) {
    t->writeError = t->limits.expectedSize >= 0
                        ? "the file is larger than the listed " +
                              std::to_string(t->limits.expectedSize) + " bytes"
                        : "the file is larger than " + std::to_string(limit) + " bytes";
    return 0;
  }
  if (platform::Status written = t->file.Write(data, bytes); !written) {
    t->writeError = written.failure().Text();
    return 0;
  }
  return bytes;
}

// Called at least once a second, also while nothing arrives.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  // An empty std::function would throw when called, so it is tested as well as the pointer.
  if (t->pump != nullptr && *t->pump) (*t->pump)();
  if (std::chrono::steady_clock::now() >= t->deadline) {
    t->late = true;
    // A nonzero result makes libcurl stop with CURLE_ABORTED_BY_CALLBACK.
    return 1;
  }
  return 0;
}

bool IsHttpsUrl(const std::string& url) {
  return platform::StartsWithIgnoreAsciiCase(url, "https://");
}

// True once a connection to the server was made (a time-out after that is
// the low-speed limit, not the connection time-out).
bool Connected(CURL* c) {
  curl_off_t connectTime = 0;
  return curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connectTime) == CURLE_OK && connectTime > 0;
}

// libcurl's global setup has to come before its other use; call_once also makes concurrent first
// callers wait for it.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

DownloadResult DownloadToFile(const std::string& url, const std::string& path,
                              const std::string& partFolder, const DownloadLimits& limits,
                              const std::function<void()>& pump) {
  GlobalInit();
  DownloadResult result;
  Transfer transfer;
  transfer.limits = limits;
  transfer.pump = &pump;
  if (limits.maxTime > 0)
    transfer.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.maxTime);
  // Opened before the request, so a folder that cannot be written costs no network traffic.
  if (platform::Status opened = transfer.file.OpenStaged(path, partFolder); !opened) {
    result.error = opened.failure().Text();
    return result;
  }

  // Declared after `transfer`, so the handle is cleaned up on every return before the data it
  // points to goes away.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) {
    result.code = DownloadCode::kOutOfMemory;
    result.error = "out of memory";
    return result;
  }
  // Starts empty, so that an empty text can later be told from a message by libcurl.
  char errorText[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect never takes an https download back to plain http.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, IsHttpsUrl(url) ? "https" : "http,https");
  if (!limits.trustedCertificates.empty())
    curl_easy_setopt(c, CURLOPT_CAINFO, limits.trustedCertificates.c_str());
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  // A status of 400 or above becomes an error, so that an error page is not stored as the
  // component.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  // Keeps libcurl from using signals for time-outs, which would disturb a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  // A transfer that crawls is given up on, so that a run always ends.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(limits.minSpeed));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.slowTime));
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Quarvex-Update/1.0.0");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  // Progress calls are off by default; without this line neither the pump nor the deadline would
  // work.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

  CURLcode code = curl_easy_perform(c);
  if (code == CURLE_OUT_OF_MEMORY) {
    result.code = DownloadCode::kOutOfMemory;
    result.error = "out of memory";
    return result;
  }
  if (code != CURLE_OK) {
    // The callback's own reason says more than libcurl's general write error.
    if (code == CURLE_WRITE_ERROR && !transfer.writeError.empty()) {
      result.error = transfer.writeError;
    } else if (code == CURLE_ABORTED_BY_CALLBACK && transfer.late) {
      result.error = "the transfer did not end within " + std::to_string(limits.maxTime) + " seconds";
    } else if (code == CURLE_OPERATION_TIMEDOUT && Connected(c)) {
      result.error = "the transfer stayed below " + std::to_string(limits.minSpeed) +
                     " bytes per second for " + std::to_string(limits.slowTime) + " seconds";
    } else if (code == CURLE_HTTP_RETURNED_ERROR) {
      long status = 0;
      curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
      result.error = "the server answered with status " + std::to_string(status);
    } else {
      // Also covers a time-out before any connection was made.
      result.error = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
    }
    return result;
  }
  // Catches files that are too short, since OnBody stops longer ones. An empty body is caught here
  // too, though OnBody may never have run.
  if (limits.expectedSize >= 0 && transfer.file.Size() != limits.expectedSize) {
    result.error = "the file has " + std::to_string(transfer.file.Size()) +
                   " bytes instead of the listed " + std::to_string(limits.expectedSize);
    return result;
  }
  // The last step, so every earlier return leaves the final path uncommitted.
  if (platform::Status committed = transfer.file.Commit(); !committed) {
    result.error = committed.failure().Text();
    return result;
  }
  result.code = DownloadCode::kOk;
  return result;
}

}  // namespace qv::updater
