// A file written in full beside its target and then put in the target's
// place in one rename, so the target is either the old file or the complete
// new one, never a half-written one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv::platform {

// True when a folder part of `relative` (a part followed by "/") is, below
// `folder` (ending in "/"), a symbolic link, so that a file of that name
// would not lie inside `folder`. Parts that do not exist yet are no links.
bool LeadsThroughLink(const std::string& folder, const std::string& relative);

// The temporary file of a StagedFile is written in a private folder of the
// writing user (see PreparePrivateFolder) and named "." + target name +
// ".part-" + six letters or digits. While it is being written it is locked,
// and on SIGINT or SIGTERM (once the handlers below are installed) it is
// removed before the process ends. Keeping it there, and not beside its
// target, means that cleaning up after a killed process never touches a file
// that someone else put beside the targets.

// Makes `folder` (ending in "/") with mode 0700 when it is missing, and
// checks that it is this user's own: a real folder (not a link) owned by the
// effective user, with no permission for anyone else. False, with the reason
// for the user in `error`, otherwise; a folder that fails the check is left
// as it is.
bool PreparePrivateFolder(const std::string& folder, std::string& error);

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

class StagedFile {
 public:
  StagedFile() = default;
  // Discards the temporary file unless Commit succeeded.
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Creates the temporary file for `target` in the private folder
  // `partFolder` (ending in "/", made ready by PreparePrivateFolder). False
  // when it cannot be created there; `Error()` then tells why.
  bool Open(const std::string& target, const std::string& partFolder);
  bool IsOpen() const { return fd_ >= 0; }
  // Appends bytes; false on a write error.
  bool Write(const void* data, size_t count);
  // Bytes written so far.
  int64_t Size() const { return size_; }
  // Flushes the data and renames the temporary file over the target itself
  // (a symbolic link there is replaced, not followed; the private folder and
  // the target's folder must be on one file system). A read-only target or
  // a folder of that name is never replaced. An existing target's permission
  // bits are kept. False on any failure; the old target is then untouched.
  bool Commit();
  // Removes the temporary file; the target is untouched.
  void Discard();
  // Text of the last failure of Open, Write or Commit.
  const std::string& Error() const { return error_; }

 private:
  void Fail(const std::string& what, int err);

  int fd_ = -1;
  int slot_ = -1;  // entry in the table the signal handlers clean up
  std::string target_;
  std::string temp_;
  int64_t size_ = 0;
  std::string error_;
};

}  // namespace qv::platform
