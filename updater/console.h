// The updater without windows: runs the update at once with the saved or
// built-in settings. Progress lines go to standard output, messages to
// standard error, one line each.
#pragma once

#include <string>

namespace qv::updater {

// Runs the update in `folder`; returns the exit status: 0 when the list was
// downloaded and every component is up to date, 2 otherwise.
int RunConsole(const std::string& folder);

}  // namespace qv::updater
