// Writing text files that must report failures (logs), and the local date
// and time in the user's formats.
#pragma once

#include <string>

#include "platform/descriptor.h"
#include "platform/result.h"

namespace qv::platform {

// A file opened for writing. The read-only rule holds: a file with no write
// bit set is refused (EACCES) even for root. A symbolic link or anything but
// a regular file at `path` is refused, never followed or truncated. Every
// failure names `path` as given (a refused link, special file or another
// user's file with its own reason text); bytes written before a failure stay
// in the file.
class OutputFile {
 public:
  enum class Mode { kCreate, kAppend };  // kCreate truncates; kAppend creates if missing
  static Result<OutputFile> Open(const std::string& path, Mode mode);
  ~OutputFile() = default;  // closes quietly; call Close() to see errors
  OutputFile(OutputFile&&) = default;
  OutputFile& operator=(OutputFile&&) = default;

  Status Write(const std::string& data);
  Status Close();

 private:
  OutputFile(std::string path, Descriptor fd) : path_(std::move(path)), fd_(std::move(fd)) {}

  std::string path_;
  Descriptor fd_;
};

// The current local date in the locale's short date form (%x) and time in its
// time form (%X). The caller chooses the locale with setlocale(LC_TIME, ...).
std::string LocalDateText();
std::string LocalTimeText();

}  // namespace qv::platform
