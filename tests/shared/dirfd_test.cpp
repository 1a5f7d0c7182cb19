// Working through an open folder: what may be opened beneath a root, and
// which entries a delete, rename or replacement may change.
#include "platform/dirfd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/files.h"
#include "platform/replacement_file.h"
#include "shared/actions.h"
#include "temp_dir.h"
#include "tests/support/watched_device.h"

namespace fs = std::filesystem;
using qv::test::ReadFile;
using qv::test::TempDir;
using qv::test::WriteFile;
namespace platform = qv::platform;

namespace {

platform::FileIdentity IdentityOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

platform::Descriptor Open(const std::string& folder) {
  platform::Result<platform::Descriptor> fd = platform::OpenFolder(folder);
  EXPECT_TRUE(fd.ok()) << fd.failure().Text();
  return std::move(fd).ValueOr({});
}

bool IsOpenNumber(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// Each way an owned descriptor is let go closes it exactly once, and only
// the ways that give it up leave it open.
TEST(Descriptor, ClosesWhatItOwnsOnceAndNothingElse) {
  struct Case {
    const char* what;
    std::function<void(platform::Descriptor&)> letGo;
    bool stillOpen;
  };
  platform::Descriptor kept;
  const Case cases[] = {
      {"destroyed", [](platform::Descriptor& d) { platform::Descriptor gone = std::move(d); }, false},
      {"reset", [](platform::Descriptor& d) { d.Reset(); }, false},
      {"closed", [](platform::Descriptor& d) { EXPECT_TRUE(d.Close()); }, false},
      {"assigned over", [](platform::Descriptor& d) { d = platform::Descriptor(::dup(0)); }, false},
      {"assigned to itself", [](platform::Descriptor& d) { d = std::move(*&d); }, true},
      {"moved away and kept", [&kept](platform::Descriptor& d) { kept = std::move(d); }, true},
      {"released", [](platform::Descriptor& d) { (void)d.Release(); }, true},
  };
  for (const Case& c : cases) {
    const int number = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(number, 0);
    platform::Descriptor d(number);
    c.letGo(d);
    EXPECT_EQ(IsOpenNumber(number), c.stillOpen) << c.what;
    if (kept.Get() == number) (void)kept.Release();
    if (c.stillOpen) ::close(number);
    d.Reset();  // whatever `d` holds now is its own (the "assigned over" dup)
  }
  // Nothing owned: closing it is no error and touches no descriptor.
  platform::Descriptor none(-5);
  EXPECT_FALSE(none.IsOpen());
  EXPECT_TRUE(none.Close());
  // A close the system refuses is told, with its reason.
  const int number = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(number, 0);
  platform::Descriptor gone(number);
  ::close(number);
  const platform::Status closed = gone.Close();
  EXPECT_EQ(closed.code(), EBADF);
  EXPECT_FALSE(gone.IsOpen());
}

TEST(OpenFolderBeneath, NeverThroughALinkNorOutOfTheRoot) {
  TempDir dir;
  fs::create_directories(dir / "root/a/b");
  fs::create_directories(dir / "outside");
  fs::create_directory_symlink(dir / "outside", dir / "root/a/link");
  fs::create_directory_symlink("b", dir / "root/a/relative-link");
  platform::Descriptor root = Open(dir / "root");
  const std::pair<const char*, bool> cases[] = {
      {"", true},          {"a", true},          {"a/b/", true},        {"a/link", false},
      {"a/link/", false},  {"a/relative-link", false}, {"../outside", false}, {"a/../../outside", false},
      {"missing/", false}, {"/etc", false},
  };
  for (auto open : {platform::OpenFolderBeneath, platform::OpenFolderBeneathStepwise}) {
    for (const auto& [relative, opens] : cases) {
      platform::Result<platform::Descriptor> fd = open(root.Get(), relative);
      EXPECT_EQ(fd.ok(), opens) << relative;
      if (!opens) {
        EXPECT_NE(fd.code(), 0) << relative;
        EXPECT_EQ(fd.failure().what, relative);
      }
    }
  }
}

// The checker opens the files a folder's records name. A name made a link
// to a device since the folder was read is refused without the device being
// opened; a link to a file is followed.
// A way longer than the system's path limit is opened in pieces; a link or a
// climb out in a later piece is refused as in the first.
TEST(OpenFolderBeneath, AWayBeyondThePathLimitStillNeverLeavesTheRoot) {
  TempDir dir;
  fs::create_directories(dir / "root");
  fs::create_directories(dir / "outside");
  platform::Descriptor root = Open(dir / "root");
  const std::string part(240, 'd');
  // Twenty levels, each held open so that the tree can be taken down again
  // (its paths are too long for removal by name).
  std::vector<platform::Descriptor> levels;
  int at = root.Get();
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(::mkdirat(at, part.c_str(), 0755), 0);
    levels.emplace_back(::openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(levels.back().IsOpen());
    at = levels.back().Get();
  }
  ASSERT_EQ(::symlinkat((dir / "outside").c_str(), levels[17].Get(), "link"), 0);
  ASSERT_EQ(::mkdirat(levels[17].Get(), "real", 0755), 0);
  std::string down18, down20;
  for (int i = 0; i < 20; ++i) (i < 18 ? down18 : down20) += part + "/";
  down20 = down18 + down20;
  std::string climb = down20;
  for (int i = 0; i < 21; ++i) climb += "../";
  ASSERT_GT(down18.size(), 4096u);

  struct stat bottom;
  ASSERT_EQ(::fstat(levels[19].Get(), &bottom), 0);
  const std::pair<std::string, bool> cases[] = {
      {down20, true},           {down18 + "real", true},          {down18 + "link", false},
      {down18 + "link/", false}, {climb + "outside", false},      {down18 + "missing", false},
      {down18 + std::string(300, 'n'), false},
  };
  for (auto open : {platform::OpenFolderBeneath, platform::OpenFolderBeneathStepwise}) {
    for (const auto& [relative, opens] : cases) {
      platform::Result<platform::Descriptor> fd = open(root.Get(), relative);
      EXPECT_EQ(fd.ok(), opens) << relative.size() << " bytes: ..." << relative.substr(relative.size() - 20);
      if (!opens) {
        EXPECT_NE(fd.code(), 0);
      }
      struct stat st;
      if (relative == down20 && fd.ok()) {
        ASSERT_EQ(::fstat(fd->Get(), &st), 0);
        EXPECT_EQ(st.st_ino, bottom.st_ino);
      }
    }
  }

  ::unlinkat(levels[17].Get(), "link", 0);
  ::unlinkat(levels[17].Get(), "real", AT_REMOVEDIR);
  for (int i = 19; i > 0; --i) ASSERT_EQ(::unlinkat(levels[i - 1].Get(), part.c_str(), AT_REMOVEDIR), 0);
  ASSERT_EQ(::unlinkat(root.Get(), part.c_str(), AT_REMOVEDIR), 0);
}

// A path from a list is reached from "/" one folder at a time: a link of
// root or of the running user is followed (its target reached the same way,
// ".." taken physically), a link of anyone else is refused and named, on the
// way or as the last part. Run by root, the running user is root; the
// programs' own tests show a link of an unprivileged running user followed.
TEST(ReachEntry, FollowsOnlyLinksOfRootOrTheRunningUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give links to another user";
  TempDir dir;
  const std::string base = dir.path();
  fs::create_directories(base + "/tree/sub");
  fs::create_directories(base + "/rootdir");
  WriteFile(base + "/rootdir/x.com", "x");
  // A link made and then given to `owner`.
  auto link = [&](const std::string& target, const std::string& at, uid_t owner) {
    ASSERT_EQ(::symlink(target.c_str(), (base + "/" + at).c_str()), 0) << at;
    ASSERT_EQ(::lchown((base + "/" + at).c_str(), owner, owner), 0) << at;
  };
  link(base + "/rootdir", "tree/own", 0);
  link("../rootdir", "tree/relative", 0);
  link(base + "/rootdir", "tree/theirs", 65534);
  link(base + "/rootdir/x.com", "tree/theirs.com", 65534);
  link("../rootdir/x.com", "tree/own.com", 0);
  link("own", "tree/chain", 0);
  link("theirs", "tree/via-theirs", 0);
  link("loop", "tree/loop", 0);

  struct Case {
    std::string path;
    std::string folder;  // where it leads ("" when refused or failing)
    std::string name;
    int error;           // of a failure
    std::string refusedAt;  // the link a refusal names
  };
  const std::string tree = base + "/tree/";
  const Case cases[] = {
      {tree + "sub/x.com", base + "/tree/sub", "x.com", 0, ""},
      {tree + "own/x.com", base + "/rootdir", "x.com", 0, ""},
      {tree + "relative/x.com", base + "/rootdir", "x.com", 0, ""},
      {tree + "chain/x.com", base + "/rootdir", "x.com", 0, ""},
      {tree + "own.com", base + "/rootdir", "x.com", 0, ""},
      {tree + "own/../tree/sub/y.com", base + "/tree/sub", "y.com", 0, ""},
      {tree + "sub/nothing.com", base + "/tree/sub", "nothing.com", 0, ""},
      {tree + "sub/..", base + "/tree", ".", 0, ""},
      {"/", "/", ".", 0, ""},
      {tree + "theirs/x.com", "", "", EACCES, tree + "theirs"},
      {tree + "theirs.com", "", "", EACCES, tree + "theirs.com"},
      {tree + "via-theirs/x.com", "", "", EACCES, "theirs"},
      {tree + "own/../tree/theirs/x.com", "", "", EACCES, "/rootdir/../tree/theirs"},
      {tree + "loop/x.com", "", "", ELOOP, ""},
      {tree + "missing/x.com", "", "", ENOENT, ""},
      {tree + "sub/x.com/y", "", "", ENOTDIR, ""},
  };
  WriteFile(base + "/tree/sub/x.com", "x");
  for (const Case& c : cases) {
    platform::Result<platform::ReachedEntry> reached = platform::ReachEntry(c.path);
    if (c.folder.empty()) {
      ASSERT_FALSE(reached.ok()) << c.path;
      EXPECT_EQ(reached.code(), c.error) << c.path;
      EXPECT_EQ(reached.failure().what, c.path);
      // Only a refused link carries a reason of its own, naming the link.
      EXPECT_EQ(reached.failure().reason.empty(), c.refusedAt.empty()) << c.path;
      if (!c.refusedAt.empty()) {
        EXPECT_NE(reached.failure().reason.find(c.refusedAt), std::string::npos) << reached.failure().Text();
      }
      continue;
    }
    ASSERT_TRUE(reached.ok()) << c.path << ": " << reached.failure().Text();
    platform::FileIdentity folder;
    ASSERT_TRUE(platform::IdentityOfOpen(reached->folder.Get(), folder));
    EXPECT_EQ(folder, IdentityOf(c.folder)) << c.path;
    EXPECT_EQ(reached->name, c.name) << c.path;
  }

  // A folder is reached the same way.
  platform::Result<platform::Descriptor> own = platform::ReachFolder(tree + "own/");
  ASSERT_TRUE(own.ok()) << own.failure().Text();
  platform::FileIdentity ownId;
  ASSERT_TRUE(platform::IdentityOfOpen(own->Get(), ownId));
  EXPECT_EQ(ownId, IdentityOf(base + "/rootdir"));
  platform::Result<platform::Descriptor> theirs = platform::ReachFolder(tree + "theirs");
  EXPECT_EQ(theirs.code(), EACCES);
  EXPECT_FALSE(theirs.failure().reason.empty());
  EXPECT_EQ(platform::ReachFolder(tree + "sub/x.com").code(), ENOTDIR);
}

TEST(OpenFileIn, ALinkToADeviceIsRefusedWithoutOpeningIt) {
  TempDir dir;
  qv::test::WatchedDevice device(dir / "zero-device");
  if (!device.Made()) GTEST_SKIP() << "no device node can be made here";
  WriteFile(dir / "file", "four");
  fs::create_symlink(dir / "zero-device", dir / "to-device.exe");
  fs::create_symlink(dir / "file", dir / "to-file.exe");
  platform::Descriptor folder = Open(dir.path());
  struct Case {
    const char* name;
    int error;
    int64_t size;
  };
  const Case cases[] = {{"to-device.exe", EINVAL, -1}, {"to-file.exe", 0, 4}, {"zero-device", EINVAL, -1}};
  for (const Case& c : cases) {
    platform::Result<platform::OpenedFile> file = platform::OpenFileIn(folder.Get(), c.name);
    EXPECT_EQ(file.code(), c.error) << c.name;
    EXPECT_EQ(file.ok(), c.error == 0) << c.name;
    EXPECT_EQ(file.ok() ? file->size : -1, c.size) << c.name;
    // A device entry itself is opened to be looked at (only root makes one).
    if (std::string(c.name) != "zero-device") {
      EXPECT_FALSE(device.Opened()) << c.name << ": the device was opened";
    }
  }
}

TEST(EntryActions, ChangeOnlyTheVeryFileThatWasTested) {
  TempDir dir;
  // How the entry "x.exe" changes between the test and the action, and
  // whether a delete (and a rename) may then go ahead.
  struct Case {
    const char* what;
    void (*change)(const TempDir&);
    bool acts;
  };
  const Case cases[] = {
      {"unchanged", [](const TempDir&) {}, true},
      {"replaced by another file",
       [](const TempDir& d) {
         // Written first, so it cannot take the tested file's inode number.
         WriteFile(d / "new", "other");
         fs::rename(d / "new", d / "x.exe");
       },
       false},
      {"replaced by a link to the tested file",
       [](const TempDir& d) {
         fs::rename(d / "x.exe", d / "kept.exe");
         fs::create_symlink(d / "kept.exe", d / "x.exe");
       },
       false},
      {"made read-only", [](const TempDir& d) { ::chmod((d / "x.exe").c_str(), 0444); }, false},
      {"gone", [](const TempDir& d) { fs::remove(d / "x.exe"); }, false},
  };
  for (const Case& c : cases) {
    for (bool rename : {false, true}) {
      for (const auto& e : fs::directory_iterator(dir.path())) fs::remove(e.path());
      WriteFile(dir / "x.exe", "tested");
      const platform::FileIdentity tested = IdentityOf(dir / "x.exe");
      c.change(dir);
      const bool existed = fs::exists(fs::symlink_status(dir / "x.exe"));
      platform::Descriptor folder = Open(dir.path());
      const bool done = rename ? qv::RenameObjectFileIn(folder.Get(), "x.exe", tested)
                               : qv::DeleteObjectFileIn(folder.Get(), "x.exe", tested);
      EXPECT_EQ(done, c.acts) << c.what << (rename ? " (rename)" : " (delete)");
      if (!c.acts) {
        EXPECT_EQ(fs::exists(fs::symlink_status(dir / "x.exe")), existed) << c.what;
        EXPECT_FALSE(fs::exists(dir / "x.ex_")) << c.what;
      } else {
        EXPECT_EQ(fs::exists(dir / "x.ex_"), rename) << c.what;
      }
    }
  }
}

TEST(EntryActions, RenameNeverReplacesAndDeleteNeverTakesAFolder) {
  TempDir dir;
  WriteFile(dir / "a.exe", "infected");
  WriteFile(dir / "a.ex_", "innocent");
  WriteFile(dir / "other.exe", "another file");
  WriteFile(dir / "kept.exe", "read-only");
  ::chmod((dir / "kept.exe").c_str(), 0444);
  fs::create_directory(dir / "f");
  platform::Descriptor folder = Open(dir.path());
  const platform::FileIdentity tested = IdentityOf(dir / "a.exe");
  // Each refusal names the entry with the reason; nothing is changed.
  struct Case {
    const char* what;
    platform::Status done;
    int error;
    const char* named;
  };
  const Case cases[] = {
      {"rename over a file", platform::RenameEntry(folder.Get(), "a.exe", "a.ex_", &tested), EEXIST, "a.exe"},
      {"delete a folder", platform::DeleteEntry(folder.Get(), "f", nullptr), EISDIR, "f"},
      {"delete the parent", platform::DeleteEntry(folder.Get(), "..", nullptr), EINVAL, ".."},
      {"rename out of the folder", platform::RenameEntry(folder.Get(), "a.exe", "../a.exe", nullptr), EINVAL,
       "../a.exe"},
      {"delete another file", platform::DeleteEntry(folder.Get(), "other.exe", &tested), ESTALE, "other.exe"},
      {"delete a read-only file", platform::DeleteEntry(folder.Get(), "kept.exe", nullptr), EPERM, "kept.exe"},
      {"rename a missing file", platform::RenameEntry(folder.Get(), "gone.exe", "gone.ex_", nullptr), ENOENT,
       "gone.exe"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.done.ok()) << c.what;
    EXPECT_EQ(c.done.code(), c.error) << c.what << ": " << c.done.failure().Text();
    EXPECT_EQ(c.done.failure().what, c.named) << c.what;
  }
  EXPECT_EQ(ReadFile(dir / "a.exe"), "infected");
  EXPECT_EQ(ReadFile(dir / "a.ex_"), "innocent");
  EXPECT_EQ(ReadFile(dir / "other.exe"), "another file");
  EXPECT_EQ(ReadFile(dir / "kept.exe"), "read-only");
  EXPECT_TRUE(fs::is_directory(dir / "f"));
  EXPECT_TRUE(platform::DeleteEntry(folder.Get(), "a.exe", &tested).ok());
  EXPECT_FALSE(fs::exists(dir / "a.exe"));
}

TEST(ReplacementFile, ReplacesWholeKeepsTheModeAndRefusesReadOnlyTargets) {
  TempDir dir;
  WriteFile(dir / "t", "old");
  ::chmod((dir / "t").c_str(), 0640);
  platform::Descriptor folder = Open(dir.path());
  {
    platform::ReplacementFile f;
    ASSERT_TRUE(f.Open(folder.Get(), "t"));
    ASSERT_TRUE(f.Write("new", 3));
    EXPECT_EQ(ReadFile(dir / "t"), "old");  // not before the commit
    ASSERT_TRUE(f.Commit());
  }
  EXPECT_EQ(ReadFile(dir / "t"), "new");
  EXPECT_EQ(fs::status(dir / "t").permissions(), fs::perms(0640));

  // A link at the target is replaced itself; what it pointed at is untouched.
  WriteFile(dir / "elsewhere", "keep");
  fs::create_symlink(dir / "elsewhere", dir / "link");
  {
    platform::ReplacementFile f;
    ASSERT_TRUE(f.Open(folder.Get(), "link"));
    ASSERT_TRUE(f.Write("x", 1));
    ASSERT_TRUE(f.Commit());
  }
  EXPECT_EQ(ReadFile(dir / "elsewhere"), "keep");
  EXPECT_FALSE(fs::is_symlink(dir / "link"));

  ::chmod((dir / "t").c_str(), 0444);
  fs::create_directory(dir / "folder");
  const struct {
    const char* target;
    int code;
    const char* text;
  } refused[] = {{"t", EACCES, "the existing file is read-only"},
                 {"folder", EISDIR, "a folder of that name is in the way"}};
  for (const auto& c : refused) {
    platform::ReplacementFile f;
    platform::Status opened = f.Open(folder.Get(), c.target);
    EXPECT_FALSE(opened) << c.target;
    EXPECT_EQ(opened.code(), c.code) << c.target;
    EXPECT_EQ(opened.failure().Text(), c.text);
  }
  EXPECT_EQ(ReadFile(dir / "t"), "new");

  // The temporary name fits even when the target's name takes the whole
  // limit of the file system.
  const std::string longest(255, 'n');
  {
    platform::ReplacementFile f;
    platform::Status opened = f.Open(folder.Get(), longest);
    ASSERT_TRUE(opened) << opened.failure().Text();
    ASSERT_TRUE(f.Write("long", 4));
    platform::Status committed = f.Commit();
    ASSERT_TRUE(committed) << committed.failure().Text();
  }
  EXPECT_EQ(ReadFile(dir / longest), "long");
  // Nothing temporary is left behind.
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos) << e.path();
}

// Opening for reading, by path and within a folder, and listing: what is
// refused fails with the reason and the name it was asked for.
TEST(OpenForReading, RefusalsCarryTheReasonAndTheName) {
  TempDir dir;
  WriteFile(dir / "file", "data");
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  fs::create_symlink(dir / "folder", dir / "to-folder");
  fs::create_symlink(dir / "fifo", dir / "to-fifo");
  fs::create_symlink(dir / "file", dir / "to-file");
  struct Case {
    const char* name;
    int openCode;      // OpenForReading(At); 0: opened
    int readOnlyCode;  // ReadOnlyFile::Open
  };
  const Case cases[] = {
      {"file", 0, 0},           {"to-file", 0, 0},           {"missing", ENOENT, ENOENT},
      {"folder", 0, EISDIR},    {"to-folder", EISDIR, EISDIR}, {"fifo", 0, EINVAL},
      {"to-fifo", EINVAL, EINVAL},
  };
  platform::Descriptor folder = Open(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    platform::Result<platform::Descriptor> byPath = platform::OpenForReading(path);
    platform::Result<platform::Descriptor> inFolder = platform::OpenForReadingAt(folder.Get(), c.name);
    platform::Result<platform::ReadOnlyFile> file = platform::ReadOnlyFile::Open(path);
    EXPECT_EQ(byPath.ok(), c.openCode == 0);
    EXPECT_EQ(byPath.code(), c.openCode);
    EXPECT_EQ(inFolder.code(), c.openCode);
    EXPECT_EQ(file.code(), c.readOnlyCode);
    if (c.openCode != 0) {
      EXPECT_EQ(byPath.failure().what, path);
      EXPECT_EQ(inFolder.failure().what, c.name);
    }
    if (c.readOnlyCode != 0) EXPECT_EQ(file.failure().Text(), path + ": " + std::strerror(c.readOnlyCode));
    else EXPECT_EQ(file->Size(), 4);
  }

  // Listing: every entry of a folder; a descriptor of no folder fails.
  std::vector<std::string> names;
  platform::Status listed = platform::ForEachEntry(folder.Get(), [&](const char* name, platform::EntryType) {
    names.emplace_back(name);
    return true;
  });
  EXPECT_TRUE(listed) << listed.failure().Text();
  EXPECT_EQ(names.size(), 6u);
  platform::Result<platform::Descriptor> plain = platform::OpenForReading(dir / "file");
  ASSERT_TRUE(plain);
  platform::Status notFolder = platform::ForEachEntry(plain->Get(), [](const char*, platform::EntryType) { return true; });
  EXPECT_FALSE(notFolder);
  EXPECT_EQ(notFolder.code(), ENOTDIR);
}

}  // namespace
