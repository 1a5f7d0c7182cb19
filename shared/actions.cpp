#include "shared/actions.h"

namespace qv {
namespace {

std::string RenamedName(std::string_view name) {
  std::string target(name);
  if (!target.empty()) target.back() = '_';
  return target;
}

// The folder of `path` as named ("." for a bare name).
platform::Descriptor FolderOf(const std::string& path) {
  std::string_view folder = platform::FolderPart(path);
  int error = 0;
  return platform::OpenFolder(folder.empty() ? std::string(".") : std::string(folder), error);
}

}  // namespace

bool DeleteObjectFile(const std::string& path, const platform::FileIdentity* tested) {
  platform::Descriptor folder = FolderOf(path);
  return folder.IsOpen() && platform::DeleteEntry(folder.Get(), platform::NamePart(path), tested);
}

bool RenameObjectFile(const std::string& path, const platform::FileIdentity* tested) {
  const std::string_view name = platform::NamePart(path);
  if (name.empty()) return false;
  platform::Descriptor folder = FolderOf(path);
  return folder.IsOpen() &&
         platform::RenameEntry(folder.Get(), name, RenamedName(name), tested);
}

bool DeleteObjectFileIn(int folder, std::string_view name, const platform::FileIdentity& tested) {
  return platform::DeleteEntry(folder, name, &tested);
}

bool RenameObjectFileIn(int folder, std::string_view name, const platform::FileIdentity& tested) {
  return !name.empty() && platform::RenameEntry(folder, name, RenamedName(name), &tested);
}

bool RepairFile() { return false; }

std::string PadLeft8(const std::string& text) {
  if (text.size() >= 8) return text;
  return std::string(8 - text.size(), ' ') + text;
}

}  // namespace qv
