/*
 * Runs the file and folder collectors over trees built in a fresh temporary folder and compares
 * the lists they fill with lists worked out separately. The fixture tests share one chain: a
 * recording UI and a log feed a run state, a listener wraps that state, and the collectors get the
 * listener plus the list to fill. A test can hook the UI's event callback to ask for a stop in the
 * middle of a walk, which is how interruption is checked. The last tests look at the path list
 * itself: reading entries back, the memory it takes, and opening the folder of an entry.
 */
#include "shared/walk.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "shared/run_walk.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using qv::test::TempDir;
using qv::test::WriteFile;

namespace {

// Independent oracle: the files below `folder` in the order the file system
// lists them, depth first, links to folders not followed.
void ExpectedFiles(const std::string& folder, std::vector<std::string>& out) {
  // The iterator leaves out "." and ".." and does not sort, so the result matches a walk as long
  // as the tree does not change between the two listings.
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    const std::string path = folder + e.path().filename().string();
    // Links have to be sorted out first, because is_regular_file and is_directory on an entry
    // follow them: a link to a folder would otherwise be entered.
    if (e.is_symlink()) {
      std::error_code ec;
      // status looks through the link at its target. With an error code it does not throw for a
      // dangling link but gives a type that is not a regular file.
      if (fs::is_regular_file(fs::status(e.path(), ec))) out.push_back(path);
    } else if (e.is_regular_file()) {
      out.push_back(path);
    } else if (e.is_directory()) {
      // Paths are joined by plain concatenation, so `folder` must come in with its slash at the
      // end.
      ExpectedFiles(path + "/", out);
    }
  }
}

// The order of the fields matters: the run state is built from the UI and the log lines, and the
// listener from the run state, so each must stand below what it uses.
class WalkTest : public ::testing::Test {
 protected:
  // A tree with files at several depths, an empty folder and a nested empty tree.
  void MakeTree() {
    fs::create_directories(dir / "a/b/c");
    fs::create_directories(dir / "empty/x/y");
    for (int i = 0; i < 5; ++i) WriteFile(dir / ("f" + std::to_string(i) + ".txt"), "x");
    WriteFile(dir / "a/one.exe", "1");
    WriteFile(dir / "a/b/two.com", "22");
    WriteFile(dir / "a/b/c/three.bat", "333");
    WriteFile(dir / ".hidden", "h");
  }

  TempDir dir;
  qv::RecordingRunUi ui;
  std::vector<std::string> logLines;
  qv::RunState run{ui, logLines};
  qv::RunWalkListener listener{run};
  qv::ScanFiles files;
};

TEST_F(WalkTest, CollectsEveryFileDepthFirstInListingOrder) {
  MakeTree();
  std::vector<std::string> expected;
  ExpectedFiles(dir.path() + "/", expected);
  // Five f*.txt files, three below a and .hidden make 9. Without this check an oracle that lists
  // nothing would agree with a walk that finds nothing.
  ASSERT_EQ(expected.size(), 9u);

  // The result says whether the walk was stopped, so false means it ran to its end.
  EXPECT_FALSE(qv::CollectFiles(dir.path(), false, listener, files));
  EXPECT_EQ(files.ScanFileList, expected);
  EXPECT_TRUE(files.FileListStarted);
}

TEST_F(WalkTest, TrailingSlashOrNotGivesTheSameList) {
  MakeTree();
  qv::CollectFiles(dir.path(), false, listener, files);
  // A copy is taken because the next call, not appending, replaces the contents of the same list.
  const std::vector<std::string> without = files.ScanFileList.Paths();
  qv::CollectFiles(dir.path() + "/", false, listener, files);
  EXPECT_EQ(files.ScanFileList, without);
  // Searching backwards from position 0 can match at position 0 alone, which makes this a test for
  // the leading folder.
  EXPECT_EQ(without.front().rfind(dir.path() + "/", 0), 0u);
}

