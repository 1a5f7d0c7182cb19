#include "platform/staged_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace qv::platform {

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

bool StagedFile::Open(const std::string& target) {
  Discard();
  error_.clear();
  size_ = 0;
  if (target.empty()) {
    Fail("no file name", 0);
    return false;
  }
  target_ = target;
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // Room for the dot and the suffix within the usual 255-byte name limit.
  if (base.size() > 200) base.resize(200);
  temp_ = folder + "." + base + ".part-XXXXXX";
  fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    Fail("cannot create a file in the folder", errno);
    temp_.clear();
    return false;
  }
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
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    Fail("cannot write the file", errno);
    ::unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    Fail("cannot replace the file", errno);
    ::unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  temp_.clear();
  return true;
}

void StagedFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

}  // namespace qv::platform
