#include "platform/dirfd.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <utility>

#include "platform/files.h"

namespace qv::platform {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;

// std::string_view is not NUL-terminated; names are short, so copy them.
std::string Z(std::string_view s) { return std::string(s); }

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// Without RENAME_NOREPLACE on some file systems: a hard link refuses an
// existing target just the same.
Status LinkRename(int folder, const std::string& from, const std::string& to) {
  if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return Fail(errno, from);
  if (::unlinkat(folder, from.c_str(), 0) != 0) {
    const int error = errno;
    ::unlinkat(folder, to.c_str(), 0);
    return Fail(error, from);
  }
  return {};
}

// A name of an entry of the folder itself: no way elsewhere, not the
// folder or its parent.
bool PlainName(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos && name != "." && name != "..";
}

// The refusals of a change: a read-only file, and an entry that is another
// file than the one the caller means.
Failure ReadOnlyRefused(const std::string& name) { return Failure{EPERM, name, "is read-only; nothing was changed"}; }
Failure ChangedRefused(const std::string& name) {
  return Failure{ESTALE, name, "is no longer the file tested; nothing was changed"};
}

// Whether the entry is still the regular file `expected` (when given), and
// not read-only or a folder. A refusal names `name`.
Status MayChange(int folder, const std::string& name, const FileIdentity* expected) {
  struct stat st;
  if (!PlainName(name)) return Fail(EINVAL, name);
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Fail(errno, name);
  if (S_ISDIR(st.st_mode)) return Fail(EISDIR, name);
  if (IsReadOnlyMode(st.st_mode)) return ReadOnlyRefused(name);
  if (expected != nullptr && (!S_ISREG(st.st_mode) || IdentityOf(st) != *expected))
    return ChangedRefused(name);
  return {};
}

}  // namespace

bool IdentityOfOpen(int fd, FileIdentity& identity) {
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return false;
  identity = IdentityOf(st);
  return true;
}

bool InstanceOfOpen(int fd, FileInstance& instance) {
  instance = FileInstance();
  if (!IdentityOfOpen(fd, instance.identity)) return false;
  struct statx stx;
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_BTIME, &stx) == 0 &&
      (stx.stx_mask & STATX_BTIME) != 0) {
    instance.hasBirth = true;
    instance.birthSeconds = stx.stx_btime.tv_sec;
    instance.birthNanoseconds = stx.stx_btime.tv_nsec;
  }
  // The ioctl's argument is an int, whatever its name says.
  int generation = 0;
  if (::ioctl(fd, FS_IOC_GETVERSION, &generation) == 0) {
    instance.hasGeneration = true;
    instance.generation = static_cast<uint32_t>(generation);
  }
  return true;
}

