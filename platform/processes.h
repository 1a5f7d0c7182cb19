// Running processes and the files they have loaded, read from /proc, and
// ending a process through a process file descriptor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::platform {

// One loaded module: the file a process runs or has mapped, and the process.
struct RunningModule {
  std::string path;  // empty when the file cannot be named (see below)
  uint32_t processId = 0;

  bool operator==(const RunningModule&) const = default;
};

// The modules of one process: its program image (/proc/<pid>/exe) first, then
// every file-backed mapping of /proc/<pid>/maps in map order, each path once
// (later repeats within the process are dropped).
//
// A module whose file cannot be named is listed with an empty path: a program
// image whose link cannot be read for lack of permission, and a mapping whose
// file has been deleted or never had a name (" (deleted)" entries, memfd and
// shared-memory segments). A process whose maps cannot be read (another
// user's process, without privileges) contributes only its image entry. A
// kernel thread, a zombie or a process that has gone contributes nothing.
std::vector<RunningModule> ListModulesOfProcess(uint32_t processId);

// The modules of every process in /proc, in ascending order of process
// identifier, each process as ListModulesOfProcess gives it.
std::vector<RunningModule> ListProcessModules();

// Ends the process with SIGKILL through a pidfd, so a reused identifier can
// never be hit. True when the signal was delivered to a process that was
// still running. False for identifier 0, for the calling process itself, for
// init (identifier 1, which ignores SIGKILL), for a process that does not
// exist, has already ended (zombie) or may not be signalled. Does not wait.
bool TerminateProcess(uint32_t processId);

}  // namespace qv::platform
