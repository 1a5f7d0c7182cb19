/*
 * Sorts a path into file, folder or other with one stat call; an empty or unreachable path is
 * other.
 */
#include "platform/dirlist.h"

#include <sys/stat.h>

namespace qv::platform {

EntryKind KindOfPath(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return EntryKind::kOther;
  if (S_ISREG(st.st_mode)) return EntryKind::kFile;
  if (S_ISDIR(st.st_mode)) return EntryKind::kFolder;
  return EntryKind::kOther;
}

}  // namespace qv::platform
