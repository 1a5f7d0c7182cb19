#include "platform/dirlist.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qv::platform {

DirectoryListing::DirectoryListing(const std::string& folder) {
  if (folder.empty()) return;
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  dir_ = dir;
}

DirectoryListing::~DirectoryListing() {
  if (dir_ != nullptr) ::closedir(static_cast<DIR*>(dir_));
}

bool DirectoryListing::Next(DirEntry& entry) {
  if (dir_ == nullptr) return false;
  DIR* dir = static_cast<DIR*>(dir_);
  errno = 0;
  struct dirent* d = ::readdir(dir);
  if (d == nullptr) return false;
  entry.name.assign(d->d_name);
  entry.kind = EntryKind::kOther;
  entry.device = 0;
  const int fd = ::dirfd(dir);
  struct stat st;
  switch (d->d_type) {
    case DT_REG:
      entry.kind = EntryKind::kFile;
      return true;
    case DT_DIR:
      if (::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
        entry.kind = EntryKind::kFolder;
        entry.device = static_cast<uint64_t>(st.st_dev);
      }
      return true;
    case DT_LNK:
      // Follow a link only to see whether it names a regular file.
      if (::fstatat(fd, d->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) entry.kind = EntryKind::kFile;
      return true;
    case DT_UNKNOWN:
      if (::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
      if (S_ISREG(st.st_mode)) {
        entry.kind = EntryKind::kFile;
      } else if (S_ISDIR(st.st_mode)) {
        entry.kind = EntryKind::kFolder;
        entry.device = static_cast<uint64_t>(st.st_dev);
      } else if (S_ISLNK(st.st_mode) && ::fstatat(fd, d->d_name, &st, 0) == 0 &&
                 S_ISREG(st.st_mode)) {
        entry.kind = EntryKind::kFile;
      }
      return true;
    default:
      return true;  // FIFO, socket, character or block device
  }
}

}  // namespace qv::platform

namespace qv::platform {

EntryKind KindOfPath(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return EntryKind::kOther;
  if (S_ISREG(st.st_mode)) return EntryKind::kFile;
  if (S_ISDIR(st.st_mode)) return EntryKind::kFolder;
  return EntryKind::kOther;
}

}  // namespace qv::platform
