// A character device node of a test's own (the kernel's zero device) whose
// opens are watched, for tests that show a device is never opened: opening
// a device can act on it (a watchdog starts, a tape rewinds).
#pragma once

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>

namespace qv::test {

class WatchedDevice {
 public:
  // Makes the node at `path`; Made() is false where that is not allowed.
  explicit WatchedDevice(const std::string& path) {
    if (::mknod(path.c_str(), S_IFCHR | 0444, ::makedev(1, 5)) != 0) return;
    watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ >= 0 && ::inotify_add_watch(watch_, path.c_str(), IN_OPEN) < 0) {
      ::close(watch_);
      watch_ = -1;
    }
  }
  ~WatchedDevice() {
    if (watch_ >= 0) ::close(watch_);
  }
  WatchedDevice(const WatchedDevice&) = delete;
  WatchedDevice& operator=(const WatchedDevice&) = delete;

  bool Made() const { return watch_ >= 0; }
  // True when the node was opened since it was made or since the last call.
  bool Opened() {
    char events[4096];
    bool opened = false;
    while (watch_ >= 0 && ::read(watch_, events, sizeof events) > 0) opened = true;
    return opened;
  }

 private:
  int watch_ = -1;
};

}  // namespace qv::test
