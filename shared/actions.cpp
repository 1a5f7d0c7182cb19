/*
 * Deletes or renames files that a scan has tested, passing the tested identity along so that the
 * platform call can compare it with the entry. The plain functions work from a path or from an
 * open folder. Those for a ReportedFile go through Reach, which finds the folder again from a held
 * start folder and pins the file before anything is changed. ReportedFileMaker builds these
 * records and shares the start descriptors among them.
 */
#include "shared/actions.h"

#include <fcntl.h>

#include "platform/folder_identity.h"

namespace qv {
namespace {

// Keeps the length and replaces the last byte: "setup.exe" becomes "setup.ex_". An empty name
// stays empty, so the callers that take a plain name refuse it first.
std::string RenamedName(std::string_view name) {
  std::string target(name);
  if (!target.empty()) target.back() = '_';
  return target;
}

// The folder of `path` as named ("." for a bare name).
platform::Descriptor FolderOf(const std::string& path) { return platform::OpenFolderOf(path).ValueOr({}); }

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
         platform::RenameEntryDisarmed(folder.Get(), name, RenamedName(name), tested);
}

bool DeleteObjectFileIn(int folder, std::string_view name, const platform::FileIdentity& tested) {
  return platform::DeleteEntry(folder, name, &tested).ok();
}

bool RenameObjectFileIn(int folder, std::string_view name, const platform::FileIdentity& tested) {
  return !name.empty() && platform::RenameEntryDisarmed(folder, name, RenamedName(name), &tested);
}

namespace {

// The reported file's folder, and the file pinned in it; both closed when
// it is not the file tested.
struct Reached {
  platform::Descriptor folder;
  platform::Descriptor pin;
};

Reached Reach(const ReportedFile* file) {
  Reached r;
  if (file == nullptr || file->start == nullptr || !file->start->IsOpen()) return r;
  // The start folder as named then (links followed, as the run opened it).
  platform::FileIdentity held;
  // The held descriptor must still be the folder that startPath names; if another folder has taken
  // that name, both descriptors stay closed and the callers do nothing.
  if (!platform::IdentityOfOpen(file->start->Get(), held) || !platform::NamesFolder(file->startPath, held))
    return r;
  r.folder = platform::OpenFolderBeneath(file->start->Get(), file->folder).ValueOr({});
  // The pin is opened only inside an open folder, so the callers need to check the pin alone.
  if (r.folder.IsOpen()) r.pin = platform::PinInstance(r.folder.Get(), file->name, file->tested);
  return r;
}

std::shared_ptr<const platform::Descriptor> OpenHeld(const char* path) {
  platform::Descriptor fd = platform::OpenFolder(path).ValueOr({});
  if (!fd.IsOpen()) return nullptr;
  return std::make_shared<const platform::Descriptor>(std::move(fd));
}

}  // namespace

bool DeleteReportedFile(const ReportedFile* file) {
  // While the pin is held the inode cannot be given to another file, so
  // device and inode are enough for the last check before the delete.
  Reached r = Reach(file);
  return r.pin.IsOpen() && platform::DeleteEntry(r.folder.Get(), file->name, &file->tested.identity);
}

bool RenameReportedFile(const ReportedFile* file) {
  Reached r = Reach(file);
  return r.pin.IsOpen() &&
         platform::RenameEntryDisarmed(r.folder.Get(), file->name, RenamedName(file->name), &file->tested.identity);
}

ReportedFile ReportedFileMaker::Beneath(int start, std::string_view startPath, std::string_view folder,
                                        std::string_view name, const platform::FileInstance& tested) {
  return {Held(start), std::string(startPath), std::string(folder), std::string(name), tested};
}

ReportedFile ReportedFileMaker::Named(std::string_view path, const platform::FileInstance& tested) {
  std::string_view folder = platform::FolderPart(path);
  const bool absolute = !path.empty() && path[0] == '/';
  // A reference to the member, so the folder opened below is kept for later calls. A failed open
  // leaves it null and is tried again next time.
  std::shared_ptr<const platform::Descriptor>& start = absolute ? root_ : current_;
  if (start == nullptr) start = OpenHeld(absolute ? "/" : ".");
  while (!folder.empty() && folder.front() == '/') folder.remove_prefix(1);
  // `folder` has lost its leading slashes and is relative to the start: for "/usr/bin/x" the start
  // is "/" and the name "x".
  return {start, absolute ? "/" : ".", std::string(folder), std::string(platform::NamePart(path)), tested};
}

// Duplicates the descriptor so that a record does not depend on the caller keeping its own open.
// The cache goes by number, so within one maker a number must keep meaning the same folder. A
// failed copy is cached as null, which Reach turns down.
std::shared_ptr<const platform::Descriptor> ReportedFileMaker::Held(int fd) {
  auto found = held_.find(fd);
  if (found != held_.end()) return found->second;
  platform::Descriptor copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  std::shared_ptr<const platform::Descriptor> held;
  if (copy.IsOpen()) held = std::make_shared<const platform::Descriptor>(std::move(copy));
  held_[fd] = held;
  return held;
}

bool RepairFile() { return false; }

// "42" gets six spaces in front; text of 8 or more bytes is returned uncut.
std::string PadLeft8(const std::string& text) {
  if (text.size() >= 8) return text;
  return std::string(8 - text.size(), ' ') + text;
}

}  // namespace qv
