#include "shared/walk.h"

#include <climits>
#include <unordered_set>

#include "platform/dirlist.h"
#include "platform/drives.h"

namespace qv {

std::vector<std::string> ScanFileList;
bool FileListStarted = false;

namespace {

// Which folders a walk may enter; fixed for one top-level call.
class WalkRules {
 public:
  WalkRules(const std::string& start, WalkScope scope) : scope_(scope) {
    for (const platform::MountRecord& m : platform::ReadMountTable()) {
      if (m.kind == platform::kMountPseudo) pseudoDevices_.insert(m.device);
      std::string point = m.mountPoint;
      if (point.back() != '/') point.push_back('/');
      mountPoints_.insert(std::move(point));
    }
    usable_ = platform::DeviceOfPath(start, rootDevice_) && !pseudoDevices_.count(rootDevice_);
  }

  bool StartUsable() const { return usable_; }

  // `folder` ends in "/"; `device` is its st_dev.
  bool MayEnter(const std::string& folder, uint64_t device) const {
    if (folder.size() >= PATH_MAX) return false;
    if (pseudoDevices_.count(device)) return false;
    if (scope_ == WalkScope::kOneFileSystem)
      return device == rootDevice_ && !mountPoints_.count(folder);
    return true;
  }

 private:
  WalkScope scope_;
  uint64_t rootDevice_ = 0;
  bool usable_ = false;
  std::unordered_set<uint64_t> pseudoDevices_;
  std::unordered_set<std::string> mountPoints_;
};

bool IsDotEntry(const std::string& name) { return name == "." || name == ".."; }

std::string WithSlash(const std::string& path) {
  return !path.empty() && path.back() == '/' ? path : path + '/';
}

void WalkFiles(const std::string& folder, const WalkRules& rules, RunUi& ui) {
  platform::DirectoryListing listing(folder);
  platform::DirEntry entry;
  auto handle = [&] {
    if (entry.kind == platform::EntryKind::kFile) {
      if (folder.size() + entry.name.size() < PATH_MAX) ScanFileList.push_back(folder + entry.name);
    } else if (entry.kind == platform::EntryKind::kFolder && !IsDotEntry(entry.name)) {
      std::string sub = folder + entry.name + '/';
      if (rules.MayEnter(sub, entry.device)) WalkFiles(sub, rules, ui);
    }
  };
  if (!listing.Next(entry)) return;
  handle();  // the first entry: no event pass, no stop check
  while (listing.Next(entry) && !StopRequested) {
    ui.ProcessPendingEvents();
    handle();
  }
}

void WalkFolders(const std::string& folder, const WalkRules& rules, RunUi& ui,
                 std::vector<std::string>& folders) {
  platform::DirectoryListing listing(folder);
  platform::DirEntry entry;
  while (listing.Next(entry)) {
    if (entry.kind == platform::EntryKind::kFolder && !IsDotEntry(entry.name)) {
      std::string sub = folder + entry.name + '/';
      if (rules.MayEnter(sub, entry.device)) {
        ui.ProcessPendingEvents();
        folders.push_back(sub);
        WalkFolders(sub, rules, ui, folders);
      }
    }
    if (StopRequested) break;
  }
}

}  // namespace

bool CollectFiles(const std::string& path, bool append, RunUi& ui, WalkScope scope) {
  if (!append) ScanFileList.clear();
  if (platform::KindOfPath(path) == platform::EntryKind::kFile) {
    ScanFileList.push_back(path);
    FileListStarted = true;
    return false;
  }
  if (path.empty()) return false;
  const std::string folder = WithSlash(path);
  WalkRules rules(folder, scope);
  if (rules.StartUsable()) WalkFiles(folder, rules, ui);
  FileListStarted = !StopRequested;
  return StopRequested;
}

bool CollectFolders(const std::string& start, bool append, RunUi& ui,
                    std::vector<std::string>& folders, WalkScope scope) {
  if (!append) folders.clear();
  if (start.empty()) return false;
  const std::string folder = WithSlash(start);
  WalkRules rules(folder, scope);
  if (rules.StartUsable()) WalkFolders(folder, rules, ui, folders);
  return StopRequested;
}

bool CollectFilesOfDrives(DriveKind kind, RunUi& ui, int& drivesFound) {
  ListDrivesPresent();
  drivesFound = 0;
  for (const Drive& drive : DrivesOfKind(kind)) {
    ++drivesFound;
    if (CollectFiles(drive.root, FileListStarted, ui, WalkScope::kOneFileSystem)) return true;
  }
  return false;
}

bool CollectFoldersOfDrives(DriveKind kind, RunUi& ui, std::vector<std::string>& folders,
                            int& drivesFound) {
  ListDrivesPresent();
  drivesFound = 0;
  for (const Drive& drive : DrivesOfKind(kind)) {
    const bool append = drivesFound > 0;
    ++drivesFound;
    if (CollectFolders(drive.root, append, ui, folders, WalkScope::kOneFileSystem)) return true;
  }
  return false;
}

}  // namespace qv
