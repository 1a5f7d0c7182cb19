// Process-wide facts the programs ask of the system.
#pragma once

#include <string>

namespace qv::platform {

// Folder of the running executable, ending in "/".
std::string ProgramFolder();
// The system's safe-mode flag; Linux has none, so always false.
bool InSafeMode();
// True when a display server is reachable (DISPLAY or WAYLAND_DISPLAY set).
bool HasDisplay();
// Opens a document or program with the desktop's opener, not waited for.
// The result is not reported: callers show nothing on failure.
void ShellOpen(const std::string& file, const std::string& workingFolder);

}  // namespace qv::platform
