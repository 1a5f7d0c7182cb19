// Which file systems ("drives") are mounted and of what kind.
//
// There are no drive letters: the drive table lists every mounted file
// system in mount-table order (read from /proc/self/mountinfo), each mount
// point being a drive root. Drivers that walk "all fixed drives" or "all
// remote drives" iterate the table:
//
//   const std::vector<Drive> drives = ListDrivesPresent();
//   for (const Drive& d : DrivesOfKind(drives, kDriveFixed)) { ... CollectFiles(d.root, ...) ... }
//
// or simply call CollectFilesOfDrives() / CollectFoldersOfDrives() (walk.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

using DriveKind = uint8_t;
inline constexpr DriveKind kDriveUnknown = 0;
inline constexpr DriveKind kDriveNoRootFolder = 1;  // not a mount point
inline constexpr DriveKind kDriveRemovable = 2;
inline constexpr DriveKind kDriveFixed = 3;         // the "*" locality
inline constexpr DriveKind kDriveRemote = 4;        // the "+" locality
inline constexpr DriveKind kDriveCdRom = 5;
inline constexpr DriveKind kDriveRamDisk = 6;
// The kind of a mount record of a pseudo file system (proc, sysfs, ...),
// which is never a drive.
inline constexpr int kMountPseudo = -1;

// One line of the mount table.
struct MountRecord {
  std::string mountPoint;  // absolute path, escapes decoded
  std::string fsRoot;      // the folder of the file system mounted here ("/" for a whole one)
  std::string fsType;      // e.g. "ext4", "fuse.sshfs"
  std::string source;      // e.g. "/dev/sda1", "server:/export"
  uint64_t device = 0;     // the st_dev value of files on this mount
  int kind = kDriveUnknown;  // a DriveKind, or kMountPseudo
};

// Answers whether the block device behind a mount is removable; given the
// mount's source text and its device number.
using RemovableProbe = std::function<bool(const std::string& source, uint64_t device)>;

// Parses mountinfo text. Malformed lines are skipped. The probe is asked only
// for block-device-backed mounts.
std::vector<MountRecord> ParseMountInfo(std::string_view text, const RemovableProbe& probe);

// Classifies one file-system type with its source (without the removable test:
// block-device-backed mounts give kDriveFixed): a DriveKind or kMountPseudo.
int ClassifyMount(std::string_view fsType, std::string_view source);

// The sysfs removable flag of the block device named by `source` (or, when it
// is not a device node, of `device`).
bool IsRemovableBlockDevice(const std::string& source, uint64_t device);

// The table of the running system; empty when mountinfo cannot be read.
std::vector<MountRecord> ReadMountTable();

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

// The drive-present table of the running system, read anew for each run
// that walks drives. Pseudo file systems (proc, sysfs, ...) are not in it.
std::vector<Drive> ListDrivesPresent();

// Builds a drive table from parsed mount records (pseudo file systems dropped,
// covered entries marked). ListDrivesPresent uses it on the real table.
std::vector<Drive> BuildDriveTable(const std::vector<MountRecord>& mounts);

// The kind of the drive whose root is `root` (with or without a final "/"),
// from a drive-present table; kDriveNoRootFolder when `root` is not a mount
// point in it. For a root mounted more than once, the visible
// (last) mount decides.
DriveKind GetDriveKind(const std::vector<Drive>& drivesPresent, const std::string& root);

// Entries of a drive-present table of one kind that are not covered, in
// table order.
std::vector<Drive> DrivesOfKind(const std::vector<Drive>& drivesPresent, DriveKind kind);

}  // namespace qv::platform
