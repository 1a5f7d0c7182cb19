// Which file systems ("drives") are mounted and of what kind.
//
// There are no drive letters: the drive table lists every mounted file
// system in mount-table order, each mount point being a drive root. Drivers
// that walk "all fixed drives" or "all remote drives" iterate the table:
//
//   ListDrivesPresent();
//   for (const Drive& d : DrivesOfKind(kDriveFixed)) { ... CollectFiles(d.root, ...) ... }
//
// or simply call CollectFilesOfDrives() / CollectFoldersOfDrives() (walk.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/drives.h"

namespace qv {

using DriveKind = uint8_t;
inline constexpr DriveKind kDriveUnknown = 0;
inline constexpr DriveKind kDriveNoRootFolder = 1;  // not a mount point
inline constexpr DriveKind kDriveRemovable = 2;
inline constexpr DriveKind kDriveFixed = 3;         // the "*" locality
inline constexpr DriveKind kDriveRemote = 4;        // the "+" locality
inline constexpr DriveKind kDriveCdRom = 5;
inline constexpr DriveKind kDriveRamDisk = 6;

struct Drive {
  std::string root;        // mount point ending in "/", e.g. "/" or "/home/"
  DriveKind kind = kDriveUnknown;
  uint64_t device = 0;     // st_dev of the files on it
  // True when every file of this drive is also reached from another entry
  // (a bind mount of part of a file system mounted elsewhere, or a mount
  // hidden by a later one on the same point). Such drives are not walked, so
  // that no file is visited twice.
  bool covered = false;
};

// The drive-present table: filled by ListDrivesPresent, read by the drivers.
// Pseudo file systems (proc, sysfs, ...) are not in it.
extern std::vector<Drive> DrivesPresent;

// Reads the system's drive table into DrivesPresent.
void ListDrivesPresent();

// Builds a drive table from parsed mount records (pseudo file systems dropped,
// covered entries marked). ListDrivesPresent uses it on the real table.
std::vector<Drive> BuildDriveTable(const std::vector<platform::MountRecord>& mounts);

// The kind of the drive whose root is `root` (with or without a final "/"),
// from DrivesPresent (read first if empty); kDriveNoRootFolder when `root`
// is not a mount point. For a root mounted more than once, the visible
// (last) mount decides.
DriveKind GetDriveKind(const std::string& root);

// Entries of DrivesPresent of one kind that are not covered, in table order.
std::vector<Drive> DrivesOfKind(DriveKind kind);

}  // namespace qv