TEST_F(WalkTest, SingleFileIsTakenAloneSpelledAsPassed) {
  MakeTree();
  files.ScanFileList = {"left over"};
  // This names a/one.exe by a detour and resolves because MakeTree also makes a/b. The list must
  // hold the detour as written, not a tidied path.
  const std::string odd = dir.path() + "/a/./b/../one.exe";
  EXPECT_FALSE(qv::CollectFiles(odd, false, listener, files));
  EXPECT_EQ(files.ScanFileList, std::vector<std::string>{odd});
  EXPECT_TRUE(files.FileListStarted);
  EXPECT_EQ(ui.eventPasses, 0);
}

TEST_F(WalkTest, AppendKeepsEarlierEntries) {
  MakeTree();
  qv::CollectFiles(dir / "a/one.exe", false, listener, files);
  qv::CollectFiles(dir / "a/b", true, listener, files);
  // ExpectedFiles adds to the end of its list, so the file collected first is put in before the
  // files of a/b.
  std::vector<std::string> expected{dir / "a/one.exe"};
  ExpectedFiles(dir / "a/b/", expected);
  EXPECT_EQ(files.ScanFileList, expected);
}

TEST_F(WalkTest, EmptyMissingAndEmptyTreeCollectNothing) {
  fs::create_directories(dir / "e1/e2/e3");
  for (const std::string& p : {dir / "e1", dir / "missing", std::string()}) {
    // Refilled in each round, so that an empty list afterwards shows the old entry was cleared and
    // not merely that nothing was found.
    files.ScanFileList = {"old"};
    EXPECT_FALSE(qv::CollectFiles(p, false, listener, files)) << p;
    EXPECT_TRUE(files.ScanFileList.empty()) << p;
  }
}

TEST_F(WalkTest, SymlinkLoopsAreNotFollowedLinksToFilesAreCollected) {
  fs::create_directories(dir / "d/sub");
  WriteFile(dir / "d/sub/real.txt", "r");
  // A relative target counts from the folder of the link, so "up" in d/sub leads back to d.
  fs::create_directory_symlink("..", dir / "d/sub/up");          // loop
  fs::create_directory_symlink(dir / "d", dir / "d/self");      // loop, absolute
  fs::create_symlink(dir / "d/sub/real.txt", dir / "d/link.txt");  // link to a file
  fs::create_symlink(dir / "d/nowhere", dir / "d/dangling");

  EXPECT_FALSE(qv::CollectFiles(dir / "d", false, listener, files));
  // A multiset ignores the listing order but keeps duplicates, so a file reached a second time
  // through a loop would show.
  std::multiset<std::string> got(files.ScanFileList.begin(), files.ScanFileList.end());
  EXPECT_EQ(got, (std::multiset<std::string>{dir / "d/sub/real.txt", dir / "d/link.txt"}));
}

TEST_F(WalkTest, SpecialFilesAreNeverCollected) {
  fs::create_directories(dir / "s");
  WriteFile(dir / "s/plain", "p");
  ASSERT_EQ(::mkfifo((dir / "s/fifo").c_str(), 0644), 0);
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sockPath = dir / "s/sock";
  // Strictly less, so that at least one zero byte of the cleared address remains after the copied
  // path.
  ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
  std::copy(sockPath.begin(), sockPath.end(), addr.sun_path);
  // It is bind, not socket, that creates the entry in the folder.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // A link counts by its target, so this one has to be left out just like the FIFO it leads to.
  fs::create_symlink(dir / "s/fifo", dir / "s/fifolink");

  EXPECT_FALSE(qv::CollectFiles(dir / "s", false, listener, files));
  EXPECT_EQ(files.ScanFileList, std::vector<std::string>{dir / "s/plain"});
  // A FIFO named as the locality is not a file either.
  EXPECT_FALSE(qv::CollectFiles(dir / "s/fifo", false, listener, files));
  EXPECT_TRUE(files.ScanFileList.empty());
  ::close(sock);
}

