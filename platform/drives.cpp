/*
 * Turns the kernel's mount list into a table of drives. ReadMountTable loads the mountinfo text,
 * and ParseMountInfo makes a record of each well-formed line, taking its kind from ClassifyMount
 * and the removable probe. BuildDriveTable drops the pseudo records and marks drives whose files
 * another entry also reaches. GetDriveKind and DrivesOfKind only search a table handed to them.
 * Record order matters: a later mount on the same point lies over an earlier one.
 */
#include "platform/drives.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace qv::platform {

namespace {

constexpr std::array<std::string_view, 11> kRemoteTypes = {
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "ceph", "glusterfs", "afs", "fuse.sshfs", "davfs"};

constexpr std::array<std::string_view, 30> kPseudoTypes = {
    "proc",      "sysfs",    "devtmpfs",    "devpts",   "cgroup",      "cgroup2",
    "securityfs", "debugfs", "tracefs",     "pstore",   "bpf",         "mqueue",
    "hugetlbfs", "configfs", "fusectl",     "autofs",   "binfmt_misc", "efivarfs",
    "rpc_pipefs", "nsfs",    "selinuxfs",   "nfsd",     "sockfs",      "pipefs",
    "anon_inodefs", "cpuset", "devfs",      "usbfs",    "fuse.lxcfs",  "functionfs"};

template <size_t N>
bool OneOf(const std::array<std::string_view, N>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// mountinfo writes blanks, tabs, newlines and backslashes as \ooo.
std::string Unescape(std::string_view field) {
  // Only a backslash with three octal digits, the first at most 3, is decoded, so the value fits a
  // byte: \040 gives 0*64 + 4*8 + 0 = 32, a blank. Other text is copied as it stands.
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
        field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                      (field[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

std::vector<std::string_view> SplitBlanks(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

bool ParseDevice(std::string_view text, uint64_t& device) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  unsigned major = 0, minor = 0;
  // The copies give strtoul the terminated strings it needs. `device` is set only when both halves
  // parse to their end, as in "8:1".
  std::string part(text.substr(0, colon));
  std::string rest(text.substr(colon + 1));
  char* end = nullptr;
  major = static_cast<unsigned>(std::strtoul(part.c_str(), &end, 10));
  if (part.empty() || *end != '\0') return false;
  minor = static_cast<unsigned>(std::strtoul(rest.c_str(), &end, 10));
  if (rest.empty() || *end != '\0') return false;
  device = static_cast<uint64_t>(makedev(major, minor));
  return true;
}

bool ReadSmallFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Read to the end rather than by size, since files under /proc and /sys do not report their true
  // length.
  std::ostringstream text;
  text << in.rdbuf();
  out = text.str();
  return true;
}


std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path;
}

// True when folder `inner` of a file system lies inside folder `outer` of it.
bool Inside(const std::string& inner, const std::string& outer, bool strictly) {
  if (inner == outer) return !strictly;
  if (outer == "/") return true;
  // The slash after the prefix keeps /data2 from counting as inside /data. An `outer` of "/" is
  // settled above, because its slash is already part of the prefix.
  return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
         inner[outer.size()] == '/';
}

}  // namespace

int ClassifyMount(std::string_view fsType, std::string_view source) {
  // Pseudo types go first: nfsd would otherwise match the "nfs" prefix below and pass for a remote
  // drive.
  if (OneOf(kPseudoTypes, fsType)) return kMountPseudo;
  if (OneOf(kRemoteTypes, fsType) || fsType.starts_with("nfs") || fsType.starts_with("smb"))
    return kDriveRemote;
  if (fsType == "iso9660" || fsType == "udf") return kDriveCdRom;
  if (fsType == "tmpfs" || fsType == "ramfs") return kDriveRamDisk;
  if (fsType == "overlay") return kDriveFixed;
  // ZFS names its pool dataset as the source, not a device node.
  if (fsType == "zfs") return kDriveFixed;
  if (source.starts_with("/dev/")) return kDriveFixed;  // a block device
  return kDriveUnknown;
}

std::vector<MountRecord> ParseMountInfo(std::string_view text, const RemovableProbe& probe) {
  std::vector<MountRecord> table;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::vector<std::string_view> f = SplitBlanks(line);
    if (f.size() < 7) continue;
    // Fields 0 to 5 are fixed, so the search for the "-" starts at 6. In "25 1 8:1 / /data rw
    // shared:1 - ext4 /dev/sda1 rw" it stops at 7, with the type at 8 and the source at 9.
    size_t dash = 6;
    while (dash < f.size() && f[dash] != "-") ++dash;
    if (dash + 2 >= f.size()) continue;
    MountRecord rec;
    if (!ParseDevice(f[2], rec.device)) continue;
    // Decoded only after the split, or a blank inside a path would cut the field in two.
    rec.fsRoot = Unescape(f[3]);
    rec.mountPoint = Unescape(f[4]);
    rec.fsType = Unescape(f[dash + 1]);
    rec.source = Unescape(f[dash + 2]);
    if (rec.mountPoint.empty() || rec.mountPoint[0] != '/') continue;
    rec.kind = ClassifyMount(rec.fsType, rec.source);
    if (rec.kind == kDriveFixed && rec.fsType != "overlay" && probe && probe(rec.source, rec.device))
      rec.kind = kDriveRemovable;
    table.push_back(std::move(rec));
  }
  return table;
}

bool IsRemovableBlockDevice(const std::string& source, uint64_t device) {
  struct stat st;
  // The number the node stands for replaces the one passed in, because file systems such as btrfs
  // report an anonymous device number that names no block device.
  if (::stat(source.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) device = st.st_rdev;
  char base[64];
  // For a partition this entry is a link into its disk's folder, so "../removable" reaches the
  // disk's flag.
  std::snprintf(base, sizeof base, "/sys/dev/block/%u:%u/", major(device), minor(device));
  std::string flag;
  // A partition carries no flag of its own; its parent disk does.
  if (!ReadSmallFile(std::string(base) + "removable", flag) &&
      !ReadSmallFile(std::string(base) + "../removable", flag))
    return false;
  return !flag.empty() && flag[0] == '1';
}

std::vector<MountRecord> ReadMountTable() {
  std::string text;
  if (!ReadSmallFile("/proc/self/mountinfo", text)) return {};
  return ParseMountInfo(text, IsRemovableBlockDevice);
}

std::vector<Drive> BuildDriveTable(const std::vector<MountRecord>& mounts) {
  std::vector<const MountRecord*> records;
  for (const auto& m : mounts)
    if (m.kind != kMountPseudo) records.push_back(&m);

  const size_t n = records.size();
  std::vector<bool> hidden(n, false);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n && !hidden[i]; ++j)
      if (records[j]->mountPoint == records[i]->mountPoint) hidden[i] = true;

  std::vector<Drive> table;
  table.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    Drive d;
    d.root = WithSlash(records[i]->mountPoint);
    d.kind = static_cast<DriveKind>(records[i]->kind);
    d.device = records[i]->device;
    d.covered = hidden[i];
    for (size_t j = 0; j < n && !d.covered; ++j) {
      // A hidden mount cannot cover another, since its own files are not reached through it.
      if (j == i || hidden[j] || records[j]->device != d.device) continue;
      const std::string& mine = records[i]->fsRoot;
      const std::string& theirs = records[j]->fsRoot;
      // With "/" of a device at /mnt and its folder /a at /srv, /srv is covered. Of two entries
      // showing the same folder the earlier stays; without j < i each would cover the other and
      // neither would be walked.
      if (Inside(mine, theirs, /*strictly=*/true) || (mine == theirs && j < i)) d.covered = true;
    }
    table.push_back(std::move(d));
  }
  return table;
}

std::vector<Drive> ListDrivesPresent() { return BuildDriveTable(ReadMountTable()); }

DriveKind GetDriveKind(const std::vector<Drive>& drivesPresent, const std::string& root) {
  const std::string wanted = WithSlash(root);
  // Searched from the end so that the latest mount on a root answers. WithSlash makes "/home"
  // match "/home/", and an empty `root` asks about "/".
  for (auto it = drivesPresent.rbegin(); it != drivesPresent.rend(); ++it)
    if (it->root == wanted) return it->kind;
  return kDriveNoRootFolder;
}

std::vector<Drive> DrivesOfKind(const std::vector<Drive>& drivesPresent, DriveKind kind) {
  std::vector<Drive> out;
  for (const Drive& d : drivesPresent)
    if (d.kind == kind && !d.covered) out.push_back(d);
  return out;
}

}  // namespace qv::platform
