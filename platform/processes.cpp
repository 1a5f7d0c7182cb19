#include "platform/processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace qv::platform {
namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

std::string ProcPath(uint32_t processId, std::string_view entry) {
  std::string path = "/proc/" + std::to_string(processId) + "/";
  path += entry;
  return path;
}

// Whole contents of a /proc file (their reported size is 0, so read to the
// end). False when it cannot be opened.
bool ReadProcFile(const std::string& path, std::string& contents) {
  contents.clear();
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.IsOpen()) return false;
  char buffer[16384];
  for (;;) {
    ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    contents.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

// The name of a module for rows: the text the kernel shows, less the
// " (deleted)" it adds to a file that has been deleted. `opened` reaches the
// mapped file itself; a file really named "... (deleted)" keeps its name.
std::string ShownName(const std::string& shown, const std::string& opened, uint32_t processId) {
  std::string_view view(shown);
  if (view.size() <= kDeletedSuffix.size() || !view.ends_with(kDeletedSuffix)) return shown;
  std::string stripped = shown.substr(0, shown.size() - kDeletedSuffix.size());
  struct stat st;
  if (::stat(opened.c_str(), &st) == 0 && st.st_nlink == 0) return stripped;
  if (::lstat((ProcPath(processId, "root") + shown).c_str(), &st) == 0) return shown;
  return stripped;
}

// The kernel writes a newline in a mapped file's name as "\012".
std::string UnescapeMapsPath(std::string_view text) {
  std::string path;
  path.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 4, "\\012") == 0) {
      path.push_back('\n');
      i += 3;
    } else {
      path.push_back(text[i]);
    }
  }
  return path;
}

// One file-backed line of /proc/<pid>/maps
// ("start-end perms offset major:minor inode   path").
struct Mapping {
  std::string shown;
  std::string range;  // "start-end" as /proc/<pid>/map_files names it
  uint64_t device = 0;
  uint64_t inode = 0;
};

// False for anonymous and pseudo mappings ([heap], [stack], [vdso], ...).
bool ParseMapping(std::string_view line, Mapping& mapping) {
  std::string_view fields[5];
  size_t pos = 0;
  for (std::string_view& field : fields) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    size_t end = line.find(' ', pos);
    if (end == std::string_view::npos) end = line.size();
    field = line.substr(pos, end - pos);
    pos = end;
  }
  if (fields[4].empty() || fields[4] == "0") return false;
  while (pos < line.size() && line[pos] == ' ') ++pos;
  if (pos >= line.size() || line[pos] != '/') return false;

  // map_files names ranges without the leading zeros that maps pads with.
  unsigned long long start = 0, end = 0, inode = 0;
  unsigned major = 0, minor = 0;
  if (std::sscanf(std::string(fields[0]).c_str(), "%llx-%llx", &start, &end) != 2 ||
      std::sscanf(std::string(fields[3]).c_str(), "%x:%x", &major, &minor) != 2 ||
      std::sscanf(std::string(fields[4]).c_str(), "%llu", &inode) != 1)
    return false;
  char range[40];
  std::snprintf(range, sizeof range, "%llx-%llx", start, end);
  mapping.range = range;
  mapping.device = makedev(major, minor);
  mapping.inode = inode;
  mapping.shown = UnescapeMapsPath(line.substr(pos));
  return true;
}

Descriptor OpenPidfd(uint32_t processId) {
  return Descriptor(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0)));
}

}  // namespace

std::shared_ptr<ProcessHandle> ProcessHandle::Open(uint32_t processId) {
  if (processId == 0 || processId > static_cast<uint32_t>(INT_MAX)) return nullptr;
  Descriptor fd = OpenPidfd(processId);
  if (!fd.IsOpen() && errno == EMFILE) {
    // A whole-system listing holds one descriptor per process: take the
    // rest of what the hard limit allows, once.
    rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
      limit.rlim_cur = limit.rlim_max;
      if (::setrlimit(RLIMIT_NOFILE, &limit) == 0) fd = OpenPidfd(processId);
    }
  }
  if (!fd.IsOpen()) return nullptr;
  return std::shared_ptr<ProcessHandle>(new ProcessHandle(std::move(fd), processId));
}

ProcessHandle::~ProcessHandle() = default;

bool ProcessHandle::Ended() const {
  // A pidfd is readable once its process has ended (a zombie included).
  pollfd ended{fd_.Get(), POLLIN, 0};
  return ::poll(&ended, 1, 0) > 0 && (ended.revents & POLLIN) != 0;
}

bool ProcessHandle::Terminate() const {
  if (id_ <= 1 || static_cast<pid_t>(id_) == ::getpid()) return false;
  if (Ended()) return false;
  return ::syscall(SYS_pidfd_send_signal, fd_.Get(), SIGKILL, nullptr, 0) == 0;
}

