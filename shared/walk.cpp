#include "shared/walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "platform/dirlist.h"
#include "platform/drives.h"

namespace qv {

// ---- PathList ----

PathList::PathList(std::initializer_list<std::string_view> paths) { *this = paths; }

PathList& PathList::operator=(std::initializer_list<std::string_view> paths) {
  clear();
  for (std::string_view p : paths) push_back(p);
  return *this;
}

void PathList::clear() {
  roots_.clear();
  folders_.clear();
  entries_.clear();
  arena_.clear();
  // Give the memory back: a list of a million paths should not outlive its scan.
  roots_.shrink_to_fit();
  folders_.shrink_to_fit();
  entries_.shrink_to_fit();
  arena_.shrink_to_fit();
}

uint64_t PathList::Store(std::string_view text) {
  uint64_t offset = arena_.size();
  arena_.append(text);
  return offset;
}

void PathList::push_back(std::string_view path) {
  entries_.push_back({Store(path), static_cast<uint32_t>(path.size()), kNamed});
}

uint32_t PathList::AddRoot(platform::Descriptor root, std::string pathWithSlash) {
  roots_.push_back({std::move(root), std::move(pathWithSlash)});
  return static_cast<uint32_t>(roots_.size() - 1);
}

uint32_t PathList::AddFolder(uint32_t root, std::string_view relative) {
  folders_.push_back({Store(relative), static_cast<uint32_t>(relative.size()), root});
  return static_cast<uint32_t>(folders_.size() - 1);
}

void PathList::AddEntry(uint32_t folder, std::string_view name) {
  entries_.push_back({Store(name), static_cast<uint32_t>(name.size()), folder});
}

bool PathList::AddWalkStart(std::string_view pathWithSlash) {
  for (uint32_t root = 0; root < roots_.size(); ++root) {
    if (roots_[root].path != pathWithSlash) continue;
    AddEntry(AddFolder(root, std::string_view()), std::string_view());
    return true;
  }
  return false;
}

std::string PathList::operator[](size_t i) const {
  std::string path;
  PathOf(i, path);
  return path;
}

void PathList::PathOf(size_t i, std::string& path) const {
  const Entry& e = entries_[i];
  if (e.folder == kNamed) {
    path.assign(Text(e.offset, e.length));
    return;
  }
  const Folder& f = folders_[e.folder];
  path.assign(roots_[f.root].path).append(Text(f.offset, f.length)).append(Text(e.offset, e.length));
}

std::vector<std::string> PathList::Paths() const {
  std::vector<std::string> out;
  out.reserve(size());
  for (size_t i = 0; i < size(); ++i) out.push_back((*this)[i]);
  return out;
}

std::string_view PathList::NameOf(size_t i) const {
  const Entry& e = entries_[i];
  std::string_view text = Text(e.offset, e.length);
  return e.folder == kNamed ? platform::NamePart(text) : text;
}

bool PathList::SameFolder(size_t a, size_t b) const {
  const Entry& x = entries_[a];
  const Entry& y = entries_[b];
  if (x.folder != kNamed || y.folder != kNamed) return x.folder == y.folder;
  return platform::FolderPart(Text(x.offset, x.length)) ==
         platform::FolderPart(Text(y.offset, y.length));
}

platform::Result<platform::Descriptor> PathList::OpenFolderOf(size_t i) const {
  const Entry& e = entries_[i];
  if (e.folder == kNamed) return platform::OpenFolderOf(std::string(Text(e.offset, e.length)));
  const Folder& f = folders_[e.folder];
  return platform::OpenFolderBeneath(roots_[f.root].fd.Get(), Text(f.offset, f.length));
}

bool PathList::WalkPlaceOf(size_t i, int& start, std::string_view& startPath,
                           std::string_view& folder) const {
  const Entry& e = entries_[i];
  if (e.folder == kNamed) return false;
  const Folder& f = folders_[e.folder];
  start = roots_[f.root].fd.Get();
  startPath = roots_[f.root].path;
  folder = Text(f.offset, f.length);
  return true;
}

size_t PathList::HeapBytes() const {
  size_t bytes = arena_.capacity() + entries_.capacity() * sizeof(Entry) +
                 folders_.capacity() * sizeof(Folder) + roots_.capacity() * sizeof(Root);
  for (const Root& r : roots_) bytes += r.path.capacity();
  return bytes;
}

// ---- the walks ----

std::string FolderNotReadLine(const std::string& folder) {
  return folder + " folder could not be read";
}

namespace {

// Which folders a walk may enter; fixed for one top-level call.
class WalkRules {
 public:
  WalkRules(uint64_t rootDevice, WalkScope scope) : scope_(scope), rootDevice_(rootDevice) {
    for (const platform::MountRecord& m : platform::ReadMountTable()) {
      if (m.kind == platform::kMountPseudo) pseudoDevices_.insert(m.device);
      std::string point = m.mountPoint;
      if (point.back() != '/') point.push_back('/');
      mountPoints_.insert(std::move(point));
    }
  }