TEST_F(WalkTest, EventsAreProcessedOncePerEntryAfterTheFirst) {
  fs::create_directories(dir / "flat");
  for (int i = 0; i < 10; ++i) WriteFile(dir / ("flat/" + std::to_string(i)), "");
  qv::CollectFiles(dir / "flat", false, listener, files);
  // Twelve entries with "." and "..": the first is handled without a pass.
  EXPECT_EQ(ui.eventPasses, 11);
}

TEST_F(WalkTest, StopEndsTheWalkAndKeepsWhatWasFound) {
  MakeTree();
  // With the 9 files of the tree this makes 209, enough for a stop at the twentieth pass to fall
  // well inside the walk.
  for (int i = 0; i < 200; ++i) WriteFile(dir / ("many" + std::to_string(i)), "");
  ui.onEvents = [](qv::RecordingRunUi& self) {
    if (self.eventPasses == 20) self.RequestStop();
  };
  EXPECT_TRUE(qv::CollectFiles(dir.path(), false, listener, files));
  EXPECT_FALSE(files.FileListStarted);
  EXPECT_EQ(ui.eventPasses, 20);
  // The bounds are loose because the passes spent on folders, "." and ".." yield no file, and how
  // many of those come early depends on the listing order.
  EXPECT_GT(files.ScanFileList.size(), 5u);
  EXPECT_LT(files.ScanFileList.size(), 30u);
  // The full list has 209 paths against fewer than 30 collected, so the comparison below, which
  // takes no end for the second list, stays within it.
  std::vector<std::string> expected;
  ExpectedFiles(dir.path() + "/", expected);
  // What was found is a prefix of the full walk.
  EXPECT_TRUE(std::equal(files.ScanFileList.begin(), files.ScanFileList.end(), expected.begin()));

  // While the flag stays set, a walk handles at most the first entry of its folder.
  ui.eventPasses = 0;
  EXPECT_TRUE(qv::CollectFiles(dir.path(), false, listener, files));
  EXPECT_EQ(ui.eventPasses, 0);
  EXPECT_LE(files.ScanFileList.size(), 1u);
}

TEST_F(WalkTest, PseudoFileSystemsAreNeverEntered) {
  // The second path starts inside such a file system and ends in a slash, so more than the bare
  // mount point is tried. Refusing to enter is reported as false, not as a stop.
  for (const char* p : {"/proc", "/proc/self/", "/sys"}) {
    files.ScanFileList = {"old"};
    EXPECT_FALSE(qv::CollectFiles(p, false, listener, files)) << p;
    EXPECT_TRUE(files.ScanFileList.empty()) << p;
  }
  qv::PathList folders{"old"};
  EXPECT_FALSE(qv::CollectFolders("/proc", false, listener, folders));
  EXPECT_TRUE(folders.empty());
}

TEST_F(WalkTest, CollectFoldersListsEachFolderBeforeItsSubfolders) {
  MakeTree();
  fs::create_directory_symlink(dir / "a", dir / "a/b/link-to-a");
  qv::PathList folders;
  EXPECT_FALSE(qv::CollectFolders(dir.path(), false, listener, folders));
  std::set<std::string> got(folders.begin(), folders.end());
  EXPECT_EQ(got, (std::set<std::string>{dir / "a/", dir / "a/b/", dir / "a/b/c/", dir / "empty/",
                                        dir / "empty/x/", dir / "empty/x/y/"}));
  // The set would hide a folder listed twice; equal sizes rule that out.
  EXPECT_EQ(folders.size(), got.size());
  const std::vector<std::string> listed = folders.Paths();
  auto pos = [&](const std::string& f) { return std::find(listed.begin(), listed.end(), f) - listed.begin(); };
  // The places are taken relative to the parent because a and empty may be listed in either order.
  // Each has a single chain below it, so if a is at 0, a/b is at 1 and a/b/c at 2.
  EXPECT_EQ(pos(dir / "a/b/"), pos(dir / "a/") + 1);
  EXPECT_EQ(pos(dir / "a/b/c/"), pos(dir / "a/") + 2);
  EXPECT_EQ(pos(dir / "empty/x/y/"), pos(dir / "empty/") + 2);
  EXPECT_EQ(ui.eventPasses, 6);  // once per folder found

  // Appending keeps the earlier list.
  EXPECT_FALSE(qv::CollectFolders(dir / "a/", true, listener, folders));
  // The six folders from before plus a/b and a/b/c; the starting folder itself is not listed.
  EXPECT_EQ(folders.size(), 8u);
}

