/*
 * Gives the tests scratch folders, file helpers, child processes, waits and a look into the
 * running process. Paths too long for a single system call are handled by stepping down with
 * openat one part at a time, so the kernel sees short names; the deep-folder helpers, the
 * long-path helpers and the removal of a scratch folder all work this way. The plain file helpers
 * pass the path whole and suit ordinary lengths. Most helpers report failure by throwing, so a
 * broken fixture ends its test with a reason, while the cleanup of a scratch folder carries on
 * past errors.
 */
#include "tests/support/test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace qv::test {

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the X's, so it needs a buffer of its own, which afterwards
  // holds the real path.
  std::string pattern = (std::filesystem::temp_directory_path() / "qvtest.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

namespace {

// Removes every entry of the open folder `folder` through descriptors, so a
// tree deeper than the system's path limit goes too, holding one descriptor
// whatever the depth (a subfolder's parent is opened again through its
// ".."); folders are given their owner's bits back first so read-only
// fixtures go as well. `folder` may be another descriptor of the same
// folder on return.
void RemoveEntries(int& folder) {
  // The names are gathered before anything is removed: deleting while readdir runs could upset the
  // listing, and the stream's descriptor is closed again before going deeper.
  std::vector<std::string> names;
  // closedir closes the descriptor it was given, hence the duplicate. A duplicate shares its read
  // position with `folder`, so it is rewound before reading.
  if (DIR* dir = ::fdopendir(::fcntl(folder, F_DUPFD_CLOEXEC, 0))) {
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  for (const std::string& name : names) {
    struct stat st;
    // Links are not followed, so a link to a folder is unlinked itself and its target stays
    // untouched.
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
      ::unlinkat(folder, name.c_str(), 0);
      continue;
    }
    // A folder left without its bits is still tried; the open below tells.
    if (::fchmodat(folder, name.c_str(), 0700, 0) != 0) {
    }
    int sub = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub >= 0) {
      ::close(folder);
      RemoveEntries(sub);
      // The recursion may have exchanged `sub` for another descriptor of the same folder; its ".."
      // still leads to the folder being emptied here.
      folder = ::openat(sub, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(sub);
      // The caller sees -1 here and must check it. In a nested call the next openat fails on it
      // too, so the whole removal winds down.
      if (folder < 0) return;
    }
    ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
  }
}

// The folder `path` (absolute, of any length) opened one part at a time.
int OpenLongPathFolder(const std::string& path) {
  int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // For "/tmp/a" the first round takes "tmp" and moves `at` to 5, the second takes "a" and moves
  // it to 7, past the size of 6. A part that cannot be opened makes fd -1 and ends the loop.
  for (size_t at = 1; fd >= 0 && at < path.size();) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(at, end - at);
    at = end + 1;
    // Doubled slashes and one at the end give empty parts, which openat would refuse.
    if (part.empty()) continue;
    int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
  }
  return fd;
}

// Calls `use` with the open folder of `path` and its last part.
template <typename Use>
auto InLongPathFolder(const std::string& path, Use use) {
  const size_t slash = path.rfind('/');
  // The slash is kept in the folder part, so for a file directly in the root this is "/" and not
  // an empty string.
  const int folder = OpenLongPathFolder(path.substr(0, slash + 1));
  if (folder < 0) throw std::runtime_error("cannot open the folder of a long path");
  auto result = use(folder, path.substr(slash + 1));
  ::close(folder);
  return result;
}

}  // namespace

TempDir::~TempDir() {
  ::chmod(path_.c_str(), 0700);
  // The owner's bits were restored just before, so this also opens a folder that a test had
  // locked.
  int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    RemoveEntries(fd);
    // RemoveEntries may have put a different descriptor into fd or lost it, so it is checked a
    // second time.
    if (fd >= 0) ::close(fd);
  }
  ::rmdir(path_.c_str());
}

std::string MakeDeepFolders(const std::string& base, const std::string& part, int depth) {
  int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string path = base;
  for (int i = 0; i < depth && fd >= 0; ++i) {
    // A folder that is already there is used as it is, so calls with the same base and part can
    // share the upper levels.
    if (::mkdirat(fd, part.c_str(), 0755) != 0 && errno != EEXIST) break;
    int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(fd);
    fd = next;
    // Grows after the folder has been opened, so the path names what fd stands for: base "/t",
    // part "p" and depth 2 give "/t/p/p".
    path += "/" + part;
  }
  if (fd < 0) throw std::runtime_error("cannot make the deep folders in " + base);
  ::close(fd);
  return path;
}

void WriteLongPathFile(const std::string& path, const std::string& data) {
  InLongPathFolder(path, [&](int folder, const std::string& name) {
    int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A write that takes fewer bytes than asked also counts as failure.
    bool ok = fd >= 0 && ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    if (fd >= 0) ::close(fd);
    if (!ok) throw std::runtime_error("cannot write a file by a long path");
    // InLongPathFolder keeps the result in a variable, so the callable has to return something.
    return 0;
  });
}

