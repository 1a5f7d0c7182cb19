// Turning a locality into a flat list of files (or folders).
//
// Walk rules: entries are taken in the order the file system returns them,
// depth first, a subfolder's entries entering the list where the subfolder
// was met; only regular files (and symbolic links to regular files) are
// collected; symbolic links are never followed into folders; FIFOs, sockets
// and devices are never collected; pseudo file systems (/proc, /sys, ...) are
// never entered. Paths are built as folder + "/" + name.
#pragma once

#include <string>
#include <vector>

#include "shared/drives.h"
#include "shared/run_ui.h"

namespace qv {

// Files collected so far, in the order found. Started anew by a non-appending
// CollectFiles; the scan driver clears it when its scan ends.
extern std::vector<std::string> ScanFileList;
// True once the current scan has begun filling ScanFileList (so the next
// CollectFiles appends); false after a stopped walk. Cleared by the driver.
extern bool FileListStarted;

enum class WalkScope {
  // A path the user named: other file systems mounted below are entered
  // (pseudo ones never).
  kAcrossFileSystems,
  // A drive root: the walk stays on the file system of the root and skips
  // every mount point below it, so each drive is walked on its own.
  kOneFileSystem,
};

// Adds the files of `path` to ScanFileList (a new list unless `append`).
// A path naming a regular file adds exactly that path, spelled as passed.
// Anything else is listed as a folder, with or without a trailing "/".
// Pending UI events are processed once per directory entry after the first of
// each folder; StopRequested is checked at the same points. Returns true when
// the walk was ended by StopRequested (FileListStarted then becomes false),
// false otherwise (FileListStarted becomes true).
bool CollectFiles(const std::string& path, bool append, RunUi& ui,
                  WalkScope scope = WalkScope::kAcrossFileSystems);

// Collects the folders below `start` into `folders` (cleared first unless
// `append`), each ending in "/", every folder directly followed by its own
// subfolders; `start` itself is not added. Pending UI events are processed
// once per folder found; the listing of a folder ends when StopRequested is
// set. Returns true when the walk was stopped.
bool CollectFolders(const std::string& start, bool append, RunUi& ui,
                    std::vector<std::string>& folders,
                    WalkScope scope = WalkScope::kAcrossFileSystems);

// Walks the root of every present, uncovered drive of `kind`, in table order,
// each on its own file system, with CollectFiles: the first walk appends only
// when FileListStarted is set, later ones append. `drivesFound` receives the
// number of drives of that kind. Reads the table with ListDrivesPresent first.
// Returns true as soon as one walk reports a stop.
bool CollectFilesOfDrives(DriveKind kind, RunUi& ui, int& drivesFound);

// The same for folders: the first drive starts a new `folders` list, later
// ones append. Drive roots themselves are not added.
bool CollectFoldersOfDrives(DriveKind kind, RunUi& ui, std::vector<std::string>& folders,
                            int& drivesFound);

}  // namespace qv
