// Private-profile INI files with the behaviour Windows programs rely on:
// section and key names match ignoring ASCII case; a value read loses its
// leading and trailing blanks and tabs and then one pair of matching quotes
// around it ("..." or '...'), so a text that needs its own blanks is quoted
// in the file; writing one key leaves every other line untouched. A line
// ends with CR LF, LF or a lone CR, for the reader and the writer alike.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace qv::platform {

// The message of a refused write of the profile `file`: "Unable to write to
// <file>", then on a second line what failed and the system's reason
// ("<path>: <reason>").
std::string ProfileWriteErrorText(const std::string& file, const Failure& failure);

// A value as the reader gives it: text after a NUL byte dropped, blanks and
// tabs trimmed from both ends, then one pair of matching surrounding quotes
// removed.
std::string_view ProfileValue(std::string_view raw);

// An INI file read once into memory. A missing, unreadable or non-regular
// file reads as empty. Only the first section of a name counts, and within
// it the first line of a key.
class ProfileReader {
 public:
  explicit ProfileReader(const std::string& path);

  // The value of `key` in `section`, or `fallback` when there is none. One
  // pass over the section.
  std::string Get(std::string_view section, std::string_view key,
                  std::string_view fallback) const;

  // The values of many keys of one section in one pass over it, so that
  // reading every text of a large file stays linear in its size: entry i is
  // the value of keys[i], or nothing when the section lacks it.
  std::vector<std::optional<std::string>> GetAll(std::string_view section,
                                                 std::span<const std::string_view> keys) const;

  bool Loaded() const { return loaded_; }

 private:
  // Calls `entry(name, rawValue)` for each key line of the first section
  // named `section` until it returns false.
  template <typename F>
  void ForEachEntry(std::string_view section, F&& entry) const;

  std::string data_;
  bool loaded_ = false;
};

// One-shot read, for callers that need a single key.
std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view fallback);

// Sets one key; the value is written as given (cut at a NUL byte or a line
// break), in double quotes when it has blanks at either end or is wholly in
// quotes, so that reading it gives it back unchanged. The file is created when missing; a new section is appended at the
// end, a new key after the last entry of its section, and an existing key's
// line is replaced in place. The new file is written beside the old one and
// renamed over it, so a failure keeps the old file whole. A failure (the file
// is read-only or cannot be read or written) names the file as
// PathForMessage gives it.
Status WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view value);

}  // namespace qv::platform
