#include "shared/actions.h"

#include "platform/files.h"

namespace qv {

bool DeleteObjectFile(const std::string& path) { return platform::DeleteFile(path); }

bool RenameObjectFile(const std::string& path) {
  if (path.empty()) return false;
  std::string target = path;
  target.back() = '_';
  return platform::RenameNoReplace(path, target);
}

bool RepairFile() { return false; }

std::string PadLeft8(const std::string& text) {
  if (text.size() >= 8) return text;
  return std::string(8 - text.size(), ' ') + text;
}

}  // namespace qv
