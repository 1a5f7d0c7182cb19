// Whether a path names an entry of a given folder.
#pragma once

#include <string>

namespace qv::platform {

// True when `path` names an entry directly inside `folder` (the folders
// compared by device and inode, so other spellings of the folder count too).
// The entry itself need not exist. False when either folder cannot be
// reached or the last part of `path` is empty, "." or "..".
bool IsEntryOfFolder(const std::string& folder, const std::string& path);

}  // namespace qv::platform
