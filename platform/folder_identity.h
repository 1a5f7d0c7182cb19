// Whether a path names a given folder.
#pragma once

#include <string>

#include "platform/dirfd.h"

namespace qv::platform {

// True when `path` names the folder `folder` (compared by device and inode,
// so other spellings of the folder count too). False when it cannot be reached.
bool NamesFolder(const std::string& path, const FileIdentity& folder);

}  // namespace qv::platform
