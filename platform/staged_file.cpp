#include "platform/staged_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>

#include "platform/files.h"

namespace qv::platform {
namespace {

constexpr std::string_view kPartMarker = ".part-";
constexpr size_t kPartSuffix = 6;  // the letters mkostemp fills in

// Temporary files being written, for the signal handlers: a slot is in use
// while `used` is 1, and its path is complete before `used` is set.
struct PartSlot {
  volatile std::sig_atomic_t used = 0;
  char path[PATH_MAX];
};
PartSlot partSlots[8];

int ClaimSlot(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < static_cast<int>(std::size(partSlots)); ++i) {
    if (partSlots[i].used) continue;
    std::memcpy(partSlots[i].path, path.c_str(), path.size() + 1);
    partSlots[i].used = 1;
    return i;
  }
  return -1;
}

void ReleaseSlot(int& slot) {
  if (slot >= 0) partSlots[slot].used = 0;
  slot = -1;
}

extern "C" void OnTermination(int number) {
  for (PartSlot& slot : partSlots)
    if (slot.used) ::unlink(slot.path);
  // Ctrl+C is the user's stop: the run ends with the status of a stopped run,
  // as the other programs' runs do.
  if (number == SIGINT) {
    static const char kStopped[] = "Stopped.\n";
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, kStopped, sizeof kStopped - 1);
    ::_exit(2);
  }
  // Any other signal ends the process the way it would have without us.
  struct sigaction action{};
  action.sa_handler = SIG_DFL;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(number, &action, nullptr);
  ::raise(number);
}

bool IsPartFileName(std::string_view name) {
  if (name.size() < 2 + kPartMarker.size() + kPartSuffix || name.front() != '.') return false;
  std::string_view tail = name.substr(name.size() - kPartSuffix);
  if (name.substr(name.size() - kPartSuffix - kPartMarker.size(), kPartMarker.size()) != kPartMarker)
    return false;
  for (char c : tail) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

}  // namespace

void RemovePartFilesOnTermination() {
  struct sigaction action{};
  action.sa_handler = OnTermination;
  ::sigemptyset(&action.sa_mask);
  ::sigaddset(&action.sa_mask, SIGINT);
  ::sigaddset(&action.sa_mask, SIGTERM);
  for (int number : {SIGINT, SIGTERM}) {
    // A signal the process was started with ignored (a background job)
    // stays ignored.
    struct sigaction previous{};
    if (::sigaction(number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(number, &action, nullptr);
  }
}

namespace {

// `folder` without its trailing "/", so that a link in its place is not followed.
std::string WithoutTrailingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder.empty() ? std::string(".") : folder;
}

// Opens `folder` when it is a real folder of this user's alone; -1 (errno
// set, or 0 with `why` told) otherwise.
int OpenPrivateFolder(const std::string& folder, std::string& why) {
  int fd = ::open(WithoutTrailingSlash(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return -1;
  }
  if (st.st_uid != ::geteuid()) why = "it belongs to another user";
  else if ((st.st_mode & 077) != 0) why = "others have permissions on it";
  if (!why.empty()) {
    ::close(fd);
    errno = 0;
    return -1;
  }
  return fd;
}

}  // namespace

bool PreparePrivateFolder(const std::string& folder, std::string& error) {
  error.clear();
  if (::mkdir(WithoutTrailingSlash(folder).c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot make the folder " + folder + ": " + std::strerror(errno);
    return false;
  }
  std::string why;
  int fd = OpenPrivateFolder(folder, why);
  if (fd < 0) {
    if (why.empty()) why = errno == ELOOP || errno == ENOTDIR ? "it is not a folder" : std::strerror(errno);
    error = "the folder " + folder + " is not this user's own (" + why + ")";
    return false;
  }
  ::close(fd);
  return true;
}

int RemoveStalePartFiles(const std::string& folder) {
  std::string why;
  const int folderFd = OpenPrivateFolder(folder, why);
  if (folderFd < 0) return 0;
  DIR* dir = ::fdopendir(folderFd);
  if (dir == nullptr) {
    ::close(folderFd);
    return 0;
  }
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsPartFileName(entry->d_name)) continue;
    int fd = ::openat(folderFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    // A writer that is still alive holds its file locked. A read-only file
    // (no write bit) is never deleted, whatever its name.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::unlinkat(folderFd, entry->d_name, 0) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

bool LeadsThroughLink(const std::string& folder, const std::string& relative) {
  for (size_t slash = relative.find('/'); slash != std::string::npos;
       slash = relative.find('/', slash + 1)) {
    struct stat st;
    if (::lstat((folder + relative.substr(0, slash)).c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) return true;
  }
  return false;
}

StagedFile::~StagedFile() { Discard(); }

void StagedFile::Fail(const std::string& what, int err) {
  error_ = err != 0 ? what + ": " + std::strerror(err) : what;
}

bool StagedFile::Open(const std::string& target, const std::string& partFolder) {
  Discard();
  error_.clear();
  size_ = 0;
  if (target.empty()) {
    Fail("no file name", 0);
    return false;
  }
  target_ = target;
  size_t slash = target.rfind('/');
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // Room for the dot and the suffix within the usual 255-byte name limit.
  if (base.size() > 200) base.resize(200);
  temp_ = partFolder + "." + base + ".part-XXXXXX";
  fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    Fail("cannot create a file in the folder " + partFolder, errno);
    temp_.clear();
    return false;
  }
  ::flock(fd_, LOCK_EX | LOCK_NB);
  slot_ = ClaimSlot(temp_);
  return true;
}

bool StagedFile::Write(const void* data, size_t count) {
  if (fd_ < 0) return false;
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd_, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail("cannot write the file", n < 0 ? errno : ENOSPC);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  size_ += static_cast<int64_t>(count);
  return true;
}

bool StagedFile::Commit() {
  if (fd_ < 0) return false;
  struct stat st;
  bool exists = ::lstat(target_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    Fail("a folder of that name is in the way", 0);
    Discard();
    return false;
  }
  if (exists && S_ISREG(st.st_mode) && IsReadOnly(target_)) {
    Fail("the existing file is read-only", 0);
    Discard();
    return false;
  }
  mode_t mode;
  if (exists && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0) {
    Fail("cannot write the file", errno);
    Discard();
    return false;
  }
  // Renamed while still open and locked, so that no cleaner of stale files
  // can take it away in between; the data is on disk already.
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    Fail("cannot replace the file", errno);
    Discard();
    return false;
  }
  temp_.clear();
  ReleaseSlot(slot_);
  ::close(fd_);
  fd_ = -1;
  return true;
}

void StagedFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  ReleaseSlot(slot_);
}

}  // namespace qv::platform
