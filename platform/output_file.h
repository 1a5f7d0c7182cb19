// Writing text files that must report failures (logs), and the local date
// and time in the user's formats.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/descriptor.h"

namespace qv::platform {

// A failed file operation; what() is the system's message for the error,
// e.g. "Permission denied" or "No space left on device".
class IoError : public std::runtime_error {
 public:
  IoError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// A file opened for writing. The read-only rule holds: a file with no write
// bit set is refused (EACCES) even for root. A symbolic link or anything but
// a regular file at `path` is refused, never followed or truncated, with the
// path in the error. Every failure throws IoError; bytes written before a
// failure stay in the file.
class OutputFile {
 public:
  enum class Mode { kCreate, kAppend };  // kCreate truncates; kAppend creates if missing
  OutputFile(const std::string& path, Mode mode);
  ~OutputFile() = default;  // closes quietly; call Close() to see errors
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(const std::string& data);
  void Close();

 private:
  Descriptor fd_;
};

// The current local date in the locale's short date form (%x) and time in its
// time form (%X). The caller chooses the locale with setlocale(LC_TIME, ...).
std::string LocalDateText();
std::string LocalTimeText();

}  // namespace qv::platform
