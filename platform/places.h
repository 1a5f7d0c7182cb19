// Where the programs read and write their own files. A portable copy (the
// build tree, a copy unpacked in a home folder) keeps everything in its
// program folder. An installed copy, told by an empty file "installed" in the
// program folder, belongs to root and the package manager: each user's
// settings and lists are read from the user's configuration folder, then the
// administrator's defaults in /etc/quarvex/, then the program folder, and are
// written to the user's configuration folder only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace qv::platform {

// The marker file that makes a program folder an installed copy.
inline constexpr const char* kInstalledMarker = "installed";

// The option of qvscan and qvcheck that selects SettingsScope::kSystem (the
// scheduled runs give it).
inline constexpr const char* kSystemSettingsOption = "--system-settings";

// Which places a program reads its settings and lists from.
// True when `arguments` (a program's command line) give kSystemSettingsOption.
bool SystemSettingsGiven(const std::vector<std::string>& arguments);

enum class SettingsScope {
  // The user's folder (installed), /etc/quarvex/ (installed), the program folder.
  kUser,
  // /etc/quarvex/ only, whatever the copy: the system's settings, for the
  // scheduled runs. Definitions: the program folder's and /etc/quarvex/'s.
  kSystem,
  // Never a home folder: an installed copy reads /etc/quarvex/, then the
  // program folder; a portable copy its program folder (root's updater).
  kNoHomeFolder,
};

// A settings file or list as the places find it.
struct SettingsFile {
  // The real path of the first file found that may be trusted; empty when
  // one was found but none may be trusted (nothing is then read).
  std::string path;
  // Each file passed over on the way, named with the reason.
  std::vector<std::string> passedOver;
};

struct Places {
  // Folder of the running program, ending in "/".
  std::string programFolder;
  // True when `programFolder` holds the marker file.
  bool installed = false;
  // "$XDG_CONFIG_HOME/quarvex/" (default "~/.config/quarvex/"), ending in "/";
  // empty when no home folder can be found.
  std::string userConfigFolder;
  // The administrator's defaults, "/etc/quarvex/".
  std::string systemConfigFolder = "/etc/quarvex/";
  // The places settings and lists are read from.
  SettingsScope scope = SettingsScope::kUser;
  // The folders named by the environment that were passed over (root's
  // $XDG_CONFIG_HOME or $HOME naming another user's folder), each named with
  // the reason; to be shown once at start.
  std::vector<std::string> passedOver;
  // Where the documentation of an installed copy lives: "<prefix>/share/doc/quarvex/"
  // for a program folder "<prefix>/lib/quarvex/"; empty for a portable copy.
  std::string documentFolder;

  // The places of a program in `programFolder` (ending in "/"), from its
  // marker file and this process's environment.
  static Places ForProgramFolder(const std::string& programFolder,
                                 SettingsScope scope = SettingsScope::kUser);

  // Where a settings file or list ("quarvex.ini", "crc.ini", "except.txt",
  // "update.ini") is read from. Portable: the program folder. Installed: the
  // first that exists of the user's folder, /etc/quarvex/ and the program
  // folder (fewer places for the other scopes). Only a file that may be
  // trusted (platform/trust.h) is taken; one that may not is passed over
  // and named, and the next place is tried. When none exists the path is
  // where the first place would have it (reads then find no file).
  SettingsFile FindSettings(std::string_view name) const;
  // FindSettings(name).path.
  std::string SettingsReadPath(std::string_view name) const;
  // Folder such a file is written to, ending in "/": the program folder, or
  // for an installed copy the user's configuration folder; for the scopes
  // that never read a home folder, /etc/quarvex/ (an installed copy's root
  // updater, and every copy under kSystem), so a setting saved is read back.
  std::string SettingsWriteFolder() const;
  // SettingsWriteFolder() + name.
  std::string SettingsWritePath(std::string_view name) const;
  // Readies SettingsWritePath(name) for a write: a write folder other than
  // the program folder is made when missing (the user's with mode 0700,
  // /etc/quarvex/ with 0755), and a file not yet there
  // starts as a copy of the one read until now, so keys a write leaves alone
  // keep their values. A failure names what failed on the way (the folder
  // or the file) and why.
  Status PrepareSettingsWrite(std::string_view name) const;
  // True when the program folder is an installed copy's and this process is
  // not root's: only root, or the package manager, changes that folder.
  bool ProgramFolderForRootOnly() const;

  // Folders that may hold local definition files, in reading order: the
  // program folder's "definitions/", then for an installed copy
  // "/etc/quarvex/definitions/" and (scope kUser) the user's "definitions/";
  // with scope kSystem "/etc/quarvex/definitions/" for a portable copy too.
  std::vector<std::string> DefinitionFolders() const;
  // The alert sound: "alert.wav" in the current folder, else (installed) the
  // program folder's; empty when neither exists.
  std::string AlertSoundPath() const;
  // A help page ("qvscan.html"): the program folder's, else (installed) the
  // documentation folder's; empty when neither exists.
  std::string HelpPagePath(std::string_view name) const;
  // The paths HelpPagePath looks at, in its order (to name them when none exists).
  std::vector<std::string> HelpPageCandidates(std::string_view name) const;
};

// The user's configuration folder for Quarvex, "$XDG_CONFIG_HOME/quarvex/"
// (only an absolute XDG_CONFIG_HOME counts), else "$HOME/.config/quarvex/",
// else from the password database; empty when there is no home folder.
// For root, $XDG_CONFIG_HOME and $HOME count only when they name root's own
// folders (TrustedPath: root's along the whole way); one that does not is
// passed over, named in `passedOver` when given, and root's home from the
// password database is used.
std::string UserConfigFolder(std::vector<std::string>* passedOver = nullptr);

}  // namespace qv::platform
