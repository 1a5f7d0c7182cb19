/*
 * Brings a program folder in line with a server's component list. RunUpdate checks the connection,
 * readies the folder for partial downloads, fetches the list, reads it back from disk and handles
 * it line by line. A line goes through the name checks, then the size checks, then the download;
 * one that fails is recorded and the loop moves on. A local file of the listed size counts as up
 * to date. All of this runs on the caller's thread, with UpdateUi showing messages and being
 * pumped during downloads.
 */
#include "updater/update_run.h"

#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/network.h"
#include "platform/replacement_file.h"
#include "updater/component_list.h"

namespace qv::updater {
namespace {

// The host part of a URL, lower-cased, without user, port or brackets.
std::string UrlHost(const std::string& url) {
  size_t start = url.find("://");
  // Without a scheme the host is taken to start at the first character, so "LOCALHOST:80/x" still
  // gives "localhost".
  start = start == std::string::npos ? 0 : start + 3;
  size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // The last "@" ends the user part, which may hold one itself.
  size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);
  if (!authority.empty() && authority.front() == '[') {
    // Brackets come before the port is cut off, because an IPv6 address is full of colons:
    // "me@[::1]:8080" becomes "[::1]:8080" and then "::1". If the closing bracket is missing, the
    // rest is taken.
    size_t close = authority.find(']');
    return platform::LowerAsciiCopy(authority.substr(1, close == std::string::npos ? std::string::npos : close - 1));
  }
  return platform::LowerAsciiCopy(authority.substr(0, authority.find(':')));
}

// localhost, ::1, or a dotted address 127.x.x.x (not a name that merely
// begins with "127.").
bool IsLoopbackHost(const std::string& host) {
  // Expects a host as UrlHost returns it, lower-cased and without brackets.
  if (host == "localhost" || host == "::1") return true;
  return host.rfind("127.", 0) == 0 && host.find_first_not_of("0123456789.") == std::string::npos;
}

// Fills in just the speed and time bounds. Both size bounds stay at -1, and the caller sets the
// one it knows: a ceiling for the list, an exact size for a component.
DownloadLimits TransferLimits(const UpdateSettings& settings) {
  DownloadLimits limits;
  limits.minSpeed = settings.minTransferSpeed;
  limits.slowTime = settings.slowTransferTime;
  limits.maxTime = settings.maxTransferTime;
  return limits;
}

}  // namespace

bool IsInternetConnected(const std::string& baseUrl) {
  // A loopback server is accepted without asking the system, so a local one works with the network
  // down.
  return IsLoopbackHost(UrlHost(baseUrl)) || platform::HasNetworkConnection();
}

DownloadResult DownloadComponentList(const std::string& folder, const UpdateSettings& settings,
                                     const std::function<void()>& pump) {
  DownloadLimits limits = TransferLimits(settings);
  limits.maxSize = kMaxListSize;
  return DownloadToFile(settings.url + kServerListFile, folder + kListFile, folder + kPartFolder,
                        limits, pump);
}

int64_t LocalFileSize(const std::string& path) {
  platform::Result<platform::ReadOnlyFile> file = platform::ReadOnlyFile::Open(path);
  return file ? file->Size() : -1;
}

std::string FailureText(const std::vector<ComponentFailure>& failures, size_t maxLines) {
  std::string text = kFailuresText;
  size_t shown = 0;
  for (const ComponentFailure& f : failures) {
    // Tested before a line is added, so the tail appears only when something is left over: 20
    // failures with a limit of 20 give 20 lines, and 25 give 20 lines and "... and 5 more."
    if (shown == maxLines) {
      text += "\n... and " + std::to_string(failures.size() - shown) + " more.";
      break;
    }
    text += "\n\"" + f.name + "\": " + f.reason;
    ++shown;
  }
  return text;
}

std::string RootOnlyText(const platform::Places& places) {
  if (!places.ProgramFolderForRootOnly()) return "";
  return "This copy of Quarvex is installed in " + places.programFolder +
         " and is updated by root or by the package manager; nothing was changed.";
}

