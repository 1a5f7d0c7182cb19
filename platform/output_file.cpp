#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/dirfd.h"
#include "platform/files.h"

namespace qv::platform {

namespace {

std::string FormatNow(const char* format) {
  std::time_t now = std::time(nullptr);
  struct tm local;
  if (::localtime_r(&now, &local) == nullptr) return {};
  char text[128];
  size_t n = std::strftime(text, sizeof text, format, &local);
  return std::string(text, n);
}

}  // namespace

Result<OutputFile> OutputFile::Open(const std::string& path, Mode mode) {
  auto fail = [&](int code, std::string reason = {}) { return Failure{code, path, std::move(reason)}; };
  const std::string_view name = NamePart(path);
  if (name.empty() || name == "." || name == "..") return fail(ENOENT);
  // The folder is opened once, as named, and the file opened within it, so
  // the folder examined below is the one the file is in.
  Result<Descriptor> folder = OpenFolderOf(path);
  if (!folder) return fail(folder.code());
  const std::string entry(name);
  // Never through a symbolic link, and only into a regular file: a link or a
  // FIFO planted where the log goes is refused before a byte is written.
  // O_NONBLOCK keeps a FIFO without reader from stalling the open.
  int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
  if (mode == Mode::kAppend) flags |= O_APPEND;
  // A file made here is ours whatever the umask; only one found here is held
  // to the read-only rule.
  Descriptor fd(::openat(folder->Get(), entry.c_str(), flags | O_CREAT | O_EXCL, 0666));
  const bool created = fd.IsOpen();
  if (!created && errno == EEXIST) fd = Descriptor(::openat(folder->Get(), entry.c_str(), flags));
  if (!fd.IsOpen()) {
    if (errno == ELOOP) return fail(ELOOP, "is a symbolic link; nothing was written");
    if (errno == ENXIO) return fail(ENXIO, "is not a regular file; nothing was written");
    return fail(errno);
  }
  struct stat st;
  int code = ::fstat(fd.Get(), &st) != 0 ? errno : 0;
  if (code == 0 && !S_ISREG(st.st_mode)) return fail(EINVAL, "is not a regular file; nothing was written");
  // Another user's file in a folder open to all is theirs to write.
  if (code == 0 && !created && ForeignEntryOfSharedFolder(folder->Get(), st.st_uid))
    return ForeignEntryFailure(path);
  // The read-only rule holds for root too.
  if (code == 0 && !created && IsReadOnlyMode(st.st_mode)) code = EACCES;
  if (code == 0 && mode == Mode::kCreate && ::ftruncate(fd.Get(), 0) != 0) code = errno;
  if (code == 0 && ::fcntl(fd.Get(), F_SETFL, flags & ~(O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW)) != 0)
    code = errno;
  if (code != 0) return fail(code);
  return OutputFile(path, std::move(fd));
}

Status OutputFile::Write(const std::string& data) {
  if (!fd_.IsOpen()) return Fail(EBADF, path_);
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd_.Get(), data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno, path_);
    }
    if (n == 0) return Fail(ENOSPC, path_);
    done += static_cast<size_t>(n);
  }
  return {};
}

Status OutputFile::Close() {
  const Status closed = fd_.Close();
  if (!closed && closed.code() != EINTR) return Fail(closed.code(), path_);
  return {};
}

std::string LocalDateText() { return FormatNow("%x"); }
std::string LocalTimeText() { return FormatNow("%X"); }

}  // namespace qv::platform
