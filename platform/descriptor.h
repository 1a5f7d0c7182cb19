// An owned file descriptor: the one type every holder of a descriptor in
// the platform layer and above builds on.
#pragma once

#include "platform/result.h"

namespace qv::platform {

// Move-only; closes what it holds when destroyed or given another.
class Descriptor {
 public:
  Descriptor() = default;
  // Takes `fd` (a negative value holds nothing).
  explicit Descriptor(int fd) : fd_(fd < 0 ? -1 : fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.Release();
    }
    return *this;
  }

  bool IsOpen() const { return fd_ >= 0; }
  int Get() const { return fd_; }
  // Gives the descriptor up to the caller, who then closes it.
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes what is held (errors of close are not seen: use Close).
  void Reset();
  // Closes what is held; fails with the errno of a failed close (naming
  // nothing). A descriptor is released by close even when it reports an
  // error, so it is never closed twice.
  Status Close();

 private:
  int fd_ = -1;
};

}  // namespace qv::platform
