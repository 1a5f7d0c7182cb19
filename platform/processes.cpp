#include "platform/processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <unordered_set>

namespace qv::platform {
namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

std::string ProcPath(uint32_t processId, const char* entry) {
  return "/proc/" + std::to_string(processId) + "/" + entry;
}

// Whole contents of a /proc file (their reported size is 0, so read to the
// end). False when it cannot be opened.
bool ReadProcFile(const std::string& path, std::string& contents) {
  contents.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[16384];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    contents.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The file name of a module as the kernel shows it, or empty when the file no
// longer has that name (the kernel appends " (deleted)"; a file really named
// so still exists under the full text).
std::string NameableOrEmpty(const std::string& shown) {
  std::string_view view(shown);
  if (view.size() > kDeletedSuffix.size() && view.ends_with(kDeletedSuffix) && !Exists(shown))
    return {};
  return shown;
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

// The path of a file-backed line of /proc/<pid>/maps
// ("start-end perms offset dev inode   path"); false for anonymous and
// pseudo mappings ([heap], [stack], [vdso], ...).
bool MappedFile(std::string_view line, std::string& shown) {
  size_t pos = 0;
  std::string_view inode;
  for (int field = 0; field < 5; ++field) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    size_t end = line.find(' ', pos);
    if (end == std::string_view::npos) end = line.size();
    if (field == 4) inode = line.substr(pos, end - pos);
    pos = end;
  }
  if (inode.empty() || inode == "0") return false;
  while (pos < line.size() && line[pos] == ' ') ++pos;
  if (pos >= line.size() || line[pos] != '/') return false;
  shown = UnescapeMapsPath(line.substr(pos));
  return true;
}

}  // namespace

std::vector<RunningModule> ListModulesOfProcess(uint32_t processId) {
  std::vector<RunningModule> modules;
  if (processId == 0) return modules;
  std::unordered_set<std::string> seen;

  // The program image. ENOENT: a kernel thread, a zombie or a process gone.
  std::string exeLink = ProcPath(processId, "exe");
  char target[PATH_MAX + 1];
  ssize_t length = ::readlink(exeLink.c_str(), target, PATH_MAX);
  if (length > 0) {
    std::string shown(target, static_cast<size_t>(length));
    seen.insert(shown);
    modules.push_back({NameableOrEmpty(shown), processId});
  } else if (errno == EACCES || errno == EPERM) {
    modules.push_back({std::string(), processId});
  } else {
    return modules;
  }

  std::string maps;
  if (!ReadProcFile(ProcPath(processId, "maps"), maps)) return modules;
  std::string_view rest(maps);
  std::string shown;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!MappedFile(line, shown)) continue;
    if (!seen.insert(shown).second) continue;
    modules.push_back({NameableOrEmpty(shown), processId});
  }
  return modules;
}

std::vector<RunningModule> ListProcessModules() {
  std::vector<uint32_t> ids;
  if (DIR* proc = ::opendir("/proc")) {
    while (dirent* entry = ::readdir(proc)) {
      std::string_view name(entry->d_name);
      if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      unsigned long value = std::stoul(std::string(name));
      if (value == 0 || value > UINT32_MAX) continue;
      ids.push_back(static_cast<uint32_t>(value));
    }
    ::closedir(proc);
  }
  std::sort(ids.begin(), ids.end());
  std::vector<RunningModule> modules;
  for (uint32_t id : ids) {
    std::vector<RunningModule> own = ListModulesOfProcess(id);
    modules.insert(modules.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
  }
  return modules;
}

bool TerminateProcess(uint32_t processId) {
  if (processId <= 1 || processId > static_cast<uint32_t>(INT_MAX)) return false;
  if (static_cast<pid_t>(processId) == ::getpid()) return false;
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0));
  if (pidfd < 0) return false;
  // A pidfd is readable once its process has ended (a zombie included).
  pollfd ended{pidfd, POLLIN, 0};
  bool alreadyEnded = ::poll(&ended, 1, 0) > 0 && (ended.revents & POLLIN) != 0;
  bool delivered = false;
  if (!alreadyEnded)
    delivered = ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0;
  ::close(pidfd);
  return delivered;
}

}  // namespace qv::platform