TEST_F(WalkTest, CollectFoldersStops) {
  for (int i = 0; i < 30; ++i) fs::create_directories(dir / ("d" + std::to_string(i) + "/x"));
  ui.onEvents = [](qv::RecordingRunUi& self) {
    if (self.eventPasses == 5) self.RequestStop();
  };
  qv::PathList folders;
  EXPECT_TRUE(qv::CollectFolders(dir.path(), false, listener, folders));
  // A folder is entered in the list before its event pass, so the fifth one, whose pass asks for
  // the stop, is still kept.
  EXPECT_EQ(folders.size(), 5u);
}

TEST_F(WalkTest, DriveWalksCountDrivesAndStayOnTheirFileSystem) {
  // A start value no count can have: if the collector left it alone, the comparison below would
  // fail.
  int found = -1;
  // RAM disks exist in nearly every environment (/dev/shm, /run); skip when not.
  const std::vector<qv::platform::Drive> drives = qv::platform::ListDrivesPresent();
  if (qv::platform::DrivesOfKind(drives, qv::platform::kDriveRamDisk).empty()) GTEST_SKIP() << "no RAM disk mounted";
  ui.onEvents = [](qv::RecordingRunUi&) {};
  EXPECT_FALSE(qv::CollectFilesOfDrives(qv::platform::kDriveRamDisk, listener, files, found));
  EXPECT_EQ(static_cast<size_t>(found), qv::platform::DrivesOfKind(drives, qv::platform::kDriveRamDisk).size());
  std::set<std::string> unique(files.ScanFileList.begin(), files.ScanFileList.end());
  EXPECT_EQ(unique.size(), files.ScanFileList.size()) << "a file was visited twice";
  for (const std::string& f : files.ScanFileList) {
    struct stat st;
    // lstat reports on a collected link itself. Its target may lie on another file system, while
    // the walk is judged by where the link stands.
    if (::lstat(f.c_str(), &st) != 0) continue;  // vanished meanwhile
    bool onRamDisk = false;
    for (const qv::platform::Drive& d : drives)
      if (d.device == st.st_dev && d.kind == qv::platform::kDriveRamDisk) onRamDisk = true;
    EXPECT_TRUE(onRamDisk) << f;
  }
}

// "*" and "+" name drives; anything else, however close, is a path.
TEST_F(WalkTest, DriveLocalitiesAreCollectedByEitherCollector) {
  for (const char* path : {"", "/", "**", "*/", "+/", "./*", " +"}) EXPECT_FALSE(qv::IsDriveLocality(path)) << path;
  EXPECT_STREQ(qv::NoDriveFoundKey("*"), "DlgNoLocalDriveFound");
  EXPECT_STREQ(qv::NoDriveFoundKey("+"), "DlgNoRemoteDriveFound");

  // The root is a fixed drive: a stop requested before the walk ends it at once.
  const bool remoteDrives =
      !qv::platform::DrivesOfKind(qv::platform::ListDrivesPresent(), qv::platform::kDriveRemote).empty();
  qv::PathList folders;
  for (const char* locality : {"*", "+"}) {
    EXPECT_TRUE(qv::IsDriveLocality(locality));
    // For "+" without a remote drive the answer is kNoDrive even though a stop is requested, so
    // the lack of drives takes precedence.
    const bool none = std::string_view(locality) == "+" && !remoteDrives;
    const auto expected = none ? qv::DriveLocalityWalk::kNoDrive : qv::DriveLocalityWalk::kStopped;
    // One setting serves both calls below, so the first must leave the flag set for the second to
    // report a stop too.
    run.StopRequested = true;
    EXPECT_EQ(qv::CollectFilesOfDriveLocality(locality, listener, files), expected) << locality;
    EXPECT_EQ(qv::CollectFoldersOfDriveLocality(locality, listener, folders), expected) << locality;
  }
}

}  // namespace

