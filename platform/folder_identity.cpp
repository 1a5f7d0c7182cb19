#include "platform/folder_identity.h"

#include <sys/stat.h>

namespace qv::platform {

bool IsEntryOfFolder(const std::string& folder, const std::string& path) {
  size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return false;
  std::string parent = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  struct stat a, b;
  if (folder.empty() || ::stat(folder.c_str(), &a) != 0 || !S_ISDIR(a.st_mode)) return false;
  if (::stat(parent.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace qv::platform
