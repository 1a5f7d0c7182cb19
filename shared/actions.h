// Actions on a judged file, and the number padding of the statistics lines.
// The actions report failure only through their result.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dirfd.h"

namespace qv {

// A reported file as a report row keeps it for the action menu: the folder
// the way to it starts from (held open) and its path, the way from there to
// the file's folder ("" or "a/b/"), its name there, and which file was tested.
struct ReportedFile {
  std::shared_ptr<const platform::Descriptor> start;
  std::string startPath;
  std::string folder;
  std::string name;
  platform::FileInstance tested;
};

// Deletes or renames (as RenameObjectFile) a reported file, at the path the
// row shows only: the start folder's path must still name the folder held,
// the file's folder is opened beneath it without following any link, as the
// run's own actions do, and the entry is acted on only while it is still the
// file tested (see platform::PinInstance). False, with nothing changed, for
// a row that knows no file, a start folder moved away, a folder on the way
// that is now a link or missing, another file at the name, or a file that
// cannot be told from a later one given its inode.
bool DeleteReportedFile(const ReportedFile* file);
bool RenameReportedFile(const ReportedFile* file);

// Makes the ReportedFile of a run's rows, holding one descriptor per start
// folder for all of them.
class ReportedFileMaker {
 public:
  // A file a walk found: `start` is the walk's open start folder (a copy is
  // held) opened at `startPath`, `folder` the way from there to the file's folder.
  ReportedFile Beneath(int start, std::string_view startPath, std::string_view folder,
                       std::string_view name, const platform::FileInstance& tested);
  // A file named by its path: the way is taken from "/" (from the current
  // folder for a relative path), so a link on the way is not followed later.
  ReportedFile Named(std::string_view path, const platform::FileInstance& tested);

 private:
  std::shared_ptr<const platform::Descriptor> Held(int fd);
  std::map<int, std::shared_ptr<const platform::Descriptor>> held_;
  std::shared_ptr<const platform::Descriptor> root_, current_;
};

// Deletes the file; false when it could not be deleted (read-only, missing,
// a folder, ...). Attributes are not changed first. The folder part of the
// path is opened as named and the entry deleted within it; with `tested`,
// only while that entry is still the regular file `tested`.
bool DeleteObjectFile(const std::string& path, const platform::FileIdentity* tested = nullptr);

// Renames the file in its folder to `path` with its last character replaced
// by "_" (TOOL.EXE -> TOOL.EX_) and takes its execute and set-id bits off, so
// that it can no longer be started (see platform::RenameEntryDisarmed). Never
// replaces an existing file: false then, and both files stay as they were.
// False, with nothing changed, when the bits cannot be taken off, for an empty
// path, and for anything but a regular file. With `tested`, only while the
// entry is still the regular file `tested`. Every rename of a judged file
// (the runs' actions and the report menus) goes through these.
bool RenameObjectFile(const std::string& path, const platform::FileIdentity* tested = nullptr);

// The same on the entry `name` of the open folder `folder`, and only while
// that entry is still the regular file `tested` (device and inode): a name
// swapped for a link or another file after the test changes nothing.
bool DeleteObjectFileIn(int folder, std::string_view name, const platform::FileIdentity& tested);
bool RenameObjectFileIn(int folder, std::string_view name, const platform::FileIdentity& tested);

// There is no repair routine: always false, nothing changed.
bool RepairFile();

// Puts blanks in front of `text` until it is at least 8 characters long;
// longer texts are returned unchanged.
std::string PadLeft8(const std::string& text);

}  // namespace qv