namespace {

// A list of paths costs its text and a few bytes per path: a million paths of
// a whole-system scan must not cost hundreds of megabytes.
TEST(PathListTest, HoldsPathsCompactlyAndReadsThemBack) {
  qv::PathList list;
  size_t text = 0;
  for (int i = 0; i < 200000; ++i) {
    // The remainder spreads the files over 997 folders in turn, so neighbouring paths never share
    // one. Entries 0 and 997 both fall in department0, entry 1 in department1.
    const std::string path = "/srv/share/department" + std::to_string(i % 997) + "/projects/file" +
                             std::to_string(i) + ".exe";
    text += path.size();
    list.push_back(path);
  }
  ASSERT_EQ(list.size(), 200000u);
  EXPECT_EQ(list[12345], "/srv/share/department" + std::to_string(12345 % 997) + "/projects/file12345.exe");
  EXPECT_EQ(list.NameOf(7), "file7.exe");
  EXPECT_TRUE(list.SameFolder(0, 997));
  EXPECT_FALSE(list.SameFolder(0, 1));
  const double perPath = static_cast<double>(list.HeapBytes() - text) / static_cast<double>(list.size());
  EXPECT_LT(perPath, 40.0);
  list.clear();
  EXPECT_LT(list.HeapBytes(), 64u);  // the memory is given back
}

TEST(PathListTest, AWalkedTreeStoresEachFolderOnce) {
  TempDir dir;
  size_t text = 0;
  for (int f = 0; f < 20; ++f) {
    const std::string folder = "some/rather/long/folder/name" + std::to_string(f);
    fs::create_directories(dir / folder);
    for (int i = 0; i < 100; ++i) {
      const std::string name = folder + "/file" + std::to_string(i) + ".exe";
      WriteFile(dir / name, "");
      // Counts just "/fileN.exe" without its folder: 1090 bytes for 100 files, 21800 for all 20
      // folders. The limit below is therefore 101800 bytes.
      text += name.size() - folder.size();
    }
  }
  qv::RecordingRunUi ui;
  std::vector<std::string> logLines;
  qv::RunState run{ui, logLines};
  qv::RunWalkListener listener{run};
  qv::ScanFiles files;
  qv::PathList& list = files.ScanFileList;
  ASSERT_FALSE(qv::CollectFiles(dir.path(), false, listener, files));
  ASSERT_EQ(list.size(), 2000u);
  // Names plus the folder table: far less than the full path of every file.
  EXPECT_LT(list.HeapBytes(), text + 2000 * 40);
  for (size_t i = 0; i < list.size(); ++i) {
    // Samples entries 0, 500, 1000 and 1500. With 100 files to a folder they lie in four different
    // folders.
    if (i % 500 != 0) continue;
    qv::platform::Result<qv::platform::Descriptor> folder = list.OpenFolderOf(i);
    ASSERT_TRUE(folder) << list[i];
    // The name is looked up from the opened folder, not by its full path, and copied into a string
    // so that the call gets a zero-terminated name.
    EXPECT_EQ(::faccessat(folder->Get(), std::string(list.NameOf(i)).c_str(), F_OK, 0), 0) << list[i];
  }
  list.clear();
}

}  // namespace
