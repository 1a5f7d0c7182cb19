/*
 * Both closing calls leave -1 behind, so repeating them does nothing.
 */
#include "platform/descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace qv::platform {

void Descriptor::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Status Descriptor::Close() {
  if (fd_ < 0) return {};
  // Cleared before closing, so failure leaves nothing held.
  const int fd = Release();
  if (::close(fd) != 0) return Fail(errno);
  return {};
}

}  // namespace qv::platform
