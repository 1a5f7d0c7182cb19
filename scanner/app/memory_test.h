// The memory test: every module loaded by a running process (program images
// and mapped files) that is a Win32 program is tested with the whole-file
// checksum test and the Win32 test; infected modules are reported, logged
// and, with the cure action, their processes ended.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/processes.h"
#include "scanner/app/scan_driver.h"
#include "scanner/app/scan_state.h"

namespace qv {

// Where a listing takes its modules from: every running process by default;
// tests may restrict it to processes of their own.
using ModuleSource = std::function<std::vector<platform::RunningModule>()>;

// One listing of the running modules: ModuleList holds their paths and
// ProcessIdList, at the same positions, the identifiers of the processes
// that hold them.
struct ModuleListing {
  std::vector<std::string> ModuleList;
  std::vector<uint32_t> ProcessIdList;
  // The modules themselves, where their files are opened, with their
  // processes held while they are here.
  std::vector<platform::RunningModule> modules;
};

// Lists the running modules of `source`.
ModuleListing ListRunningModules(const ModuleSource& source = platform::ListProcessModules);

// Ends the process with the identifier as it is now; true when it was ended.
// Identifier 0 gives false. (The memory test ends the processes it holds.)
bool TerminateProcessById(uint32_t processId);

// Runs one memory test into `run` (report rows, LogLines, statistics, status
// label). The statistics and the report are cleared first, so afterwards they
// show this test alone. Never writes the log file. Returns the listing the
// test went through, its processes let go.
ModuleListing RunMemoryTest(ScannerRun& run, const DetectionEngine& engine,
                            const ModuleSource& source = platform::ListProcessModules);

}  // namespace qv
