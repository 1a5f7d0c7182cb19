/*
 * Turns the system's mount records into a table of drives and looks drives up in it by root or by
 * kind. ListDrivesPresent replaces the shared table as a whole; GetDriveKind fills it when it is
 * empty, but DrivesOfKind does not and returns nothing until it has been read.
 */
#include "shared/drives.h"

namespace qv {

std::vector<Drive> DrivesPresent;

namespace {

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path;
}

// True when folder `inner` of a file system lies inside folder `outer` of it.
bool Inside(const std::string& inner, const std::string& outer, bool strictly) {
  if (inner == outer) return !strictly;
  if (outer == "/") return true;
  // The slash test keeps "/home2" from counting as inside "/home".
  return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
         inner[outer.size()] == '/';
}

}  // namespace

std::vector<Drive> BuildDriveTable(const std::vector<platform::MountRecord>& mounts) {
  std::vector<const platform::MountRecord*> records;
  for (const auto& m : mounts)
    if (m.kind != platform::kMountPseudo) records.push_back(&m);

  const size_t n = records.size();
  std::vector<bool> hidden(n, false);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n && !hidden[i]; ++j)
      if (records[j]->mountPoint == records[i]->mountPoint) hidden[i] = true;

  std::vector<Drive> table;
  table.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    Drive d;
    d.root = WithSlash(records[i]->mountPoint);
    d.kind = static_cast<DriveKind>(records[i]->kind);
    d.device = records[i]->device;
    d.covered = hidden[i];
    for (size_t j = 0; j < n && !d.covered; ++j) {
      // A hidden mount cannot cover another one, since its files are not reached through it.
      if (j == i || hidden[j] || records[j]->device != d.device) continue;
      const std::string& mine = records[i]->fsRoot;
      const std::string& theirs = records[j]->fsRoot;
      // With "/" of a device mounted at "/" and its "/srv" at "/mnt", the entry "/mnt" is covered.
      // Of equal roots the first visible one stays; without `j < i` they would cover each other
      // and none would be walked.
      if (Inside(mine, theirs, /*strictly=*/true) || (mine == theirs && j < i)) d.covered = true;
    }
    table.push_back(std::move(d));
  }
  return table;
}

void ListDrivesPresent() { DrivesPresent = BuildDriveTable(platform::ReadMountTable()); }

DriveKind GetDriveKind(const std::string& root) {
  if (DrivesPresent.empty()) ListDrivesPresent();
  const std::string wanted = WithSlash(root);
  for (auto it = DrivesPresent.rbegin(); it != DrivesPresent.rend(); ++it)
    if (it->root == wanted) return it->kind;
  return kDriveNoRootFolder;
}

std::vector<Drive> DrivesOfKind(DriveKind kind) {
  std::vector<Drive> out;
  for (const Drive& d : DrivesPresent)
    if (d.kind == kind && !d.covered) out.push_back(d);
  return out;
}

}  // namespace qv
