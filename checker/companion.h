// Companion programs: a ".com" file beside an ".exe" of the same name, which a
// command interpreter would run in place of the ".exe".
#pragma once

#include <string>
#include <vector>

namespace qv {

// Appends to `companions` the full path of every ".com" companion in
// `folder`, one per ".exe" file, in the order the ".exe" files are listed.
// Names compare ignoring ASCII case, as the original platform does; the path
// appended is the companion's real name. Only regular files (or links to
// them) count on either side. True when this call found at least one.
bool SateliteTest(const std::string& folder, std::vector<std::string>& companions);

}  // namespace qv
