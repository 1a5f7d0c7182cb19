// Companion programs: a ".com" file beside an ".exe" of the same name, which a
// command interpreter would run in place of the ".exe".
#pragma once

#include <string>
#include <vector>

#include "platform/dirfd.h"

namespace qv {

// Appends to `companions` the full path of every ".com" companion in
// `folder`, one per ".exe" file, in the order the ".exe" files are listed.
// Names compare ignoring ASCII case, as the original platform does; the path
// appended is the companion's real name. Only regular files (or links to
// them) count on either side. True when this call found at least one.
bool SateliteTest(const std::string& folder, std::vector<std::string>& companions);

// A companion found in an open folder: its full path, its name there and
// which file it was when found, so an action on it can check it is the same.
struct Companion {
  std::string path;
  std::string name;
  platform::FileIdentity identity;
};

// The same over the open folder `folderFd` whose path text is `folder`.
bool SateliteTestIn(int folderFd, const std::string& folder, std::vector<Companion>& companions);

}  // namespace qv