RunResult RunUpdate(const std::string& folder, const UpdateSettings& settings, UpdateUi& ui) {
  RunResult result;
  const std::string& base = settings.url;
  // Captures the interface by reference, which is fine because the downloads are synchronous and
  // end before this function returns.
  std::function<void()> pump = [&ui] { ui.Pump(); };

  if (!IsInternetConnected(base)) {
    result.end = ui.AskYesNo(kNotConnectedText) ? RunEnd::kExitRequested : RunEnd::kNotConnected;
    return result;
  }

  // Partial downloads go to a folder of the updater's own, and only what an
  // ended run left there is cleaned up.
  const std::string partFolder = folder + kPartFolder;
  // Must come before the clean-up and the first download: files are deleted and written there only
  // once the folder has been accepted as the user's own.
  if (platform::Status prepared = platform::PreparePrivateFolder(partFolder); !prepared) {
    ui.ShowMessage(BoxKind::kError, std::string(kErrorDuringUpdateText) + "\n" + prepared.failure().Text());
    result.end = RunEnd::kNoPartFolder;
    return result;
  }
  platform::RemoveStalePartFiles(partFolder);
  DownloadResult list = DownloadComponentList(folder, settings, pump);
  // A failed list download does not end the run, since a list from an earlier run may still be in
  // the folder. The flag keeps Succeeded() false even if every component then turns out to be up
  // to date.
  if (list.code == DownloadCode::kOutOfMemory) {
    result.listDownloadFailed = true;
    ui.ShowMessage(BoxKind::kPlain, kDownloadCanceledText);
  } else if (list.code == DownloadCode::kFailed) {
    result.listDownloadFailed = true;
    ui.ShowMessage(BoxKind::kPlain, std::string(kErrorDuringUpdateText) + "\n" + base +
                                        kServerListFile + ": " + list.error);
  }

  const std::string listPath = folder + kListFile;
  if (!platform::FileExists(listPath)) {
    ui.ShowMessage(BoxKind::kError, kNoListText);
    result.end = RunEnd::kNoList;
    return result;
  }
  std::string text;
  {
    // A file far beyond any list's size is not read into memory.
    platform::Result<platform::ReadOnlyFile> file = platform::ReadOnlyFile::Open(listPath);
    int64_t size = file ? file->Size() : -1;
    // Stays -1 when the file cannot be opened or is too large, so those cases and a failed read
    // share one message below.
    int64_t got = -1;
    if (size >= 0 && size <= kMaxListSize) {
      text.resize(static_cast<size_t>(size));
      got = file->ReadAt(text.data(), text.size(), 0).ValueOr(-1);
    }
    if (got < 0) {
      ui.ShowMessage(BoxKind::kError, kCannotOpenListText);
      result.end = RunEnd::kNoList;
      return result;
    }
    // The read may give fewer bytes than the size promised; the cut removes the zero bytes that
    // resize put there.
    text.resize(static_cast<size_t>(got));
  }

  for (const ListLine& line : ParseComponentList(text)) {
    // The name is checked first because the later steps build paths from it.
    std::string refusal = CheckComponentName(line.name);
    if (!refusal.empty()) {
      result.failures.push_back({line.name, "refused: " + refusal});
      continue;
    }
    // Nothing is ever put into the folder of the partial downloads.
    if (line.name.substr(0, line.name.find('/')) + "/" == kPartFolder) {
      // The part before the first slash is compared, so both ".update-partial" and
      // ".update-partial/x" end here, while "a/.update-partial" does not.
      result.failures.push_back({line.name, "refused: the name is that of the folder for partial downloads"});
      continue;
    }
    // A linked folder on the way would put the file somewhere else.
    if (platform::LeadsThroughLink(folder, line.name)) {
      result.failures.push_back({line.name, "refused: the name leads through a symbolic link"});
      continue;
    }
    std::optional<int64_t> size = ParseSizeField(line.sizeField);
    if (!size) {
      result.failures.push_back(
          {line.name, "the listed size \"" + line.sizeField + "\" is not a whole number"});
      continue;
    }
    const std::string path = folder + line.name;
    // Comes before the limit check, so a component already in place is not reported even when its
    // size is above the limit. It counts neither as downloaded nor as failed.
    if (platform::FileExists(path) && LocalFileSize(path) == *size) continue;
    // A size equal to the limit is still allowed: by default 536870912 bytes pass and 536870913
    // are refused.
    if (*size > settings.maxComponentSize) {
      result.failures.push_back({line.name, "refused: the listed size of " + std::to_string(*size) +
                                                " bytes is above the limit of " +
                                                std::to_string(settings.maxComponentSize) + " bytes"});
      continue;
    }
    // Made anew for each component, so the time limit bounds one transfer and not the whole run.
    DownloadLimits limits = TransferLimits(settings);
    limits.expectedSize = *size;
    DownloadResult got = DownloadToFile(ComponentUrl(base, line.name), path, partFolder, limits, pump);
    if (got.code != DownloadCode::kOk) {
      result.failures.push_back({line.name, got.error});
      continue;
    }
    // Reached only after a successful download; skipped and failed components leave the progress
    // line as it was.
    ui.SetProgress(kCopyingText + base + line.name);
    ++result.downloaded;
  }

  ui.SetProgress("");
  // Failures are gathered into one box at the end, so a long list does not stop the run at every
  // component.
  if (!result.failures.empty()) ui.ShowMessage(BoxKind::kWarning, FailureText(result.failures, 20));
  ui.ShowMessage(BoxKind::kInformation, kTotalText + std::to_string(result.downloaded));
  // Completed means that the list was worked through, not that all went well; Succeeded() also
  // looks at the failures and the list flag.
  result.end = RunEnd::kCompleted;
  return result;
}

}  // namespace qv::updater