  bool StartUsable() const { return !pseudoDevices_.count(rootDevice_); }

  // A mount point a one-file-system walk leaves alone, known before the
  // folder is opened (an unreachable mount is then never touched).
  bool SkipsMountPoint(const std::string& folder) const {
    return scope_ == WalkScope::kOneFileSystem && mountPoints_.count(folder);
  }

  // `folder` ends in "/"; `device` is its st_dev.
  bool MayEnter(const std::string& folder, uint64_t device) const {
    if (pseudoDevices_.count(device)) return false;
    if (scope_ == WalkScope::kOneFileSystem)
      return device == rootDevice_ && !mountPoints_.count(folder);
    return true;
  }

 private:
  WalkScope scope_;
  uint64_t rootDevice_ = 0;
  std::unordered_set<uint64_t> pseudoDevices_;
  std::unordered_set<std::string> mountPoints_;
};

bool IsDotEntry(const char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Logged, and shown as a problem: nothing below the folder is checked.
void LogFolderNotRead(const std::string& folder, RunState& run) { run.Problem(FolderNotReadLine(folder)); }

// The entries of one open folder, read whole so that the folder's descriptor
// is closed before any subfolder is opened.
struct FolderContents {
  // kSkip: "." and "..", which count as entries for the event passes.
  enum Kind : uint8_t { kFile, kFolder, kSkip };
  std::string names;  // each name followed by a NUL
  std::vector<std::pair<uint32_t, Kind>> entries;
};

// Reads and closes `fd`. Files are wanted only by the file walk; a link is
// looked at only then, to see whether it names a regular file.
bool ReadFolder(platform::Descriptor fd, bool wantFiles, FolderContents& out) {
  const int dfd = fd.Get();
  using platform::EntryType;
  return platform::ForEachEntry(
      dfd,
      [&](const char* name, EntryType type) {
        struct stat st;
        int kind = -1;
        if (IsDotEntry(name)) {
          out.entries.emplace_back(0, FolderContents::kSkip);
          return true;
        }
        switch (type) {
          case EntryType::kRegular:
            if (wantFiles) kind = FolderContents::kFile;
            break;
          case EntryType::kFolder:
            kind = FolderContents::kFolder;
            break;
          case EntryType::kLink:
            if (wantFiles && ::fstatat(dfd, name, &st, 0) == 0 && S_ISREG(st.st_mode))
              kind = FolderContents::kFile;
            break;
          case EntryType::kUnknown:
            if (::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) break;
            if (S_ISDIR(st.st_mode)) kind = FolderContents::kFolder;
            else if (!wantFiles) break;
            else if (S_ISREG(st.st_mode)) kind = FolderContents::kFile;
            else if (S_ISLNK(st.st_mode) && ::fstatat(dfd, name, &st, 0) == 0 && S_ISREG(st.st_mode))
              kind = FolderContents::kFile;
            break;
          default:
            break;  // FIFO, socket, character or block device
        }
        if (kind < 0) return true;
        out.entries.emplace_back(static_cast<uint32_t>(out.names.size()),
                                 static_cast<FolderContents::Kind>(kind));
        out.names.append(name).push_back('\0');
        return true;
      },
      wantFiles).ok();
}

class Walk {
 public:
  Walk(PathList& list, uint32_t root, const WalkRules& rules, RunState& run, bool files)
      : list_(list), root_(root), rootPath_(list.RootPath(root)), rules_(rules), run_(run),
        ui_(run.ui), files_(files) {}

  // `fd` is the open folder `relative` (ending in "/", empty for the start).
  void Folder(platform::Descriptor fd, const std::string& relative) {
    FolderContents contents;
    if (!ReadFolder(std::move(fd), files_, contents)) {
      LogFolderNotRead(rootPath_ + relative, run_);
      // What was read before the error is still walked.
    }
    uint32_t folderIndex = UINT32_MAX;
    bool first = true;
    for (const auto& [offset, kind] : contents.entries) {
      if (!files_ && run_.StopRequested) break;
      if (files_) {
        // The first entry goes without an event pass and a stop check.
        if (!first) {
          if (run_.StopRequested) break;
          ui_.ProcessPendingEvents();
        }
        first = false;
      }
      const char* name = contents.names.data() + offset;
      if (kind == FolderContents::kSkip) continue;
      if (kind == FolderContents::kFile) {
        if (folderIndex == UINT32_MAX) folderIndex = list_.AddFolder(root_, relative);
        list_.AddEntry(folderIndex, name);
      } else {
        Subfolder(relative, name);
      }
    }
  }

 private:
  void Subfolder(const std::string& relative, const char* name) {
    std::string sub = relative + name + '/';
    const std::string full = rootPath_ + sub;
    if (rules_.SkipsMountPoint(full)) return;
    platform::Result<platform::Descriptor> opened = platform::OpenFolderBeneath(list_.RootDescriptor(root_), sub);
    if (!opened) {
      // Gone since it was listed: nothing to say. Anything else (a link
      // swapped in, no permission) is logged.
      if (opened.code() != ENOENT) LogFolderNotRead(full, run_);
      return;
    }
    platform::Descriptor fd = std::move(*opened);
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0) {
      LogFolderNotRead(full, run_);
      return;
    }
    if (!rules_.MayEnter(full, static_cast<uint64_t>(st.st_dev))) return;
    if (!files_) {
      ui_.ProcessPendingEvents();
      list_.AddEntry(list_.AddFolder(root_, sub), "");
    }
    Folder(std::move(fd), sub);
  }

  PathList& list_;
  uint32_t root_;
  std::string rootPath_;
  const WalkRules& rules_;
  RunState& run_;
  RunUi& ui_;
  bool files_;
};

std::string WithSlash(const std::string& path) {
  return !path.empty() && path.back() == '/' ? path : path + '/';
}

// Opens `path` as the start of a walk and walks it into `list`.
void WalkFrom(const std::string& path, PathList& list, WalkScope scope, RunState& run, bool files) {
  const std::string folder = WithSlash(path);
  platform::Result<platform::Descriptor> opened = platform::OpenFolder(folder);
  if (!opened) {
    // A missing locality yields nothing; one that exists but cannot be
    // opened is said so.
    if (opened.code() != ENOENT && opened.code() != ENOTDIR) LogFolderNotRead(folder, run);
    return;
  }
  platform::Descriptor fd = std::move(*opened);
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0) return;
  WalkRules rules(static_cast<uint64_t>(st.st_dev), scope);
  if (!rules.StartUsable()) return;
  platform::Descriptor walkFd(::fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0));
  if (!walkFd.IsOpen()) return;
  const uint32_t root = list.AddRoot(std::move(fd), folder);
  Walk(list, root, rules, run, files).Folder(std::move(walkFd), std::string());
}

}  // namespace

