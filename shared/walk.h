// Turning a locality into a flat list of files (or folders).
//
// Walk rules: entries are taken in the order the file system returns them,
// depth first, a subfolder's entries entering the list where the subfolder
// was met; only regular files (and symbolic links to regular files) are
// collected; symbolic links are never followed into folders; FIFOs, sockets
// and devices are never collected; pseudo file systems (/proc, /sys, ...) are
// never entered. Paths are built as folder + "/" + name.
//
// Every folder below the walk's start is opened beneath the start's open
// descriptor without following any link, so a folder swapped for a link by
// another user is never entered; the walk holds at most two descriptors at
// any depth (and, while it lists ahead, each of its few threads those of one
// opening). A folder that cannot be opened or listed is told to the
// caller's listener, which also decides when the walk stops. Depth has no
// limit: a path longer than the system's path limit is never used whole,
// since every folder is reached through the start's descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dirfd.h"
#include "platform/drives.h"
#include "shared/disk_waits.h"

namespace qv {

// A compact ordered list of paths: the walks' folders are kept once in a
// table (each beneath an open start folder), file names in one byte arena.
// Entries read as full path texts; each entry's folder can be opened again
// beneath its start without following links (or, for an entry added whole,
// as named) to work on the entry through that folder.
class PathList {
 public:
  PathList() = default;
  PathList(const PathList&) = delete;
  PathList& operator=(const PathList&) = delete;
  PathList(std::initializer_list<std::string_view> paths);
  PathList& operator=(std::initializer_list<std::string_view> paths);

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear();

  // The full path text of entry `i`.
  std::string operator[](size_t i) const;
  // The same into `path`, reusing its storage.
  void PathOf(size_t i, std::string& path) const;
  std::vector<std::string> Paths() const;
  bool operator==(const std::vector<std::string>& paths) const { return Paths() == paths; }

  // Adds a path as named: its folder part is opened as named when needed.
  void push_back(std::string_view path);

  // The last part of entry `i` (empty for a folder entry of CollectFolders).
  std::string_view NameOf(size_t i) const;
  // Whether entries `a` and `b` lie in the same folder (of one walk, or, for
  // paths added whole, with equal folder texts), so a caller can keep the
  // folder open for the next entry.
  bool SameFolder(size_t a, size_t b) const;
  // Opens the folder that holds entry `i` (or, for a folder entry, that
  // folder itself).
  platform::Result<platform::Descriptor> OpenFolderOf(size_t i) const;

  // Used by the walks.
  uint32_t AddRoot(platform::Descriptor root, std::string pathWithSlash);
  uint32_t AddFolder(uint32_t root, std::string_view relativeWithSlash);
  void AddEntry(uint32_t folder, std::string_view name);
  // Adds, as a folder entry, the start folder of a walk that began at
  // `pathWithSlash`: it is then opened through the descriptor the walk held,
  // not by its name again. False when no walk of this list began there.
  bool AddWalkStart(std::string_view pathWithSlash);
  int RootDescriptor(uint32_t root) const { return roots_[root].fd.Get(); }
  // For an entry a walk added: the open start folder of the walk (held by
  // the list), the path the walk began at, and the way from there to the
  // entry's folder ("" or "a/b/"). False for a path added whole.
  bool WalkPlaceOf(size_t i, int& start, std::string_view& startPath, std::string_view& folder) const;
  const std::string& RootPath(uint32_t root) const { return roots_[root].path; }

  // Bytes held, for the benchmark.
  size_t HeapBytes() const;

  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string;
    const_iterator(const PathList* list, size_t i) : list_(list), i_(i) {}
    std::string operator*() const { return (*list_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator!=(const const_iterator& o) const { return i_ != o.i_; }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }

   private:
    const PathList* list_;
    size_t i_;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, entries_.size()}; }

 private:
  static constexpr uint32_t kNamed = 0xffffffffu;
  struct Root {
    platform::Descriptor fd;
    std::string path;  // ends in "/"
  };
  struct Folder {
    uint64_t offset;  // relative path in arena_, ending in "/" (empty: the root)
    uint32_t length;
    uint32_t root;
  };
  struct Entry {
    uint64_t offset;  // the name (or, for kNamed, the whole path) in arena_
    uint32_t length;
    uint32_t folder;  // index into folders_, or kNamed
  };
  std::string_view Text(uint64_t offset, uint32_t length) const {
    return std::string_view(arena_.data() + offset, length);
  }
  uint64_t Store(std::string_view text);

  std::vector<Root> roots_;
  std::vector<Folder> folders_;
  std::vector<Entry> entries_;
  std::string arena_;
};