std::string ReadLongPathFile(const std::string& path) {
  return InLongPathFolder(path, [&](int folder, const std::string& name) {
    int fd = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot read a file by a long path");
    std::string data;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) data.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return data;
  });
}

bool LongPathExists(const std::string& path) {
  const size_t slash = path.rfind('/');
  // Opened here and not through InLongPathFolder, which throws when the folder is missing; for
  // this question that simply means no.
  const int folder = OpenLongPathFolder(path.substr(0, slash + 1));
  if (folder < 0) return false;
  struct stat st;
  // The entry itself is asked about, so a dangling link exists.
  const bool exists = ::fstatat(folder, path.substr(slash + 1).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  ::close(folder);
  return exists;
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> ListFolder(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path))
    names.push_back(entry.path().filename().string());
  // The file system promises no order; sorted names can be compared with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// Reads up to the end of the input. On a pipe that comes once every write end is closed, so the
// call lasts as long as a writer remains.
std::string ReadAll(int fd) {
  std::string data;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) data.append(buffer, static_cast<size_t>(n));
  return data;
}

}  // namespace

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingFolder,
                         const std::vector<std::string>& extraEnvironment,
                         const std::vector<std::string>& unset) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    if (std::find(unset.begin(), unset.end(), name) == unset.end()) env.push_back(entry);
  }
  // These are added after the filtering, so `unset` does not touch them. To replace an inherited
  // variable its name must be in `unset` as well, or the child gets both entries.
  env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());

  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // The pointers lead into the strings of `env`, which must not change until the program has been
  // started.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Standard error goes to a file so that neither pipe can fill up and stall.
  std::string errPath = workingFolder + "/.stderr.XXXXXX";
  int errFd = ::mkstemp(errPath.data());
  int outPipe[2];
  if (errFd < 0 || ::pipe(outPipe) != 0) throw std::runtime_error("cannot set up process");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  // A program that reads its input gets the end of the file at once and does not wait for a
  // terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  posix_spawn_file_actions_addclose(&actions, outPipe[0]);

  pid_t pid;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  // The parent's write end is closed next. If it stayed open, ReadAll would wait for ever for the
  // end of the pipe.
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  // posix_spawn returns the error number itself, so it goes to strerror directly and not through
  // errno.
  if (rc != 0) {
    ::close(outPipe[0]);
    ::close(errFd);
    ::unlink(errPath.c_str());
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
  }
  ProcessResult result;
  // Output is drained before the wait: a child that fills the pipe blocks until someone reads, and
  // waiting first would hang both.
  result.out = ReadAll(outPipe[0]);
  ::close(outPipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Death by a signal is told apart as 128 plus its number, so signal 9 gives 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  ::lseek(errFd, 0, SEEK_SET);
  // The child wrote through a duplicate that shares this file position, so without the rewind
  // above the read would start at the end.
  result.err = ReadAll(errFd);
  ::close(errFd);
  ::unlink(errPath.c_str());
  return result;
}

// Keeps the processor busy for the whole time, where a sleep would leave it free.
void Spin(std::chrono::steady_clock::duration time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) {
  }
}

bool WaitUntil(const std::function<bool()>& done, int seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Asked once more after the deadline, so a condition met during the last sleep still counts, and
  // a limit of 0 seconds gets one check.
  return done();
}

std::set<std::string> OpenPathsHere() {
  std::set<std::string> paths;
  for (const std::string& fd : ListFolder("/proc/self/fd")) {
    char target[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + fd).c_str(), target, sizeof target);
    // readlink adds no zero byte, so the length is passed along. The descriptor that listed the
    // folder is closed by now; its readlink fails and it is left out.
    if (n > 0) paths.emplace(target, static_cast<size_t>(n));
  }
  return paths;
}

size_t CountThreadsNamed(const std::string& name) {
  size_t n = 0;
  for (const std::string& task : ListFolder("/proc/self/task")) {
    // Linux keeps at most 15 characters of a thread's name here, so a longer `name` matches
    // nothing. If the thread has ended meanwhile, the line stays empty.
    std::string comm;
    std::getline(std::ifstream("/proc/self/task/" + task + "/comm"), comm);
    n += comm == name;
  }
  return n;
}

std::set<std::string> LanguageKeysNamedIn(const std::vector<std::string>& folders) {
  namespace fs = std::filesystem;
  // The quotes belong to the match, so the whole literal must be Dlg and letters:
  // "DlgNoLocalDriveFound" is taken, one with a digit or a space is not.
  const std::regex key("\"(Dlg[A-Za-z]+)\"");
  std::set<std::string> keys;
  for (const std::string& folder : folders) {
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(std::string(QV_SOURCE_DIR) + "/" + folder)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      const std::string text = ReadFile(e.path().string());
      for (std::sregex_iterator m(text.begin(), text.end(), key), end; m != end; ++m) keys.insert((*m)[1].str());
    }
  }
  return keys;
}

std::string BinDir() { return QV_BIN_DIR; }

std::string BinPath(const std::string& name) { return BinDir() + "/" + name; }

}  // namespace qv::test
