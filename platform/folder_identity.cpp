/*
 * Folders are compared by the device and inode stat reports, so the entry test only has to check
 * its folder and hand the path's parent to the folder test.
 */
#include "platform/folder_identity.h"

#include <sys/stat.h>

namespace qv::platform {

bool IsEntryOfFolder(const std::string& folder, const std::string& path) {
  const std::string_view name = NamePart(path);
  if (name.empty() || name == "." || name == "..") return false;
  const std::string_view parent = FolderPart(path);
  struct stat st;
  if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // A bare name has no parent part and counts as an entry of the current folder.
  return NamesFolder(parent.empty() ? std::string(".") : std::string(parent),
                     {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
}

bool NamesFolder(const std::string& path, const FileIdentity& folder) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)} == folder;
}

}  // namespace qv::platform
