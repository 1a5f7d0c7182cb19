// What a path names, for the directory walks.
#pragma once

#include <string>

namespace qv::platform {

enum class EntryKind {
  kFile,    // a regular file, or a symbolic link to one
  kFolder,  // a folder
  kOther,   // FIFO, socket, device, dangling link, or nothing at all
};

// What a path names, following symbolic links.
EntryKind KindOfPath(const std::string& path);

}  // namespace qv::platform
