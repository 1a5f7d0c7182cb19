#include "platform/folder_identity.h"

#include <sys/stat.h>

namespace qv::platform {

bool NamesFolder(const std::string& path, const FileIdentity& folder) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)} == folder;
}

}  // namespace qv::platform
