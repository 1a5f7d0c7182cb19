// The windows of a program live in a module beside it ("qvscan-windows.so"
// for qvscan), loaded only when windows are really opened: a console run
// then never maps the toolkit's libraries.
#pragma once

#include <optional>
#include <string>

#include "platform/result.h"

// The one symbol a windows module exports: runs the program with windows,
// the whole process set-up included, and returns the exit code.
extern "C" __attribute__((visibility("default"))) int qv_run_windows(int argc, char** argv);

namespace qv::platform {

inline constexpr const char* kWindowsEntryName = "qv_run_windows";

using WindowsEntry = int (*)(int argc, char** argv);

// Loads the module at the absolute `path` (nothing is searched: neither
// LD_LIBRARY_PATH nor the current folder), binding all of its symbols now
// and keeping them to itself, and returns its entry point. Only a regular
// file (not a link) is loaded, and only when it and its folder are owned by
// root or the running user and writable by no one else. A failure when the path is not
// absolute, the module is not to be trusted, cannot be loaded or lacks the
// entry point; the failure's text then says why.
Result<WindowsEntry> LoadWindowsModule(const std::string& path);

// The line a program prints on standard error when its windows module at
// `path` cannot be used, before it runs on the console.
std::string WindowsModuleFailureText(const std::string& path, const std::string& error);

// Loads the module `fileName` from the program's folder and runs its
// windows: the exit status when they ran. Nothing when the module cannot be
// used, after the line above on standard error; the caller then runs on the
// console.
std::optional<int> RunWindowsModule(const char* fileName, int argc, char** argv);

}  // namespace qv::platform
