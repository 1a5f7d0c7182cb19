// Whether a path names a given folder, or an entry of it.
#pragma once

#include <string>

#include "platform/dirfd.h"

namespace qv::platform {

// True when `path` names an entry directly inside `folder` (the folders
// compared by device and inode, so other spellings of the folder count too).
// The entry itself need not exist. False when either folder cannot be
// reached or the last part of `path` is empty, "." or "..".
bool IsEntryOfFolder(const std::string& folder, const std::string& path);

// True when `path` names the open folder whose identity is `folder` (compared by device and inode,
// so other spellings of the folder count too). False when it cannot be reached.
bool NamesFolder(const std::string& path, const FileIdentity& folder);

}  // namespace qv::platform
