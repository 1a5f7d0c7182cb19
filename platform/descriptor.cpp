#include "platform/descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace qv::platform {

void Descriptor::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int Descriptor::Close() {
  if (fd_ < 0) return 0;
  const int fd = Release();
  return ::close(fd) == 0 ? 0 : errno;
}

}  // namespace qv::platform
