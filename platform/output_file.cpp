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

[[noreturn]] void Throw(int code) { throw IoError(code, std::strerror(code)); }

std::string FormatNow(const char* format) {
  std::time_t now = std::time(nullptr);
  struct tm local;
  if (::localtime_r(&now, &local) == nullptr) return {};
  char text[128];
  size_t n = std::strftime(text, sizeof text, format, &local);
  return std::string(text, n);
}

}  // namespace

OutputFile::OutputFile(const std::string& path, Mode mode) {
  const std::string_view name = NamePart(path);
  if (name.empty() || name == "." || name == "..") Throw(ENOENT);
  // The folder is opened once, as named, and the file opened within it, so
  // the folder examined below is the one the file is in.
  const std::string_view folderPart = FolderPart(path);
  int code = 0;
  Descriptor folder = OpenFolder(folderPart.empty() ? std::string(".") : std::string(folderPart), code);
  if (!folder.IsOpen()) Throw(code);
  const std::string entry(name);
  // Never through a symbolic link, and only into a regular file: a link or a
  // FIFO planted where the log goes is refused before a byte is written.
  // O_NONBLOCK keeps a FIFO without reader from stalling the open.
  int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
  if (mode == Mode::kAppend) flags |= O_APPEND;
  // A file made here is ours whatever the umask; only one found here is held
  // to the read-only rule.
  Descriptor fd(::openat(folder.Get(), entry.c_str(), flags | O_CREAT | O_EXCL, 0666));
  const bool created = fd.IsOpen();
  if (!created && errno == EEXIST) fd = Descriptor(::openat(folder.Get(), entry.c_str(), flags));
  if (!fd.IsOpen()) {
    if (errno == ELOOP) throw IoError(ELOOP, path + ": is a symbolic link; nothing was written");
    if (errno == ENXIO) throw IoError(ENXIO, path + ": is not a regular file; nothing was written");
    Throw(errno);
  }
  struct stat st;
  code = ::fstat(fd.Get(), &st) != 0 ? errno : 0;
  if (code == 0 && !S_ISREG(st.st_mode))
    throw IoError(EINVAL, path + ": is not a regular file; nothing was written");
  // Another user's file in a folder open to all is theirs to write.
  if (code == 0 && !created && ForeignEntryOfSharedFolder(folder.Get(), st.st_uid))
    throw IoError(EACCES, ForeignEntryText(path));
  // The read-only rule holds for root too.
  if (code == 0 && !created && IsReadOnlyMode(st.st_mode)) code = EACCES;
  if (code == 0 && mode == Mode::kCreate && ::ftruncate(fd.Get(), 0) != 0) code = errno;
  if (code == 0 && ::fcntl(fd.Get(), F_SETFL, flags & ~(O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW)) != 0)
    code = errno;
  if (code != 0) Throw(code);
  fd_ = std::move(fd);
}

void OutputFile::Write(const std::string& data) {
  if (!fd_.IsOpen()) Throw(EBADF);
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd_.Get(), data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Throw(errno);
    }
    if (n == 0) Throw(ENOSPC);
    done += static_cast<size_t>(n);
  }
}

void OutputFile::Close() {
  const int code = fd_.Close();
  if (code != 0 && code != EINTR) Throw(code);
}

std::string LocalDateText() { return FormatNow("%x"); }
std::string LocalTimeText() { return FormatNow("%X"); }

}  // namespace qv::platform
