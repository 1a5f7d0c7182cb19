// Shared by the reader fuzz targets: a private folder for the run (on a
// memory file system when there is one) and a file written into it.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace qv::fuzz {

// The folder, ending in "/", made once per process.
inline const std::string& Folder() {
  static const std::string folder = [] {
    std::string pattern = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                          "/qv-fuzz-readers.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) abort();
    return pattern + "/";
  }();
  return folder;
}

// Writes `bytes` to Folder() + `name` (replacing it) and returns the path.
inline std::string WriteFile(const std::string& name, std::string_view bytes) {
  std::string path = Folder() + name;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) abort();
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) abort();
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return path;
}

// Stops the run with a finding when `ok` is false.
inline void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace qv::fuzz
