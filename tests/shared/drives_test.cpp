#include "platform/drives.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// A machine with a root overlay, a disk, a bind mount of part of it, a USB
// stick, remote shares, RAM disks, a CD and the usual pseudo file systems.
const char* kMountInfo =
    "21 1 0:40 / / rw,relatime shared:1 - overlay overlay rw,lowerdir=/l,upperdir=/u\n"
    "22 21 0:5 / /proc rw,nosuid shared:2 - proc proc rw\n"
    "23 21 0:6 / /sys rw shared:3 - sysfs sysfs rw\n"
    "24 23 0:7 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
    "25 21 0:8 / /dev rw - devtmpfs udev rw,size=1k\n"
    "26 25 0:9 / /dev/shm rw - tmpfs tmpfs rw\n"
    "30 21 8:1 / /home rw,relatime shared:5 master:1 - ext4 /dev/sda1 rw\n"
    "31 21 8:1 /alice/data /srv/data rw - ext4 /dev/sda1 rw\n"
    "32 21 8:17 / /media/usb\\040stick rw - vfat /dev/sdb1 rw\n"
    "33 21 0:50 / /mnt/nfs rw - nfs4 fileserver:/export rw\n"
    "34 21 0:51 / /mnt/share rw - cifs //nas/share rw\n"
    "35 21 0:52 / /mnt/ssh rw - fuse.sshfs me@host: rw\n"
    "36 21 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
    "37 21 0:53 / /run rw - tmpfs tmpfs rw\n"
    "38 21 0:54 / /mnt/portal rw - fuse.portal portal rw\n"
    "this line is not a mount record\n"
    "39 21 8:2 / /boot rw - btrfs /dev/sda2 rw\n"
    "40 21 0:55 / /mnt/nfs rw - ext4 /dev/sdc1 rw\n";

// The probe answers true for /dev/sdb1 alone, which makes the vfat mount on it removable; without
// that answer a local disk counts as fixed.
std::vector<qv::platform::Drive> Table() {
  auto probe = [](const std::string& source, uint64_t) { return source == "/dev/sdb1"; };
  return qv::platform::BuildDriveTable(qv::platform::ParseMountInfo(kMountInfo, probe));
}

// Of the 17 valid records, proc, sysfs, cgroup2 and devtmpfs are dropped and the malformed line is
// skipped, which leaves 13 rows. A covered mount keeps its row and is only flagged. Roots come out
// with a closing slash and with \040 turned into a space.
TEST(DriveTable, ClassifiesMountsInTableOrderWithoutPseudoFileSystems) {
  struct Row {
    const char* root;
    qv::platform::DriveKind kind;
    bool covered;
  };
  const Row expected[] = {
      {"/", qv::platform::kDriveFixed, false},
      {"/dev/shm/", qv::platform::kDriveRamDisk, false},
      {"/home/", qv::platform::kDriveFixed, false},
      {"/srv/data/", qv::platform::kDriveFixed, true},  // part of /dev/sda1, already under /home
      {"/media/usb stick/", qv::platform::kDriveRemovable, false},
      {"/mnt/nfs/", qv::platform::kDriveRemote, true},  // hidden by the later mount on the same point
      {"/mnt/share/", qv::platform::kDriveRemote, false},
      {"/mnt/ssh/", qv::platform::kDriveRemote, false},
      {"/media/cdrom/", qv::platform::kDriveCdRom, false},
      {"/run/", qv::platform::kDriveRamDisk, false},
      {"/mnt/portal/", qv::platform::kDriveUnknown, false},
      {"/boot/", qv::platform::kDriveFixed, false},
      {"/mnt/nfs/", qv::platform::kDriveFixed, false},
  };
  const std::vector<qv::platform::Drive> table = Table();
  // This must stop the test on a mismatch, since the loop indexes expected by the table's size.
  ASSERT_EQ(table.size(), std::size(expected));
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].root, expected[i].root) << i;
    // The unary plus promotes both kinds to integers, so a failure prints them as numbers.
    EXPECT_EQ(+table[i].kind, +expected[i].kind) << table[i].root;
    EXPECT_EQ(table[i].covered, expected[i].covered) << table[i].root;
  }
  // Row 2 is /home/, whose record has 8:1. The device is stored in makedev's encoding, so it can
  // be compared with st_dev.
  EXPECT_EQ(table[2].device, static_cast<uint64_t>(makedev(8, 1)));
}

// Local disk file systems are fixed drives whatever their source looks like;
// a source that is no device node is otherwise no drive of a known kind.
TEST(DriveTable, LocalDiskFileSystemsAreFixed) {
  struct Case {
    const char* type;
    const char* source;
    int kind;
  };
  // No probe is passed here, so /dev/sdb1 is fixed, while the same source is removable in Table().
  // For zfs the type alone decides, as a pool name is no path under /dev.
  const Case cases[] = {
      {"zfs", "rpool/ROOT/debian", qv::platform::kDriveFixed},
      {"zfs", "tank/home", qv::platform::kDriveFixed},
      {"ext4", "/dev/nvme0n1p2", qv::platform::kDriveFixed},
      {"fuseblk", "/dev/sdb1", qv::platform::kDriveFixed},
      {"fuse.portal", "portal", qv::platform::kDriveUnknown},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qv::platform::ClassifyMount(c.type, c.source), c.kind) << c.type << " " << c.source;
}

