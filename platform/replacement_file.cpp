#include "platform/replacement_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/dirfd.h"
#include "platform/files.h"

namespace qv::platform {
namespace {

constexpr std::string_view kPartMarker = ".part-";
constexpr size_t kPartSuffix = 6;  // the letters that make the name new
// Room for the dot and the suffix within the usual 255-byte name limit.
constexpr size_t kLongestBase = 200;

// Temporary files being written, for the signal handlers. A handler can
// reach no object of ours, so this table alone lives at namespace scope.
// A slot is claimed by one thread (kFree to kFilling), its path written,
// and only then marked kWritten, which is when a handler removes the file;
// the states are lock-free atomics, which a handler may read.
enum SlotState : int { kFree, kFilling, kWritten };
struct PartSlot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free);
PartSlot partSlots[8];

int ClaimSlot(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < static_cast<int>(std::size(partSlots)); ++i) {
    int expected = kFree;
    if (!partSlots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(partSlots[i].path, path.c_str(), path.size() + 1);
    partSlots[i].state.store(kWritten);
    return i;
  }
  return -1;
}

void ReleaseSlot(int& slot) {
  if (slot >= 0) partSlots[slot].state.store(kFree);
  slot = -1;
}

void OnTermination(int number) {
  for (PartSlot& slot : partSlots)
    if (slot.state.load() == kWritten) ::unlink(slot.path);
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

// Whether `name` is one this process's Create makes beside `target`:
// "." + its first bytes + the marker + six lowercase hexadecimal digits.
bool IsReplacementNameOf(std::string_view name, std::string_view target) {
  const std::string_view base = target.substr(0, kLongestBase);
  if (name.size() != 1 + base.size() + kPartMarker.size() + kPartSuffix || name.front() != '.' ||
      name.substr(1, base.size()) != base || name.substr(1 + base.size(), kPartMarker.size()) != kPartMarker)
    return false;
  for (char c : name.substr(name.size() - kPartSuffix))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Removes the entry `name` of `folder` when it is a temporary file an ended
// writer left: a regular file (the entry itself, never a link's target, and
// nothing but a regular file is opened) of this user's, not read-only, that
// no live writer holds locked.
bool RemoveIfStale(int folder, const char* name) {
  struct stat st;
  if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
  const dev_t device = st.st_dev;
  const ino_t inode = st.st_ino;
  Descriptor fd(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  // A writer that is still alive holds its file locked. A read-only file
  // (no write bit) is never deleted, whatever its name.
  return fd.IsOpen() && ::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == device &&
         st.st_ino == inode && st.st_uid == ::geteuid() && !IsReadOnlyMode(st.st_mode) &&
         ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0 && ::unlinkat(folder, name, 0) == 0;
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

// Opens `folder` when it is a real folder of this user's alone; not open
// (errno set, or 0 with `why` told) otherwise.
Descriptor OpenPrivateFolder(const std::string& folder, std::string& why) {
  Descriptor fd(::open(WithoutTrailingSlash(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.IsOpen()) return fd;
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0) return Descriptor();
  if (st.st_uid != ::geteuid()) why = "it belongs to another user";
  else if ((st.st_mode & 077) != 0) why = "others have permissions on it";
  if (!why.empty()) {
    errno = 0;
    return Descriptor();
  }
  return fd;
}

}  // namespace

Status PreparePrivateFolder(const std::string& folder) {
  if (::mkdir(WithoutTrailingSlash(folder).c_str(), 0700) != 0 && errno != EEXIST)
    return Failure{errno, "cannot make the folder " + folder, {}};
  std::string why;
  if (!OpenPrivateFolder(folder, why).IsOpen()) {
    const int code = errno;
    if (why.empty()) why = code == ELOOP || code == ENOTDIR ? "it is not a folder" : std::strerror(code);
    return Failure{code, {}, "the folder " + folder + " is not this user's own (" + why + ")"};
  }
  return {};
}

int RemoveStalePartFiles(const std::string& folder) {
  std::string why;
  const Descriptor parts = OpenPrivateFolder(folder, why);
  if (!parts.IsOpen()) return 0;
  int removed = 0;
  // What cannot be listed is left for a later run.
  (void)ForEachEntry(parts.Get(), [&](const char* name, EntryType) {
    if (IsPartFileName(name) && RemoveIfStale(parts.Get(), name)) ++removed;
    return true;
  });
  return removed;
}

int RemoveStaleReplacements(int folder, std::string_view target) {
  std::vector<std::string> stale;
  // What cannot be listed is left for a later run.
  (void)ForEachEntry(folder, [&](const char* name, EntryType) {
    if (IsReplacementNameOf(name, target)) stale.emplace_back(name);
    return true;
  });
  int removed = 0;
  for (const std::string& name : stale)
    if (RemoveIfStale(folder, name.c_str())) ++removed;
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

unsigned KeptPermissionBits(unsigned oldMode) { return oldMode & 0755; }

ReplacementFile::~ReplacementFile() { Discard(); }

Failure ReplacementFile::Discarded(Failure failure) {
  Discard();
  return failure;
}

Status ReplacementFile::Open(int folder, std::string_view target) {
  Discard();
  // Refused before anything is written, as Commit would refuse it.
  targetFolder_ = folder;
  target_.assign(target);
  if (target_.empty() || target_.find('/') != std::string::npos) return Failure{ENOENT, {}, "no file name"};
  if (Status replaceable = TargetReplaceable(nullptr); !replaceable) return replaceable;
  if (Status created = Create(folder, std::string(), target_); !created) return created;
  // Locked while written, so that a cleaner of stale files leaves it alone.
  ::flock(fd_.Get(), LOCK_EX | LOCK_NB);
  return {};
}

Status ReplacementFile::OpenStaged(const std::string& target, const std::string& partFolder) {
  Discard();
  targetFolder_ = AT_FDCWD;
  target_ = target;
  if (target.empty()) return Failure{ENOENT, {}, "no file name"};
  if (Status created = Create(AT_FDCWD, partFolder, NamePart(target)); !created) return created;
  // A cleaner of stale files leaves a locked file alone.
  ::flock(fd_.Get(), LOCK_EX | LOCK_NB);
  slot_ = ClaimSlot(temp_);
  return {};
}

Status ReplacementFile::Create(int tempFolder, const std::string& prefix, std::string_view targetName) {
  size_ = 0;
  tempFolder_ = tempFolder;
  const std::string base(targetName.substr(0, kLongestBase));
  // A name of our own, created exclusively: an entry of that name already
  // there (a link planted by someone else included) is never used.
  int code = EEXIST;
  for (unsigned attempt = 0; attempt < 100 && code == EEXIST; ++attempt) {
    unsigned mix = 0;
    if (::getrandom(&mix, sizeof mix, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof mix)) {
      struct timespec now;
      ::clock_gettime(CLOCK_MONOTONIC, &now);
      mix = static_cast<unsigned>(now.tv_nsec) ^ (static_cast<unsigned>(::getpid()) << 12) ^
            ((attempt + 1) * 2654435761u);
    }
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%06x", mix & 0xffffffu);
    temp_ = prefix + "." + base + std::string(kPartMarker) + suffix;
    fd_ = Descriptor(::openat(tempFolder, temp_.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
    code = fd_.IsOpen() ? 0 : errno;
  }
  if (code == 0) return {};
  temp_.clear();
  return Fail(code, prefix.empty() ? "cannot create a file beside " + target_
                                   : "cannot create a file in the folder " + prefix);
}

Status ReplacementFile::Write(const void* data, size_t count) {
  if (!fd_.IsOpen()) return Fail(EBADF, "cannot write the file");
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd_.Get(), p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(n < 0 ? errno : ENOSPC, "cannot write the file");
    done += static_cast<size_t>(n);
  }
  size_ += static_cast<int64_t>(count);
  return {};
}

Status ReplacementFile::TargetReplaceable(unsigned* mode) const {
  struct stat st;
  const bool exists = ::fstatat(targetFolder_, target_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && S_ISDIR(st.st_mode)) return Failure{EISDIR, {}, "a folder of that name is in the way"};
  if (exists && IsReadOnlyMode(st.st_mode)) return Failure{EACCES, {}, "the existing file is read-only"};
  if (mode == nullptr) return {};
  if (exists && S_ISREG(st.st_mode)) {
    *mode = KeptPermissionBits(st.st_mode);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    *mode = 0666 & ~mask;
  }
  return {};
}

Status ReplacementFile::Commit() {
  if (!fd_.IsOpen()) return Fail(EBADF, "cannot write the file");
  unsigned mode = 0;
  if (Status replaceable = TargetReplaceable(&mode); !replaceable) return Discarded(replaceable.failure());
  if (::fchmod(fd_.Get(), static_cast<mode_t>(mode)) != 0 || ::fsync(fd_.Get()) != 0)
    return Discarded(Fail(errno, "cannot write the file"));
  // The target may have become read-only or a folder in the meantime. The
  // file is renamed while still open (and, in a private folder, locked), so
  // that no cleaner of stale files can take it away in between; the data
  // is on disk already.
  if (Status replaceable = TargetReplaceable(nullptr); !replaceable) return Discarded(replaceable.failure());
  if (::renameat(tempFolder_, temp_.c_str(), targetFolder_, target_.c_str()) != 0)
    return Discarded(Fail(errno, "cannot replace the file"));
  temp_.clear();
  Discard();
  return {};
}

Status WriteReplacement(int folder, std::string_view target, const std::string& data) {
  ReplacementFile file;
  Status done = file.Open(folder, target);
  if (done) done = file.Write(data.data(), data.size());
  if (done) done = file.Commit();
  return done;
}

void ReplacementFile::Discard() {
  fd_.Reset();
  if (!temp_.empty()) ::unlinkat(tempFolder_, temp_.c_str(), 0);
  temp_.clear();
  ReleaseSlot(slot_);
}

Status ReplaceRegularFile(const std::string& path, const std::string& data) {
  auto fail = [&](int code, std::string reason = {}) {
    return Failure{code, PathForMessage(path), std::move(reason)};
  };
  const std::string_view name = NamePart(path);
  if (name.empty() || name == "." || name == "..") return fail(EISDIR);
  Result<Descriptor> folder = OpenFolderOf(path);
  if (!folder) return fail(folder.code());
  const EntryType type = TypeOfEntry(folder->Get(), name);
  if (type != EntryType::kMissing && type != EntryType::kRegular)
    return fail(type == EntryType::kLink ? ELOOP : EINVAL,
                type == EntryType::kLink ? "is a symbolic link; nothing was written"
                                         : "is not a regular file; nothing was written");
  // Another user's file in a folder open to all is not put aside for ours.
  struct stat st;
  if (type == EntryType::kRegular &&
      ::fstatat(folder->Get(), std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      ForeignEntryOfSharedFolder(folder->Get(), st.st_uid))
    return ForeignEntryFailure(path);
  if (Status written = WriteReplacement(folder->Get(), name, data); !written) return fail(written.code());
  return {};
}

Status ReplaceFileContents(const std::string& path, const std::string& data) {
  if (path.empty()) return Fail(ENOENT, path);
  if (IsReadOnly(path)) return Fail(EACCES, path);
  // Replace the file a symbolic link points at, not the link itself.
  std::string target = path;
  struct stat lst;
  if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return Fail(errno, path);
    target = resolved;
  }
  struct stat st;
  bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return Fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path);

  Result<Descriptor> folder = OpenFolderOf(target);
  if (!folder) return Fail(folder.code(), path);
  if (Status written = WriteReplacement(folder->Get(), NamePart(target), data); !written)
    return Fail(written.code(), path);
  return {};
}

}  // namespace qv::platform
