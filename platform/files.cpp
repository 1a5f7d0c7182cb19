/*
 * Opens regular files for reading, reads them at an offset, whole or by line, and answers
 * questions about paths and modes. Opening by path goes through OpenForReadingAt, which hands
 * links to OpenThroughLink; ReadOnlyFile::Open then refuses a descriptor that is not of a regular
 * file. The whole-file and line readers loop over ReadAt, which rests on ReadFullyAt. Failures
 * carry errno values, so errno must survive cleanup.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>


namespace qv::platform {

namespace {

constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// Opens what the link `name` (in `folder`) leads to when it is a regular
// file. The link is resolved once, without opening its target, and the file
// found is opened through that resolution.
int OpenThroughLink(int folder, const char* name) {
  Descriptor where(::openat(folder, name, O_PATH | O_CLOEXEC));
  if (!where.IsOpen()) return -1;
  struct stat st;
  int fd = -1;
  if (::fstat(where.Get(), &st) != 0) {
    // errno as fstat left it
  } else if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
  } else {
    // `where` has to stay open until this call is done, because the /proc path names it by its
    // number.
    fd = ::open(("/proc/self/fd/" + std::to_string(where.Get())).c_str(), kReadFlags);
    // Without /proc the link is followed by name as a last resort.
    if (fd < 0 && errno == ENOENT) fd = ::openat(folder, name, kReadFlags);
  }
  // Closing `where` may overwrite errno, and OpenForReadingAt builds its failure from the value
  // left here.
  const int error = errno;
  where.Reset();
  errno = error;
  return fd;
}

}  // namespace

Result<Descriptor> OpenForReadingAt(int folder, const char* name, EntryOpen rule) {
  if (rule == EntryOpen::kRegularFileOnly) {
    // The entry is judged without being opened, so a device refused here never sees an open.
    struct stat st;
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Fail(errno, name);
    if (S_ISLNK(st.st_mode)) return Fail(ELOOP, name);
    if (!S_ISREG(st.st_mode)) return Fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, name);
  }
  // O_NONBLOCK keeps a FIFO from stalling the open; callers refuse it after.
  int fd = ::openat(folder, name, kReadFlags | O_NOFOLLOW);
  // O_NOFOLLOW makes openat fail with ELOOP on a link, so only links take this detour. Under
  // kNoLink that ELOOP becomes the failure.
  if (fd < 0 && errno == ELOOP && rule == EntryOpen::kLinkToRegularFile) fd = OpenThroughLink(folder, name);
  if (fd < 0) return Fail(errno, name);
  return Descriptor(fd);
}

Result<Descriptor> OpenForReading(const std::string& path) { return OpenForReadingAt(AT_FDCWD, path.c_str()); }

Result<ReadOnlyFile> ReadOnlyFile::Open(const std::string& path) {
  Result<Descriptor> fd = OpenForReading(path);
  if (!fd) return fd.failure();
  struct stat st;
  // The descriptor is examined rather than the path, which may name something else by now.
  if (::fstat(fd->Get(), &st) != 0) return Fail(errno, path);
  if (!S_ISREG(st.st_mode)) return Fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path);
  return ReadOnlyFile(std::move(*fd));
}

int64_t ReadOnlyFile::Size() const {
  struct stat st;
  if (!fd_.IsOpen() || ::fstat(fd_.Get(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

Result<int64_t> ReadOnlyFile::ReadAt(void* buffer, size_t count, int64_t offset) const {
  return ReadFullyAt(fd_.Get(), buffer, count, offset);
}

Result<int64_t> ReadFullyAt(int fd, void* buffer, size_t count, int64_t offset) {
  if (fd < 0) return Fail(EBADF);
  if (offset < 0) return Fail(EINVAL);
  char* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    // pread may give fewer bytes than asked, so only 0 marks the end: asking 100 bytes of a
    // 60-byte file can give 60, then 0, and the result is 60. An error discards the bytes counted
    // so far.
    ssize_t n = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

Result<std::string> ReadWholeFile(const std::string& path) {
  Result<ReadOnlyFile> file = ReadOnlyFile::Open(path);
  if (!file) return file.failure();
  std::string out;
  char buffer[65536];
  // Size() is not consulted: reading until 0 bytes come back also suits a file that grows
  // meanwhile or reports size 0, as many in /proc do.
  for (int64_t offset = 0;;) {
    Result<int64_t> n = file->ReadAt(buffer, sizeof buffer, offset);
    if (!n) return Fail(n.code(), path);
    if (*n == 0) return out;
    out.append(buffer, static_cast<size_t>(*n));
    offset += *n;
  }
}

Result<std::vector<std::string>> ReadTextLines(const std::string& path) {
  Result<std::string> text = ReadWholeFile(path);
  if (!text) return text.failure();
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text->size()) {
    size_t end = text->find('\n', start);
    // `next` is set before a CR is trimmed off `end`. For "a\r\nb", `end` is 2 and `next` 3;
    // trimming leaves "a", then "b" follows. A final LF adds no empty line.
    size_t next = end == std::string::npos ? text->size() : end + 1;
    if (end == std::string::npos) end = text->size();
    if (end > start && (*text)[end - 1] == '\r') --end;
    lines.emplace_back(*text, start, end - start);
    start = next;
  }
  return lines;
}

Status ForEachTextLine(const std::string& path, const std::function<void(std::string_view)>& line) {
  Result<ReadOnlyFile> file = ReadOnlyFile::Open(path);
  if (!file) return file.failure();
  std::string pending;
  std::vector<char> buffer(1 << 16);
  auto emit = [&](std::string_view text) {
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    line(text);
  };
  for (int64_t offset = 0;;) {
    Result<int64_t> n = file->ReadAt(buffer.data(), buffer.size(), offset);
    if (!n) return Fail(n.code(), path);
    if (*n == 0) break;
    offset += *n;
    std::string_view block(buffer.data(), static_cast<size_t>(*n));
    for (size_t end; (end = block.find('\n')) != std::string_view::npos;) {
      // A line wholly inside the block is passed without a copy; one begun earlier is completed in
      // `pending`. Both buffers are reused, so the view holds only during the call. As `emit`
      // trims the CR, a CR LF split between blocks still ends one line.
      if (pending.empty()) {
        emit(block.substr(0, end));
      } else {
        pending.append(block.substr(0, end));
        emit(pending);
        pending.clear();
      }
      block.remove_prefix(end + 1);
    }
    pending.append(block);
  }
  if (!pending.empty()) emit(pending);
  return {};
}

bool FileExists(const std::string& path) {
  struct stat st;
  // stat follows links, so a dangling link counts as missing, while a FIFO or device counts as
  // existing.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool HasExecuteBit(unsigned mode) { return (mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0; }

// The mode bits decide, not access(), which root can pass regardless: 0444 is read-only, 0644 is
// not.
bool IsReadOnlyMode(unsigned mode) { return S_ISREG(mode) && (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

bool IsReadOnly(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && IsReadOnlyMode(st.st_mode);
}

std::string ShortPath(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 ? path : std::string();
}

std::string PathForMessage(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  char here[PATH_MAX];
  // When the current folder cannot be told, for instance because it was removed, the relative name
  // is shown as given.
  if (::getcwd(here, sizeof here) == nullptr) return path;
  std::string folder = here;
  if (folder.back() != '/') folder += '/';
  return folder + path;
}

std::string FileErrorText(std::string_view text, const std::string& path, int error) {
  std::string message(text);
  message.append("\n").append(PathForMessage(path)).append(": ").append(std::strerror(error));
  return message;
}

}  // namespace qv::platform
