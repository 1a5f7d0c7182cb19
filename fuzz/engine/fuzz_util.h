// Shared by the engine's fuzz targets: the input becomes a real file (on a
// memory file system when there is one), and optionally records of the
// target's own, taken from the front of the input.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "scanner/engine/engine.h"

namespace qv::fuzz {

// Reads the input from the front: bytes, small numbers, and the rest.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  int32_t Int32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
    return static_cast<int32_t>(v);
  }
  std::vector<uint8_t> Take(size_t n) {
    n = std::min(n, size_ - pos_);
    std::vector<uint8_t> out(data_ + pos_, data_ + pos_ + n);
    pos_ += n;
    return out;
  }
  std::vector<uint8_t> Rest() { return Take(size_ - pos_); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Writes `bytes` to a file named with `extension` and returns its path.
inline std::string WriteFile(const std::vector<uint8_t>& bytes, const char* extension) {
  static const std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string path = folder + "/qv-fuzz-" + std::to_string(getpid()) + extension;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) abort();
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) abort();
    done += static_cast<size_t>(n);
  }
  close(fd);
  return path;
}

// Keeps record storage alive for one run of the target.
struct Storage {
  std::deque<std::vector<uint8_t>> bytes;
  std::deque<std::string> texts;
};

// The definitions the targets fill with records from their inputs, kept
// from run to run.
inline DefinitionSet& Definitions() {
  static DefinitionSet& set = *new DefinitionSet;
  return set;
}

// The same, prepared for the tables as they stand.
inline const DefinitionSet& Prepared() {
  if (!Definitions().Prepare()) abort();
  return Definitions();
}

// A result must be one of the values the test may return.
inline void CheckResult(TestResult result, int32_t count, bool heuristic) {
  bool ok = result == -1 || result == 0 || (result >= 1 && result <= count) || (heuristic && result == HeuristicHit);
  if (!ok) abort();
}

}  // namespace qv::fuzz