// A lookup needs the exact mount point, with or without the closing slash. It does not search
// upwards: /home/alice lies on the /home drive and still gives kDriveNoRootFolder, as does /proc,
// which was dropped from the table.
TEST(DriveTable, KindByRootAndWalkableDrivesByKind) {
  const std::vector<qv::platform::Drive> table = Table();
  EXPECT_EQ(qv::platform::GetDriveKind(table, "/home"), qv::platform::kDriveFixed);
  EXPECT_EQ(qv::platform::GetDriveKind(table, "/home/"), qv::platform::kDriveFixed);
  EXPECT_EQ(qv::platform::GetDriveKind(table, "/mnt/nfs"), qv::platform::kDriveFixed);  // the visible mount decides
  EXPECT_EQ(qv::platform::GetDriveKind(table, "/proc"), qv::platform::kDriveNoRootFolder);
  EXPECT_EQ(qv::platform::GetDriveKind(table, "/home/alice"), qv::platform::kDriveNoRootFolder);

  // DrivesOfKind leaves out covered rows: /srv/data/ is missing from the fixed drives and the nfs4
  // mount on /mnt/nfs/ from the remote ones. A walk over the result thus meets the files of
  // /dev/sda1 once, under /home/.
  auto roots = [&](qv::platform::DriveKind kind) {
    std::vector<std::string> out;
    for (const qv::platform::Drive& d : qv::platform::DrivesOfKind(table, kind)) out.push_back(d.root);
    return out;
  };
  EXPECT_EQ(roots(qv::platform::kDriveFixed), (std::vector<std::string>{"/", "/home/", "/boot/", "/mnt/nfs/"}));
  EXPECT_EQ(roots(qv::platform::kDriveRemote), (std::vector<std::string>{"/mnt/share/", "/mnt/ssh/"}));
  EXPECT_EQ(roots(qv::platform::kDriveRemovable), std::vector<std::string>{"/media/usb stick/"});
}

TEST(DriveTable, ClassificationOfSingleTypes) {
  using qv::platform::ClassifyMount;
  struct Case {
    const char* type;
    const char* source;
    int kind;
  };
  // Plain numbers pin the values behind the constants: ext4 on /dev/nvme0n1p2 must be 3 here and
  // kDriveFixed above. Types such as proc give -1 and get no row, whereas an unrecognised fuse
  // type gives 0 and keeps one, as fuse.portal does in the table.
  const Case cases[] = {
      {"ext4", "/dev/nvme0n1p2", 3}, {"xfs", "/dev/mapper/vg-root", 3}, {"ntfs", "/dev/sda3", 3},
      {"nfs", "h:/x", 4},            {"smb3", "//h/x", 4},              {"9p", "tag", 4},
      {"ceph", "mon:/", 4},          {"glusterfs", "h:/v", 4},          {"afs", "afs", 4},
      {"davfs", "https://h/", 4},    {"udf", "/dev/sr0", 5},            {"ramfs", "ramfs", 6},
      {"proc", "proc", -1},          {"devpts", "devpts", -1},          {"cgroup", "cgroup", -1},
      {"mqueue", "mqueue", -1},      {"squashfs", "/dev/loop3", 3},     {"fuse.other", "x", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyMount(c.type, c.source), c.kind) << c.type;
}

// In turn: no text, too few fields and blank lines, a device number that is not numeric, and a
// record without the lone hyphen before the file system type.
TEST(DriveTable, MalformedTextGivesNoDrives) {
  auto none = [](const std::string&, uint64_t) { return false; };
  EXPECT_TRUE(qv::platform::ParseMountInfo("", none).empty());
  EXPECT_TRUE(qv::platform::ParseMountInfo("1 2 3\n\n  \n", none).empty());
  EXPECT_TRUE(qv::platform::ParseMountInfo("21 1 x:y / / rw - ext4 /dev/sda1 rw\n", none).empty());
  EXPECT_TRUE(qv::platform::ParseMountInfo("21 1 8:1 / / rw ext4 /dev/sda1 rw\n", none).empty());
}

TEST(DriveTable, RealMountTable) {
  const std::vector<qv::platform::Drive> table = qv::platform::ListDrivesPresent();
  ASSERT_FALSE(table.empty());
  bool haveRoot = false;
  for (const qv::platform::Drive& d : table) {
    EXPECT_EQ(d.root.back(), '/');
    EXPECT_LE(d.kind, 6);
    // kDriveNoRootFolder is only an answer to a failed lookup; no row may carry it.
    EXPECT_NE(d.kind, qv::platform::kDriveNoRootFolder);
    EXPECT_NE(d.root, "/proc/");
    EXPECT_NE(d.root, "/sys/");
    if (d.root == "/") haveRoot = true;
  }
  EXPECT_TRUE(haveRoot);
  EXPECT_EQ(qv::platform::GetDriveKind(table, "/proc"), qv::platform::kDriveNoRootFolder);
  EXPECT_EQ(qv::platform::GetDriveKind(table, "/no/such/mount"), qv::platform::kDriveNoRootFolder);
  // The root's device in the table is the one files under it report.
  struct stat st;
  ASSERT_EQ(::stat("/", &st), 0);
  bool matched = false;
  // One matching row is enough, because several mounts can be stacked on / and stat sees just the
  // top one.
  for (const qv::platform::Drive& d : table)
    if (d.root == "/" && d.device == st.st_dev) matched = true;
  EXPECT_TRUE(matched);
}

}  // namespace