bool CollectFiles(const std::string& path, bool append, RunState& run, ScanFiles& files, WalkScope scope) {
  if (!append) files.ScanFileList.clear();
  if (platform::KindOfPath(path) == platform::EntryKind::kFile) {
    files.ScanFileList.push_back(path);
    files.FileListStarted = true;
    return false;
  }
  if (path.empty()) return false;
  WalkFrom(path, files.ScanFileList, scope, run, true);
  files.FileListStarted = !run.StopRequested;
  return run.StopRequested;
}

bool CollectFolders(const std::string& start, bool append, RunState& run, PathList& folders,
                    WalkScope scope) {
  if (!append) folders.clear();
  if (start.empty()) return false;
  WalkFrom(start, folders, scope, run, false);
  return run.StopRequested;
}

bool CollectFilesOfDrives(platform::DriveKind kind, RunState& run, ScanFiles& files, int& drivesFound) {
  const std::vector<platform::Drive> DrivesPresent = platform::ListDrivesPresent();
  drivesFound = 0;
  for (const platform::Drive& drive : platform::DrivesOfKind(DrivesPresent, kind)) {
    ++drivesFound;
    if (CollectFiles(drive.root, files.FileListStarted, run, files, WalkScope::kOneFileSystem)) return true;
  }
  return false;
}

bool CollectFoldersOfDrives(platform::DriveKind kind, RunState& run, PathList& folders, int& drivesFound) {
  const std::vector<platform::Drive> DrivesPresent = platform::ListDrivesPresent();
  drivesFound = 0;
  for (const platform::Drive& drive : platform::DrivesOfKind(DrivesPresent, kind)) {
    const bool append = drivesFound > 0;
    ++drivesFound;
    if (CollectFolders(drive.root, append, run, folders, WalkScope::kOneFileSystem)) return true;
  }
  return false;
}

bool IsDriveLocality(std::string_view locality) { return locality == "*" || locality == "+"; }

namespace {

platform::DriveKind KindOfDriveLocality(std::string_view locality) {
  return locality == "+" ? platform::kDriveRemote : platform::kDriveFixed;
}

DriveLocalityWalk DriveWalkEnd(bool stopped, int drivesFound) {
  if (stopped) return DriveLocalityWalk::kStopped;
  return drivesFound == 0 ? DriveLocalityWalk::kNoDrive : DriveLocalityWalk::kCollected;
}

}  // namespace

DriveLocalityWalk CollectFilesOfDriveLocality(std::string_view locality, RunState& run, ScanFiles& files) {
  int drives = 0;
  const bool stopped = CollectFilesOfDrives(KindOfDriveLocality(locality), run, files, drives);
  return DriveWalkEnd(stopped, drives);
}

DriveLocalityWalk CollectFoldersOfDriveLocality(std::string_view locality, RunState& run, PathList& folders) {
  int drives = 0;
  const bool stopped = CollectFoldersOfDrives(KindOfDriveLocality(locality), run, folders, drives);
  return DriveWalkEnd(stopped, drives);
}

const char* NoDriveFoundKey(std::string_view locality) {
  return locality == "+" ? "DlgNoRemoteDriveFound" : "DlgNoLocalDriveFound";
}

}  // namespace qv
