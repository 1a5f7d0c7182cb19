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
  // Where the documentation of an installed copy lives: "<prefix>/share/doc/quarvex/"
  // for a program folder "<prefix>/lib/quarvex/"; empty for a portable copy.
  std::string documentFolder;

  // The places of a program in `programFolder` (ending in "/"), from its
  // marker file and this process's environment.
  static Places ForProgramFolder(const std::string& programFolder);

  // Path a settings file or list ("quarvex.ini", "crc.ini", "except.txt",
  // "update.ini") is read from. Portable: the program folder. Installed: the
  // first that exists of the user's folder, /etc/quarvex/ and the program
  // folder, or the user's path when none exists (reads then find no file).
  std::string SettingsReadPath(std::string_view name) const;
  // Path such a file is written to: the program folder, or for an installed
  // copy the user's configuration folder.
  std::string SettingsWritePath(std::string_view name) const;
  // Readies SettingsWritePath(name) for a write: for an installed copy the
  // user's folder is made (mode 0700) when missing, and a file not yet there
  // starts as a copy of the one read until now, so keys a write leaves alone
  // keep their values. A failure names what failed on the way (the folder
  // or the file) and why.
  Status PrepareSettingsWrite(std::string_view name) const;
  // True when the program folder is an installed copy's and this process is
  // not root's: only root, or the package manager, changes that folder.
  bool ProgramFolderForRootOnly() const;

  // Folders that may hold local definition files, in reading order: the
  // program folder's "definitions/", then for an installed copy
  // "/etc/quarvex/definitions/" and the user's "definitions/".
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
std::string UserConfigFolder();

}  // namespace qv::platform
