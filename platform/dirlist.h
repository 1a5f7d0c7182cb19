// Listing the entries of one folder for the directory walks.
#pragma once

#include <cstdint>
#include <string>

namespace qv::platform {

enum class EntryKind {
  kFile,    // a regular file, or a symbolic link to one
  kFolder,  // a real folder (a symbolic link to a folder is kOther: never followed)
  kOther,   // FIFO, socket, device, dangling link, link to a folder: never collected
};

struct DirEntry {
  std::string name;          // as stored, including "." and ".."
  EntryKind kind = EntryKind::kOther;
  uint64_t device = 0;       // st_dev of a kFolder entry; 0 otherwise
};

// Entries in the order the file system returns them, "." and ".." included.
// A folder that cannot be opened lists nothing.
class DirectoryListing {
 public:
  explicit DirectoryListing(const std::string& folder);
  ~DirectoryListing();
  DirectoryListing(const DirectoryListing&) = delete;
  DirectoryListing& operator=(const DirectoryListing&) = delete;

  bool IsOpen() const { return dir_ != nullptr; }
  // Fills `entry` with the next entry; false when there is none.
  bool Next(DirEntry& entry);

 private:
  void* dir_ = nullptr;  // DIR*
};

}  // namespace qv::platform

namespace qv::platform {

// What a path names, following symbolic links: kFile for a regular file,
// kFolder for a folder, kOther for anything else or nothing at all.
EntryKind KindOfPath(const std::string& path);

}  // namespace qv::platform
