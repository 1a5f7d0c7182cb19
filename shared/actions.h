// Actions on a judged file, and the number padding of the statistics lines.
// The actions report failure only through their result.
#pragma once

#include <string>
#include <string_view>

#include "platform/dirfd.h"

namespace qv {

// Deletes the file; false when it could not be deleted (read-only, missing,
// a folder, ...). Attributes are not changed first. The folder part of the
// path is opened as named and the entry deleted within it; with `tested`,
// only while that entry is still the regular file `tested`.
bool DeleteObjectFile(const std::string& path, const platform::FileIdentity* tested = nullptr);

// Renames the file in its folder to `path` with its last character replaced
// by "_" (TOOL.EXE -> TOOL.EX_). Never replaces an existing file: false then,
// and both files stay as they were. False for an empty path. With `tested`,
// only while the entry is still the regular file `tested`.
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
