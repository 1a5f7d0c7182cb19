// One update run: connection check, component list, and the download of
// every listed component that is missing or has another size. The window and
// the console front ends supply the user interface through UpdateUi.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "updater/download.h"
#include "updater/settings.h"

namespace qv::updater {

inline constexpr const char* kListFile = "list.txt";
inline constexpr const char* kServerListFile = "LIST.TXT";
// The private folder (mode 0700) in the program folder where downloads are
// written until they are complete.
inline constexpr const char* kPartFolder = ".update-partial/";
// The list is only names and sizes; anything far larger is not a list.
inline constexpr int64_t kMaxListSize = 4 * 1024 * 1024;

inline constexpr const char* kNotConnectedText =
    "ORMA Quarvex Update for Windows 95-XP was unable to detect Internet connection.\n"
    "Exit program?";
inline constexpr const char* kDownloadCanceledText = "Download canceled";
inline constexpr const char* kErrorDuringUpdateText = "Error during update!";
inline constexpr const char* kNoListText = "Cannot retrieve component list.";
inline constexpr const char* kCannotOpenListText = "Cannot open component list.";
inline constexpr const char* kTotalText = "Total downloaded files: ";
inline constexpr const char* kCopyingText = "Copying: ";
inline constexpr const char* kFailuresText = "These components could not be updated:";
inline constexpr const char* kSavedText = "Configuration saved to \"update.ini\" file.";

enum class BoxKind { kPlain, kInformation, kWarning, kError };

class UpdateUi {
 public:
  virtual ~UpdateUi() = default;
  virtual void SetProgress(const std::string& text) = 0;
  virtual void ShowMessage(BoxKind kind, const std::string& text) = 0;
  // The not-connected question; true for Yes.
  virtual bool AskYesNo(const std::string& text) = 0;
  // Called regularly while a download runs.
  virtual void Pump() {}
};

struct ComponentFailure {
  std::string name;    // as listed
  std::string reason;  // for the user
};

enum class RunEnd {
  kCompleted,      // every line handled; the program ends
  kExitRequested,  // not connected, and the user chose to exit
  kNotConnected,   // not connected, and the user chose to stay
  kNoList,         // no usable component list
  kNoPartFolder,   // no private folder for the partial downloads
};

struct RunResult {
  RunEnd end = RunEnd::kNoList;
  int downloaded = 0;
  bool listDownloadFailed = false;  // an earlier list may have been used
  std::vector<ComponentFailure> failures;

  bool Succeeded() const {
    return end == RunEnd::kCompleted && !listDownloadFailed && failures.empty();
  }
};

// True when the system reports a network connection. A server on this
// machine (localhost, 127.x.x.x, [::1]) needs none, so it always counts.
bool IsInternetConnected(const std::string& baseUrl);

// Downloads base URL + "LIST.TXT" to "list.txt" in `folder`; an earlier
// list is replaced only by a complete new one.
DownloadResult DownloadComponentList(const std::string& folder, const UpdateSettings& settings,
                                     const std::function<void()>& pump = {});

// Size of a file in bytes, or -1 when it cannot be opened for reading.
int64_t LocalFileSize(const std::string& path);

// The text that lists failed components, at most `maxLines` of them.
std::string FailureText(const std::vector<ComponentFailure>& failures, size_t maxLines);

// What the updater says instead of a run when `places` is an installed copy
// and this user is not root: where the copy is and who updates it. Empty
// when this user may update the copy.
std::string RootOnlyText(const platform::Places& places);

// Runs the update in `folder` (ending in "/"), where every file is written.
// Partial files are kept in `folder` + kPartFolder, made when missing; what
// an ended run left there is removed first. A folder of that name that is
// not the user's own (a link, another user's, open to others) ends the run
// before anything is fetched.
RunResult RunUpdate(const std::string& folder, const UpdateSettings& settings, UpdateUi& ui);

}  // namespace qv::updater
