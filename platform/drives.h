// The drive table: every mounted file system of the system, read from
// /proc/self/mountinfo in mount-table order, each classified by kind.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

// Kinds of mounted file systems. The numbers are the drive kinds the
// programs work with (0 to 6); pseudo file systems get kPseudo and are never
// drives.
enum MountKind : int {
  kMountPseudo = -1,
  kMountUnknown = 0,
  kMountNoRoot = 1,
  kMountRemovable = 2,
  kMountFixed = 3,
  kMountRemote = 4,
  kMountCdRom = 5,
  kMountRamDisk = 6,
};

struct MountRecord {
  std::string mountPoint;  // absolute path, escapes decoded
  std::string fsRoot;      // the folder of the file system mounted here ("/" for a whole one)
  std::string fsType;      // e.g. "ext4", "fuse.sshfs"
  std::string source;      // e.g. "/dev/sda1", "server:/export"
  uint64_t device = 0;     // the st_dev value of files on this mount
  int kind = kMountUnknown;
};

// Answers whether the block device behind a mount is removable; given the
// mount's source text and its device number.
using RemovableProbe = std::function<bool(const std::string& source, uint64_t device)>;

// Parses mountinfo text. Malformed lines are skipped. The probe is asked only
// for block-device-backed mounts.
std::vector<MountRecord> ParseMountInfo(std::string_view text, const RemovableProbe& probe);

// Classifies one file-system type with its source (without the removable test:
// block-device-backed mounts give kMountFixed).
int ClassifyMount(std::string_view fsType, std::string_view source);

// The sysfs removable flag of the block device named by `source` (or, when it
// is not a device node, of `device`).
bool IsRemovableBlockDevice(const std::string& source, uint64_t device);

// The table of the running system; empty when mountinfo cannot be read.
std::vector<MountRecord> ReadMountTable();

// The st_dev of the entry a path names (symbolic links followed), or false.
bool DeviceOfPath(const std::string& path, uint64_t& device);

}  // namespace qv::platform