// The files one scan's walks collect. Owned by the scan, so that no list
// outlives it.
struct ScanFiles {
  // Files collected so far, in the order found. Started anew by a
  // non-appending CollectFiles.
  PathList ScanFileList;
  // True once the scan has begun filling ScanFileList (so the next
  // CollectFiles appends); false after a stopped walk.
  bool FileListStarted = false;
};

enum class WalkScope {
  // A path the user named: other file systems mounted below are entered
  // (pseudo ones never).
  kAcrossFileSystems,
  // A drive root: the walk stays on the file system of the root and skips
  // every mount point below it, so each drive is walked on its own.
  kOneFileSystem,
};

// What a walk asks its caller and tells it. The walk runs on the caller's
// thread and calls these only there, in walk order.
class WalkListener {
 public:
  virtual ~WalkListener() = default;
  // Whether the walk goes on: asked by the file walk before each entry of a
  // folder after its first, by the folder walk before every entry, and once
  // more as a walk ends. Asking must change nothing.
  virtual bool GoOn() = 0;
  // An entry was passed: the caller's moment to handle pending window
  // events (the file walk: after each GoOn that went on; the folder walk:
  // as each folder is found).
  virtual void EntryPassed() = 0;
  // `folder` (ending in "/") exists but could not be opened or listed
  // (`error`, an errno value); nothing below it is walked, except what a
  // listing that failed part way had already read.
  virtual void FolderNotRead(const std::string& folder, int error) = 0;
};

// Whether a walk lists the folders it will enter next ahead of it, on a few
// threads of its own (beneath its start folder, as the walk opens them), so
// that on a cold disk listings are in flight together: kWhenSlow once the
// walk's own listings are found to wait for the disk (a warm walk stays on
// one thread). The list the walk makes and what it tells its listener are
// the same either way.
using ListAhead = AheadMode;

// Adds the files of `path` to files.ScanFileList (a new list unless `append`).
// A path naming a regular file adds exactly that path, spelled as passed.
// Anything else is listed as a folder, with or without a trailing "/".
// Returns true when the walk was ended by the listener (FileListStarted
// then becomes false), false otherwise (FileListStarted becomes true).
bool CollectFiles(const std::string& path, bool append, WalkListener& listener, ScanFiles& files,
                  WalkScope scope = WalkScope::kAcrossFileSystems, ListAhead ahead = ListAhead::kWhenSlow);

// Collects the folders below `start` into `folders` (cleared first unless
// `append`), each ending in "/", every folder directly followed by its own
// subfolders; `start` itself is not added. Returns true when the walk was
// ended by the listener.
bool CollectFolders(const std::string& start, bool append, WalkListener& listener, PathList& folders,
                    WalkScope scope = WalkScope::kAcrossFileSystems, ListAhead ahead = ListAhead::kWhenSlow);

// Walks the root of every present, uncovered drive of `kind`, in table order,
// each on its own file system, with CollectFiles: the first walk appends only
// when FileListStarted is set, later ones append. `drivesFound` receives the
// number of drives of that kind. Reads the table with ListDrivesPresent first.
// Returns true as soon as one walk reports a stop.
bool CollectFilesOfDrives(platform::DriveKind kind, WalkListener& listener, ScanFiles& files, int& drivesFound);

// The same for folders: the first drive starts a new `folders` list, later
// ones append. Drive roots themselves are not added.
bool CollectFoldersOfDrives(platform::DriveKind kind, WalkListener& listener, PathList& folders,
                            int& drivesFound);

// True for the localities that name drives rather than a path: "*" (every
// fixed drive) and "+" (every remote drive).
bool IsDriveLocality(std::string_view locality);

// How the walk of a "*" or "+" locality ended.
enum class DriveLocalityWalk {
  kCollected,
  kStopped,   // the listener ended a walk
  kNoDrive,   // no drive of that kind is present
};

// Walks the drives a "*" or "+" locality names: their files with
// CollectFilesOfDrives, or their folders into `folders` with
// CollectFoldersOfDrives.
DriveLocalityWalk CollectFilesOfDriveLocality(std::string_view locality, WalkListener& listener,
                                              ScanFiles& files);
DriveLocalityWalk CollectFoldersOfDriveLocality(std::string_view locality, WalkListener& listener,
                                                PathList& folders);

// The language key of the warning shown when a "*" or "+" locality finds no
// drive.
const char* NoDriveFoundKey(std::string_view locality);

// Whether `path` lies on a pseudo file system (proc, sysfs, ...), which no
// walk enters: a locality there would check nothing. False for a path that
// names nothing.
bool OnPseudoFileSystem(const std::string& path);

}  // namespace qv
