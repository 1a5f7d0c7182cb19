// Running processes and the files they have loaded, read from /proc. A
// process is held by a process file descriptor from the moment it is listed,
// so what is read about it and what is done to it concern that very process,
// never one that took its number later.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/descriptor.h"

namespace qv::platform {

// A running process held by a pidfd (closed on destruction).
class ProcessHandle {
 public:
  // Opens the process `processId`; nullptr when there is none (or the
  // descriptor cannot be had).
  static std::shared_ptr<ProcessHandle> Open(uint32_t processId);
  ~ProcessHandle();
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;

  uint32_t Id() const { return id_; }
  // True once the process has ended (a zombie included).
  bool Ended() const;
  // Ends the process with SIGKILL through the descriptor. True when the
  // signal was delivered to the process while it was still running. False
  // for the calling process itself, for init (identifier 1, which ignores
  // SIGKILL), for a process that has ended or may not be signalled. Does not
  // wait.
  bool Terminate() const;

 private:
  ProcessHandle(Descriptor fd, uint32_t id) : fd_(std::move(fd)), id_(id) {}
  Descriptor fd_;
  uint32_t id_;
};

// One loaded module: the file a process runs or has mapped, and the process.
struct RunningModule {
  // The file's name as the process sees it, for rows and log lines; for a
  // file deleted since it was loaded, without the " (deleted)" the kernel
  // adds. Empty when the process's program image cannot be named for lack of
  // permission.
  std::string path;
  uint32_t processId = 0;
  // Where the mapped file itself is opened: /proc/<pid>/exe for the program
  // image, /proc/<pid>/map_files/<start>-<end> for a mapping. Empty for a
  // module listed by name only (it is then opened by `path`).
  std::string source;
  // The process, held from its listing until the module is let go.
  std::shared_ptr<ProcessHandle> process;
  // Device and inode of a mapping as the maps line gives them (0 for the
  // image): a file opened by name stands for the mapping only when they agree.
  uint64_t device = 0;
  uint64_t inode = 0;

  bool operator==(const RunningModule& other) const {
    return path == other.path && processId == other.processId && source == other.source;
  }
};

// The modules of one process: its program image (/proc/<pid>/exe) first, then
// every file-backed mapping of /proc/<pid>/maps in map order, each path once
// (later repeats within the process are dropped). The process is opened
// first and its maps read afterwards. A process whose maps cannot be read
// (another user's process, without privileges) contributes only its image
// entry. A kernel thread, a zombie or a process that has gone contributes
// nothing.
std::vector<RunningModule> ListModulesOfProcess(uint32_t processId);

// The modules of every process in /proc, in ascending order of process
// identifier, each process as ListModulesOfProcess gives it.
std::vector<RunningModule> ListProcessModules();

// Opens the file of `module` read-only: the very file the process has mapped,
// in whatever mount namespace and whether or not it has been deleted since.
// Where /proc/<pid>/map_files may not be followed (it needs the
// checkpoint-restore privilege), a mapping is opened by its name from the
// process's own root instead (not possible for a deleted file). A module
// whose held process has ended is not opened: its number may be another
// process's by now. Returns the descriptor (close-on-exec), not open on
// failure.
Descriptor OpenModule(const RunningModule& module);

// Ends the process with SIGKILL through a pidfd opened now, as
// ProcessHandle::Terminate does. False for identifier 0 and for a process
// that does not exist.
bool TerminateProcess(uint32_t processId);

}  // namespace qv::platform