namespace {

// The entry opened for reading while it is the regular file `identity`,
// with its instance.
Descriptor OpenEntryOf(int folder, std::string_view name, const FileIdentity& identity,
                       FileInstance& instance) {
  const std::string entry(name);
  if (entry.empty() || entry.find('/') != std::string::npos) return Descriptor();
  // The type first, so that a device or FIFO put there is never opened.
  struct stat st;
  if (::fstatat(folder, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
      IdentityOf(st) != identity)
    return Descriptor();
  Descriptor fd(::openat(folder, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.IsOpen() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      !InstanceOfOpen(fd.Get(), instance) || instance.identity != identity)
    return Descriptor();
  return fd;
}

}  // namespace

bool InstanceOfEntry(int folder, std::string_view name, const FileIdentity& identity,
                     FileInstance& instance) {
  return OpenEntryOf(folder, name, identity, instance).IsOpen();
}

Descriptor PinInstance(int folder, std::string_view name, const FileInstance& tested) {
  if (!tested.Distinct()) return Descriptor();
  FileInstance now;
  Descriptor fd = OpenEntryOf(folder, name, tested.identity, now);
  if (!fd.IsOpen()) return Descriptor();
  // What `tested` knows must be known now and equal; the rest is not asked.
  if (tested.hasBirth && (!now.hasBirth || now.birthSeconds != tested.birthSeconds ||
                          now.birthNanoseconds != tested.birthNanoseconds))
    return Descriptor();
  if (tested.hasGeneration && (!now.hasGeneration || now.generation != tested.generation))
    return Descriptor();
  return fd;
}

Result<Descriptor> OpenFolder(const std::string& path) {
  if (path.empty()) return Fail(ENOENT, path);
  Descriptor fd(::open(path.c_str(), kFolderFlags));
  if (!fd.IsOpen()) return Fail(errno, path);
  return fd;
}

Result<Descriptor> OpenFolderOf(const std::string& path) {
  const std::string_view folder = FolderPart(path);
  return OpenFolder(folder.empty() ? std::string(".") : std::string(folder));
}

namespace {

// These name nothing in a failure: the public calls name the way asked for.
Result<Descriptor> OpenStepwise(int root, std::string_view relative);

// One way shorter than the system's path limit, beneath `root`.
Result<Descriptor> OpenFolderBeneathAtOnce(int root, std::string_view relative) {
  const std::string path(relative);
  // Whether the kernel has openat2, asked once: a call without its open_how
  // fails at once, with ENOSYS only where the call is missing.
  static const bool haveOpenat2 = ::syscall(SYS_openat2, AT_FDCWD, "/", nullptr, 0) >= 0 || errno != ENOSYS;
  if (haveOpenat2) {
    struct open_how how = {};
    how.flags = kFolderFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd = ::syscall(SYS_openat2, root, path.c_str(), &how, sizeof how);
    if (fd >= 0) return Descriptor(static_cast<int>(fd));
    // EAGAIN: a rename elsewhere raced the lookup; the walk one part at a
    // time below is as safe and does not need to retry.
    if (errno != ENOSYS && errno != EPERM && errno != EAGAIN) return Fail(errno);
  }
  return OpenStepwise(root, relative);
}

// The one-part-at-a-time way.
Result<Descriptor> OpenStepwise(int root, std::string_view relative) {
  const std::string path(relative);
  // One part at a time, each opened without following a link; ".." and an
  // absolute path are refused.
  if (!path.empty() && path[0] == '/') return Fail(EXDEV);
  Descriptor current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  if (!current.IsOpen()) return Fail(errno);
  size_t at = 0;
  while (at < path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return Fail(EXDEV);
    int fd = ::openat(current.Get(), part.c_str(), kFolderFlags | O_NOFOLLOW);
    if (fd < 0) return Fail(errno);
    current = Descriptor(fd);
  }
  return current;
}

}  // namespace

Result<Descriptor> OpenFolderBeneath(int root, std::string_view relative) {
  const std::string_view asked = relative;
  while (!relative.empty() && relative.back() == '/') relative.remove_suffix(1);
  if (relative.empty()) relative = ".";
  // A way longer than the system takes in one call is gone in pieces cut
  // after a "/", each opened beneath the folder the piece before reached, so
  // the whole way still never leaves `root` nor passes a link.
  Descriptor reached;
  int from = root;
  while (relative.size() >= PATH_MAX) {
    const size_t cut = relative.rfind('/', PATH_MAX - 1);
    // One part longer than any name can be.
    if (cut == std::string_view::npos || cut == 0) return Fail(ENAMETOOLONG, std::string(asked));
    Result<Descriptor> piece = OpenFolderBeneathAtOnce(from, relative.substr(0, cut));
    if (!piece) return Fail(piece.code(), std::string(asked));
    reached = std::move(*piece);
    from = reached.Get();
    relative.remove_prefix(cut);
    while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
    if (relative.empty()) return reached;
  }
  Result<Descriptor> fd = OpenFolderBeneathAtOnce(from, relative);
  if (!fd) return Fail(fd.code(), std::string(asked));
  return fd;
}

Result<Descriptor> OpenFolderBeneathStepwise(int root, std::string_view relative) {
  Result<Descriptor> fd = OpenStepwise(root, relative);
  if (!fd) return Fail(fd.code(), std::string(relative));
  return fd;
}

namespace {

// Links followed on one way at most, as the kernel's own bound.
constexpr int kMaxLinks = 40;

// The link `part` of `folder` (`way` spells the way to it), when it may be
// followed, read into `target`.
// A link of anyone but root and the running user is refused.
Status ReadTrustedLink(int folder, const std::string& part, std::string_view way, const struct stat& st,
                       const std::string& shown, std::string& target) {
  if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
    Failure refused = Fail(EACCES, shown);
    refused.reason = "reached through the symbolic link " + std::string(way) + " of another user (uid " +
                     std::to_string(st.st_uid) + "), which is not followed";
    return refused;
  }
  target.assign(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
  const ssize_t n = ::readlinkat(folder, part.c_str(), target.data(), target.size());
  if (n < 0) return Fail(errno, shown);
  // A link rewritten longer since it was looked at is read again next time.
  if (static_cast<size_t>(n) >= target.size()) return Fail(EAGAIN, shown);
  target.resize(static_cast<size_t>(n));
  if (target.empty()) return Fail(ENOENT, shown);
  return {};
}

}  // namespace

Result<ReachedEntry> ReachEntry(std::string_view path) {
  const std::string shown(path);
  if (path.empty()) return Fail(ENOENT, shown);
  Descriptor current(::open(path.front() == '/' ? "/" : ".", kFolderFlags));
  if (!current.IsOpen()) return Fail(errno, shown);
  // What is left of the way, relative to `current`.
  std::string rest(path);
  size_t at = 0;
  int links = 0;
  std::string target;
  for (;;) {
    while (at < rest.size() && rest[at] == '/') ++at;
    size_t end = rest.find('/', at);
    if (end == std::string::npos) end = rest.size();
    std::string part = rest.substr(at, end - at);
    size_t next = end;
    while (next < rest.size() && rest[next] == '/') ++next;
    const bool last = next >= rest.size();
    if (part.empty() || part == ".") {
      if (last) return ReachedEntry{std::move(current), "."};
      at = next;
      continue;
    }
    struct stat st;
    if (!last || part == "..") {
      int fd = ::openat(current.Get(), part.c_str(), kFolderFlags | O_NOFOLLOW);
      if (fd >= 0) {
        current = Descriptor(fd);
        if (last) return ReachedEntry{std::move(current), "."};
        at = next;
        continue;
      }
      const int error = errno;
      // A link is told apart from anything else that is not a folder.
      if ((error != ELOOP && error != ENOTDIR) ||
          ::fstatat(current.Get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
        return Fail(error, shown);
    } else if (::fstatat(current.Get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
      // The last part, no link: the caller's open tells what it is.
      return ReachedEntry{std::move(current), std::move(part)};
    }
    if (++links > kMaxLinks) return Fail(ELOOP, shown);
    const std::string_view way = std::string_view(rest).substr(0, end);
    if (Status read = ReadTrustedLink(current.Get(), part, way, st, shown, target); !read) return read.failure();
    // The link's target stands in its place; the rest of the way follows it.
    const bool trailingSlash = end < rest.size();
    rest = target + (trailingSlash ? "/" + rest.substr(next) : std::string());
    at = 0;
    if (target.front() == '/') {
      current = Descriptor(::open("/", kFolderFlags));
      if (!current.IsOpen()) return Fail(errno, shown);
    }
  }
}

Result<Descriptor> ReachFolder(std::string_view path) {
  Result<ReachedEntry> reached = ReachEntry(path);
  if (!reached) return reached.failure();
  if (reached->name == ".") return std::move(reached->folder);
  Descriptor fd(::openat(reached->folder.Get(), reached->name.c_str(), kFolderFlags | O_NOFOLLOW));
  if (!fd.IsOpen()) return Fail(errno, std::string(path));
  return fd;
}

namespace {

// What OpenFileIn and TakeFileOpenedAhead keep of an open descriptor: a
// regular file only, and, for one opened ahead (`named`), only while it
// still has a name.
Result<OpenedFile> RegularFileOnly(Descriptor fd, std::string_view name, bool named) {
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0) return Fail(errno, std::string(name));
  if (!S_ISREG(st.st_mode)) return Fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, std::string(name));
  if (named && st.st_nlink == 0) return Fail(ENOENT, std::string(name));
  OpenedFile file;
  file.fd = std::move(fd);
  file.identity = IdentityOf(st);
  file.size = static_cast<int64_t>(st.st_size);
  file.executable = HasExecuteBit(st.st_mode);
  return file;
}

}  // namespace

Result<OpenedFile> OpenFileIn(int folder, std::string_view name, EntryOpen rule) {
  if (name.empty()) return Fail(ENOENT, std::string(name));
  // A FIFO opens without waiting and is refused below; a link is followed
  // only to a regular file, so one pointed at a device never opens it.
  Result<Descriptor> fd = OpenForReadingAt(folder, Z(name).c_str(), rule);
  if (!fd) return fd.failure();
  return RegularFileOnly(std::move(*fd), name, false);
}

Result<OpenedFile> TakeFileOpenedAhead(Descriptor fd, int folder, std::string_view name) {
  if (!fd.IsOpen()) return Fail(ENOENT, std::string(name));
  Result<OpenedFile> file = RegularFileOnly(std::move(fd), name, true);
  if (file && !EntryIsFile(folder, name, file->identity)) return Fail(ENOENT, std::string(name));
  return file;
}

bool EntryIsFile(int folder, std::string_view name, const FileIdentity& opened) {
  struct stat st;
  return !name.empty() && ::fstatat(folder, Z(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         IdentityOf(st) == opened;
}

bool ExecutableEntry(int folder, std::string_view name) {
  struct stat st;
  return !name.empty() && ::fstatat(folder, Z(name).c_str(), &st, 0) == 0 && S_ISREG(st.st_mode) &&
         HasExecuteBit(st.st_mode);
}

EntryType TypeOfEntry(int folder, std::string_view name) {
  struct stat st;
  if (name.empty() || ::fstatat(folder, Z(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return EntryType::kMissing;
  if (S_ISREG(st.st_mode)) return EntryType::kRegular;
  if (S_ISDIR(st.st_mode)) return EntryType::kFolder;
  if (S_ISLNK(st.st_mode)) return EntryType::kLink;
  return EntryType::kOther;
}

Status ForEachEntry(int folder, const std::function<bool(const char* name, EntryType type)>& entry,
                    bool withDots) {
  // Read straight from the open folder, from its beginning: no second
  // descriptor and none of the checks a directory stream makes on it.
  if (::lseek(folder, 0, SEEK_SET) != 0) return Fail(errno);
  alignas(struct dirent64) char buffer[32 * 1024];
  for (;;) {
    const ssize_t n = ::getdents64(folder, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(errno);
    if (n == 0) return {};
    for (ssize_t at = 0; at < n;) {
      const auto* d = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += d->d_reclen;
      const char* name = d->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) {
        if (withDots && !entry(name, EntryType::kFolder)) return {};
        continue;
      }
      EntryType type = EntryType::kOther;
      switch (d->d_type) {
        case DT_REG: type = EntryType::kRegular; break;
        case DT_DIR: type = EntryType::kFolder; break;
        case DT_LNK: type = EntryType::kLink; break;
        case DT_UNKNOWN: type = EntryType::kUnknown; break;
        default: break;
      }
      if (!entry(name, type)) return {};
    }
  }
}

Status DeleteEntry(int folder, std::string_view nameView, const FileIdentity* expected) {
  const std::string name(nameView);
  if (Status may = MayChange(folder, name, expected); !may) return may;
  if (::unlinkat(folder, name.c_str(), 0) != 0) return Fail(errno, name);
  return {};
}

Status RenameEntry(int folder, std::string_view fromView, std::string_view toView, const FileIdentity* expected) {
  const std::string from(fromView), to(toView);
  if (!PlainName(to)) return Fail(EINVAL, to);
  if (Status may = MayChange(folder, from, expected); !may) return may;
  if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return Fail(errno, from);
  return LinkRename(folder, from, to);
}

bool ForeignEntryOfSharedFolder(int folder, uint32_t entryOwner) {
  struct stat st;
  if (::fstat(folder, &st) != 0) return true;
  if ((st.st_mode & S_ISVTX) == 0 || (st.st_mode & S_IWOTH) == 0) return false;
  return entryOwner != ::geteuid() && entryOwner != st.st_uid;
}

Failure ForeignEntryFailure(const std::string& path) {
  return Failure{EACCES, path, "belongs to another user in a folder open to all; nothing was written"};
}

std::string_view FolderPart(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string_view NamePart(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

Status RenameEntryDisarmed(int folder, std::string_view fromView, std::string_view to,
                           const FileIdentity* expected) {
  const std::string from(fromView);
  if (from.empty() || from.find('/') != std::string::npos) return Fail(EINVAL, from);
  // The type first, so that a device or FIFO put there is never opened.
  struct stat st;
  if (::fstatat(folder, from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Fail(errno, from);
  if (!S_ISREG(st.st_mode)) return Fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, from);
  if (IsReadOnlyMode(st.st_mode)) return ReadOnlyRefused(from);
  if (expected != nullptr && IdentityOf(st) != *expected)
    return ChangedRefused(from);
  const FileIdentity seen = IdentityOf(st);
  Descriptor fd(::openat(folder, from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.IsOpen()) return Fail(errno, from);
  if (::fstat(fd.Get(), &st) != 0) return Fail(errno, from);
  if (!S_ISREG(st.st_mode) || IdentityOf(st) != seen)
    return ChangedRefused(from);
  // The bits are changed on the file opened, never through its name again.
  const mode_t before = st.st_mode & 07777;
  const mode_t after = before & ~static_cast<mode_t>(S_IXUSR | S_IXGRP | S_IXOTH | S_ISUID | S_ISGID);
  if (after != before && ::fchmod(fd.Get(), after) != 0) return Fail(errno, from);
  Status renamed = RenameEntry(folder, from, to, &seen);
  if (!renamed && after != before) (void)::fchmod(fd.Get(), before);
  return renamed;
}

}  // namespace qv::platform
