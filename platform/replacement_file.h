// A file written in full as a temporary file and then put in its target's
// place in one rename, so the target is either the old file or the complete
// new one, never a half-written one; files replaced whole by path; and the
// private folder the updater writes its temporary files in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/descriptor.h"
#include "platform/result.h"

namespace qv::platform {

// True when a folder part of `relative` (a part followed by "/") is, below
// `folder` (ending in "/"), a symbolic link, so that a file of that name
// would not lie inside `folder`. Parts that do not exist yet are no links.
bool LeadsThroughLink(const std::string& folder, const std::string& relative);

// A temporary file opened by ReplacementFile::OpenStaged is written in a
// private folder of the writing user (see PreparePrivateFolder). While it is
// being written it is locked, and on SIGINT or SIGTERM (once the handlers
// below are installed) it is removed before the process ends. Keeping it there, and not beside its
// target, means that cleaning up after a killed process never touches a file
// that someone else put beside the targets.

// Makes `folder` (ending in "/") with mode 0700 when it is missing, and
// checks that it is this user's own: a real folder (not a link) owned by the
// effective user, with no permission for anyone else. A failure's text is
// the reason for the user; a folder that fails the check is left as it is.
Status PreparePrivateFolder(const std::string& folder);

// Installs handlers for SIGINT and SIGTERM (unless the process was started
// with one ignored) that remove the temporary files being written and then
// end the process by the same signal.
void RemovePartFilesOnTermination();

// Removes the temporary files that an ended process left in the private
// folder `folder` (ending in "/"): regular files with such a name that no
// live writer holds locked and that are not read-only. A folder that is
// missing or fails the private-folder check is not touched. Returns how many
// were removed.
int RemoveStalePartFiles(const std::string& folder);

// Removes the temporary files of replacements of `target` that ended
// processes left in the open folder `folder`: entries named as
// ReplacementFile::Open names them for `target` (nothing else), that are
// regular files (a link is removed never, followed never), belong to the
// effective user, are not read-only and that no live writer holds locked.
// Returns how many were removed.
int RemoveStaleReplacements(int folder, std::string_view target);

// The permission bits a file written in place of one with mode `oldMode`
// keeps: read and execute as the old file had them, write for its owner
// only, and never set-user-id, set-group-id or sticky. The new file belongs
// to whoever runs the program (often root), so a set-id bit would lend that
// user's rights to whatever the file holds, and write for group or other,
// granted by whoever owned the old file, would let others change what this
// program reads back.
unsigned KeptPermissionBits(unsigned oldMode);

// A new file renamed over its target once complete. The temporary file is
// named "." + target name (its first 200 bytes) + ".part-" + six lowercase
// hexadecimal digits, held locked while written, and created exclusively (O_EXCL, never through a link) with no
// permission for anyone else. Commit flushes it, gives it the permission
// bits of the file it replaces (as KeptPermissionBits says; a new file gets
// those the umask allows) and renames it over whatever entry the target is
// (a symbolic link is replaced, not followed), except a folder or a
// read-only file, which are never replaced. Until Commit succeeds the target
// is untouched, and the temporary file is removed when this object goes.
// A failure's text says what went wrong, for the user.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile();  // discards the temporary file unless committed
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // The temporary file beside `target`, an entry of the open folder
  // `folder` (kept open by the caller until Commit or Discard). Fails when
  // `target` is a folder (EISDIR) or read-only (EACCES), or the temporary
  // file cannot be created.
  Status Open(int folder, std::string_view target);
  // The temporary file in the private folder `partFolder` (ending in "/",
  // made ready by PreparePrivateFolder; on the file system of the target),
  // for the path `target`. Fails when it cannot be created there.
  Status OpenStaged(const std::string& target, const std::string& partFolder);

  bool IsOpen() const { return fd_.IsOpen(); }
  // Appends bytes.
  Status Write(const void* data, size_t count);
  // Bytes written so far.
  int64_t Size() const { return size_; }
  // Puts the file in place of the target. On any failure the old target is
  // untouched and the temporary file gone.
  Status Commit();
  // Removes the temporary file; the target is untouched.
  void Discard();

 private:
  Status Create(int tempFolder, const std::string& prefix, std::string_view targetName);
  // Refuses a target that is a folder or read-only; `mode`, when given,
  // receives the permission bits the new file takes.
  Status TargetReplaceable(unsigned* mode) const;
  // Removes the temporary file and passes `failure` on.
  Failure Discarded(Failure failure);

  Descriptor fd_;
  // Where the temporary file and the target are: an open folder (the
  // caller's) and a name in it, or AT_FDCWD and a path.
  int tempFolder_ = -1;
  std::string temp_;
  int targetFolder_ = -1;
  std::string target_;
  int slot_ = -1;  // entry in the table the signal handlers clean up
  int64_t size_ = 0;
};

// Writes `data` as the whole new content of the entry `target` of the open
// folder `folder` through a ReplacementFile: the target is the old file or
// the complete new one.
Status WriteReplacement(int folder, std::string_view target, const std::string& data);

// Writes `data` to `path` through a temporary file in the same folder that is
// renamed over the target, so readers see the old or the new file, never a
// half-written one. A failure (EACCES for a read-only target; any step that
// fails) names `path` and leaves the old file untouched.
Status ReplaceFileContents(const std::string& path, const std::string& data);

// The same for a file that must never be reached through a link: the entry
// `path` is replaced within its folder (opened as named) only when it is a
// regular file or missing; a symbolic link, FIFO, device or folder there is
// refused. A failure names the file as PathForMessage gives it (another
// user's file in a shared folder: as ForeignEntryFailure names it).
Status ReplaceRegularFile(const std::string& path, const std::string& data);

}  // namespace qv::platform
