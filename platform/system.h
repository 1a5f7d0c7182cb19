// Process-wide facts the programs ask of the system.
#pragma once

#include <string>

namespace qv::platform {

// Folder of the running executable, ending in "/"; empty when it cannot be
// told (/proc/self/exe cannot be read). No other folder stands in for it: the
// settings, definitions and windows module are read from there.
std::string ProgramFolder();
// When the program's folder cannot be told: says so on standard error and
// returns false; the program then ends with status 2 before reading anything.
bool ProgramFolderKnown();
// The system's safe-mode flag; Linux has none, so always false.
bool InSafeMode();
// True when a display is named (DISPLAY or WAYLAND_DISPLAY set and not empty).
bool HasDisplay();
// True when a display named by DISPLAY or WAYLAND_DISPLAY accepts a
// connection: the X server's local socket or TCP port, or the Wayland
// compositor's socket in XDG_RUNTIME_DIR. Only the connection is tried, so a
// server that then refuses the client still counts as reachable.
bool DisplayReachable();
// What a program that would open windows says on standard error when a
// display is named but cannot be reached, before it runs on the console.
inline constexpr const char* kDisplayUnreachableText =
    "Cannot open the display; running on the console.";
// True when nothing exists at `path` (following symbolic links, so a
// dangling link counts as nothing); false when it exists or cannot be told.
bool PathMissing(const std::string& path);

}  // namespace qv::platform
