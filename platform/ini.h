// Private-profile INI files with the behaviour Windows programs rely on:
// section and key names match ignoring ASCII case, values are raw text
// (blanks kept), and writing one key leaves every other line untouched.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

// Raised when a profile write is refused; what() is "Unable to write to <file>".
class ProfileWriteError : public std::runtime_error {
 public:
  explicit ProfileWriteError(const std::string& file);
};

// An INI file read once into memory; lookups do not touch the disk again.
// A missing, unreadable or non-regular file reads as empty.
class ProfileReader {
 public:
  explicit ProfileReader(const std::string& path);

  // The raw value of the first matching key in the first matching section,
  // or `fallback` when there is none. Text after a NUL byte is dropped.
  std::string Get(std::string_view section, std::string_view key,
                  std::string_view fallback) const;

  bool Loaded() const { return loaded_; }

 private:
  std::vector<std::string> lines_;
  bool loaded_ = false;
};

// One-shot read, for callers that need a single key.
std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view fallback);

// Sets one key. The file is created when missing; a new section is appended
// at the end, a new key after the last entry of its section, and an existing
// key's line is replaced in place. The new file is written beside the old one
// and renamed over it, so a failure keeps the old file whole. Throws
// ProfileWriteError when the file is read-only or cannot be written.
void WriteProfileString(const std::string& path, std::string_view section,
                        std::string_view key, std::string_view value);

}  // namespace qv::platform
