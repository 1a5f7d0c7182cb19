/*
 * Settles once where a program's files live, then answers path questions from that record.
 * ForProgramFolder fills a Places from the marker file, the scope and the environment, and the
 * const methods work from its folders. Settings are read through FindSettings, which tries folders
 * in order, and written to the one folder SettingsWriteFolder picks. PrepareSettingsWrite joins
 * the two: run before a write, it makes that folder and copies in the settings read so far.
 */
#include "platform/places.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "platform/ini.h"
#include "platform/replacement_file.h"
#include "platform/trust.h"

namespace qv::platform {
namespace {

// An unset variable and an empty one look the same to callers, which test only for empty.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Empty stays empty, so a missing folder never turns into "/".
std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// Root takes a folder the environment names only when it is root's own;
// anyone else takes it as named.
bool UsableForRoot(const std::string& folder, const char* variable, std::vector<std::string>* passedOver) {
  if (::geteuid() != 0) return true;
  Result<std::string> own = TrustedPath(folder);
  if (own) return true;
  // Only distrust is reported; a folder that fails for another reason is turned down silently.
  if (IsDistrust(own.failure()) && passedOver != nullptr)
    passedOver->push_back(std::string("$") + variable + " " +
                          PassedOverText(folder, own.failure()) + "; root's own folder is used");
  return false;
}

std::string PasswordHome() {
  // Uses the effective user, as the root test does, and copies the entry's text because getpwuid
  // may reuse its storage.
  if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return "";
}

std::string HomeFolder(std::vector<std::string>* passedOver) {
  std::string home = Environment("HOME");
  if (!home.empty() && UsableForRoot(home, "HOME", passedOver)) return home;
  return PasswordHome();
}

// "<prefix>/share/doc/quarvex/" for "<prefix>/lib/quarvex/"; empty otherwise.
std::string DocumentFolderOf(const std::string& programFolder) {
  // For example, "/usr/lib/quarvex/" gives "/usr/share/doc/quarvex/". The size test comes first so
  // that the subtraction cannot wrap.
  constexpr std::string_view kTail = "/lib/quarvex/";
  if (programFolder.size() < kTail.size() ||
      programFolder.compare(programFolder.size() - kTail.size(), kTail.size(), kTail) != 0) {
    return "";
  }
  return programFolder.substr(0, programFolder.size() - kTail.size()) + "/share/doc/quarvex/";
}

// Makes `folder` and any missing parents; the last part gets `mode`.
Status MakeFolders(const std::string& folder, mode_t mode) {
  // Each round makes a longer prefix: "/home/a/x" gives an empty one, skipped, then "/home",
  // "/home/a" and "/home/a/x". Only the final one gets `mode`; a folder already there keeps the
  // mode it has.
  std::string path;
  size_t start = 0;
  while (start < folder.size()) {
    size_t end = folder.find('/', start);
    if (end == std::string::npos) end = folder.size();
    path = folder.substr(0, end);
    start = end + 1;
    if (path.empty()) continue;
    const bool last = start >= folder.size();
    if (::mkdir(path.c_str(), last ? mode : 0755) != 0 && errno != EEXIST) return Fail(errno, path);
  }
  // EEXIST is also what mkdir reports for a plain file of that name, so the result is checked
  // here.
  if (!DirectoryExists(folder)) return Fail(ENOTDIR, folder);
  return {};
}

}  // namespace

bool SystemSettingsGiven(const std::vector<std::string>& arguments) {
  return std::find(arguments.begin(), arguments.end(), kSystemSettingsOption) != arguments.end();
}

std::string UserConfigFolder(std::vector<std::string>* passedOver) {
  std::string base = Environment("XDG_CONFIG_HOME");
  // The order matters: front() needs a non-empty string, and a relative value is dropped before
  // the root check could report it.
  if (base.empty() || base.front() != '/' || !UsableForRoot(base, "XDG_CONFIG_HOME", passedOver)) {
    const std::string home = HomeFolder(passedOver);
    if (home.empty()) return "";
    base = WithSlash(home) + ".config";
  }
  return WithSlash(base) + "quarvex/";
}

Places Places::ForProgramFolder(const std::string& programFolder, SettingsScope scope) {
  Places places;
  places.programFolder = WithSlash(programFolder);
  places.scope = scope;
  places.installed = FileExists(places.programFolder + kInstalledMarker);
  if (places.installed) {
    // The folders the environment names are only looked at when a home
    // folder may be read.
    places.userConfigFolder = UserConfigFolder(scope == SettingsScope::kUser ? &places.passedOver : nullptr);
    places.documentFolder = DocumentFolderOf(places.programFolder);
  }
  return places;
}

// The list holds pointers to this object's own folder strings, in reading order for the scope.
SettingsFile Places::FindSettings(std::string_view name) const {
  const std::string file(name);
  std::vector<const std::string*> folders;
  switch (scope) {
    case SettingsScope::kUser:
      folders = installed ? std::vector{&userConfigFolder, &systemConfigFolder, &programFolder}
                          : std::vector{&programFolder};
      break;
    case SettingsScope::kSystem:
      folders = {&systemConfigFolder};
      break;
    case SettingsScope::kNoHomeFolder:
      folders = installed ? std::vector{&systemConfigFolder, &programFolder} : std::vector{&programFolder};
      break;
  }
  SettingsFile found;
  for (const std::string* folder : folders) {
    // Without a home folder the user's entry is empty, and joining it would look for the file in
    // the current folder.
    if (folder->empty()) continue;
    const std::string candidate = *folder + file;
    if (!FileExists(candidate)) continue;
    Result<std::string> trusted = TrustedPath(candidate);
    if (trusted) {
      // Keeps the path TrustedPath returned rather than the candidate, so the caller opens what
      // was checked.
      found.path = *trusted;
      return found;
    }
    // One that vanished meanwhile, or that cannot be resolved, is no file.
    if (IsDistrust(trusted.failure())) found.passedOver.push_back(PassedOverText(candidate, trusted.failure()));
  }
  // Nothing to read: where the first place would have it, unless a file
  // there was passed over (then nothing is read at all).
  if (found.passedOver.empty()) {
    const std::string* first = folders.front();
    // An installed copy without a home folder has an empty first place; the write path then gives
    // the program folder instead of a bare file name.
    found.path = scope == SettingsScope::kUser && installed ? SettingsWritePath(name) : *first + file;
  }
  return found;
}

std::string Places::SettingsReadPath(std::string_view name) const { return FindSettings(name).path; }

std::string Places::SettingsWriteFolder() const {
  // Settings are saved where this scope reads them: the user's folder, or
  // for the runs that never read a home folder the system's.
  if (scope == SettingsScope::kSystem || (installed && scope == SettingsScope::kNoHomeFolder))
    return systemConfigFolder;
  // With no home folder, an installed copy falls back to its program folder.
  if (!installed || userConfigFolder.empty()) return programFolder;
  return userConfigFolder;
}

std::string Places::SettingsWritePath(std::string_view name) const {
  return SettingsWriteFolder() + std::string(name);
}

Status Places::PrepareSettingsWrite(std::string_view name) const {
  const std::string folder = SettingsWriteFolder();
  if (folder == programFolder) return {};
  if (folder.empty()) return Failure{ENOENT, {}, "no home folder for the user's settings"};
  // The user's own folder is private; the system's is readable by every user.
  const mode_t mode = folder == userConfigFolder ? 0700 : 0755;
  // The trailing slash is cut off, and missing parents such as ".config" are made with 0755 even
  // when the last folder is private.
  if (Status made = MakeFolders(folder.substr(0, folder.size() - 1), mode); !made) return made;
  const std::string target = SettingsWritePath(name);
  const std::string source = SettingsReadPath(name);
  // An empty source means files were found but none was trusted, so nothing is copied. An existing
  // target is kept, even one that reading passed over.
  if (source.empty() || source == target || FileExists(target)) return {};
  Result<std::string> data = ReadWholeFile(source);
  if (!data) return {};  // nothing readable to start from
  return ReplaceRegularFile(target, *data);
}

bool Places::ProgramFolderForRootOnly() const { return installed && ::geteuid() != 0; }

// The folders are listed whether or not they exist.
std::vector<std::string> Places::DefinitionFolders() const {
  std::vector<std::string> folders{programFolder + "definitions/"};
  if (installed || scope == SettingsScope::kSystem) folders.push_back(systemConfigFolder + "definitions/");
  if (installed && scope == SettingsScope::kUser && !userConfigFolder.empty())
    folders.push_back(userConfigFolder + "definitions/");
  return folders;
}

std::string Places::AlertSoundPath() const {
  // This path is relative, so it holds only while the current folder stays the same.
  if (FileExists("alert.wav")) return "alert.wav";
  if (installed && FileExists(programFolder + "alert.wav")) return programFolder + "alert.wav";
  return "";
}

std::vector<std::string> Places::HelpPageCandidates(std::string_view name) const {
  const std::string file(name);
  std::vector<std::string> paths{programFolder + file};
  if (!documentFolder.empty()) paths.push_back(documentFolder + file);
  return paths;
}

// Takes its candidates from HelpPageCandidates, so the paths named to the user are the ones tried.
std::string Places::HelpPagePath(std::string_view name) const {
  for (const std::string& path : HelpPageCandidates(name))
    if (FileExists(path)) return path;
  return "";
}

}  // namespace qv::platform