std::vector<RunningModule> ListModulesOfProcess(uint32_t processId) {
  std::vector<RunningModule> modules;
  // Held first: whatever is read below belongs to this process, and only it
  // can be ended through the modules listed.
  std::shared_ptr<ProcessHandle> process = ProcessHandle::Open(processId);
  if (!process) return modules;
  std::unordered_set<std::string> seen;

  // The program image. ENOENT: a kernel thread, a zombie or a process gone.
  const std::string exe = ProcPath(processId, "exe");
  char target[PATH_MAX + 1];
  ssize_t length = ::readlink(exe.c_str(), target, PATH_MAX);
  if (length > 0) {
    std::string shown(target, static_cast<size_t>(length));
    seen.insert(shown);
    modules.push_back({ShownName(shown, exe, processId), processId, exe, process});
  } else if (errno == EACCES || errno == EPERM) {
    modules.push_back({std::string(), processId, std::string(), process});
  } else {
    return modules;
  }

  std::string maps;
  if (ReadProcFile(ProcPath(processId, "maps"), maps)) {
    std::string_view rest(maps);
    Mapping mapping;
    while (!rest.empty()) {
      size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      if (!ParseMapping(line, mapping)) continue;
      if (!seen.insert(mapping.shown).second) continue;
      std::string source = ProcPath(processId, "map_files/") + mapping.range;
      std::string name = ShownName(mapping.shown, source, processId);
      modules.push_back({std::move(name), processId, std::move(source), process, mapping.device, mapping.inode});
    }
  }
  // A process that ended while it was read contributes nothing.
  if (process->Ended()) modules.clear();
  return modules;
}

std::vector<RunningModule> ListProcessModules() {
  std::vector<uint32_t> ids;
  if (DIR* proc = ::opendir("/proc")) {
    while (dirent* entry = ::readdir(proc)) {
      std::string_view name(entry->d_name);
      if (name.empty() || name.size() > 10 ||
          !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      unsigned long long value = std::stoull(std::string(name));
      if (value == 0 || value > UINT32_MAX) continue;
      ids.push_back(static_cast<uint32_t>(value));
    }
    ::closedir(proc);
  }
  std::sort(ids.begin(), ids.end());
  // The listing keeps one process descriptor per process and opens a few
  // files per process besides: make room for all of them first, so that no
  // process is left out because its maps could not be opened.
  rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max &&
      ids.size() + 64 > limit.rlim_cur) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  std::vector<RunningModule> modules;
  for (uint32_t id : ids) {
    std::vector<RunningModule> own = ListModulesOfProcess(id);
    modules.insert(modules.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
  }
  return modules;
}

namespace {

// Opens `path` only when it leads to a regular file (and, when `inode` is
// not 0, to that very file): opening a device can act on it (a watchdog
// starts, a tape rewinds), and a process may have mapped one. A failed
// look leaves errno for the caller.
Descriptor OpenRegular(const std::string& path, uint64_t device = 0, uint64_t inode = 0) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Descriptor();
  if (!S_ISREG(st.st_mode) ||
      (inode != 0 && (static_cast<uint64_t>(st.st_dev) != device || static_cast<uint64_t>(st.st_ino) != inode))) {
    errno = EINVAL;
    return Descriptor();
  }
  Descriptor fd(::open(path.c_str(), kOpenFlags));
  if (!fd.IsOpen() || inode == 0) return fd;
  // The name may have been given to another file in between.
  if (::fstat(fd.Get(), &st) != 0 || static_cast<uint64_t>(st.st_dev) != device ||
      static_cast<uint64_t>(st.st_ino) != inode)
    return Descriptor();
  return fd;
}

// The file of a module as its /proc entries give it now.
Descriptor OpenModuleNow(const RunningModule& module) {
  if (module.source.empty()) return module.path.empty() ? Descriptor() : OpenRegular(module.path);
  Descriptor fd = OpenRegular(module.source);
  if (fd.IsOpen()) return fd;
  if ((errno != EPERM && errno != EACCES) || module.inode == 0 || module.path.empty()) return Descriptor();
  // Without the privilege for map_files: the name from the process's own
  // root, taken only while it is still the file mapped.
  return OpenRegular(ProcPath(module.processId, "root") + module.path, module.device, module.inode);
}

}  // namespace

Descriptor OpenModule(const RunningModule& module) {
  Descriptor fd = OpenModuleNow(module);
  // The /proc entries are found by number. Once the held process has ended,
  // that number may belong to another process: what was opened is then
  // not the module listed. A process still running after the open was
  // running during it, so the number was still its own.
  if (fd.IsOpen() && module.process && module.process->Ended()) return Descriptor();
  return fd;
}

bool TerminateProcess(uint32_t processId) {
  std::shared_ptr<ProcessHandle> process = ProcessHandle::Open(processId);
  return process && process->Terminate();
}

}  // namespace qv::platform
