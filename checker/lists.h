// The checker's three plain-text lists: the exception list (files whose
// changes are not reported), the output list (paths of reported findings) and
// the input list (folders to process instead of walking a locality). All hold
// one entry per line; the files written end every line with CR LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace qv {

inline constexpr const char* kExceptionFileName = "except.txt";

// Writes `lines` each followed by CR LF, replacing the file whole once the new
// content is complete. False when it cannot be created or written, and when
// a symbolic link or a special file stands at `path` (never followed nor
// replaced); the failure then names the file and the reason.
platform::Status WriteTextLines(const std::string& path, const std::vector<std::string>& lines);

// The output list holds one path per line, so a path holding a CR or LF
// cannot be an entry; such a finding is left out with this notice (followed
// by the path) in the log and as a message.
inline constexpr const char* kLeftOutOfOutputListText =
    "Left out of the output list, as its path holds a line break: ";
bool FitsOutputList(std::string_view path);

class ExceptionList {
 public:
  // Replaces the entries with the lines of `path`; a failure to read it
  // leaves the list empty. Blank lines are kept: they match no path.
  platform::Status Load(const std::string& path);
  // Writes the list as WriteTextLines does.
  platform::Status Save(const std::string& path) const { return WriteTextLines(path, entries_); }

  // True when an entry equals `path` ignoring ASCII case (whole paths only).
  bool IsExcepted(std::string_view path) const;

  const std::vector<std::string>& Entries() const { return entries_; }
  void SetEntries(std::vector<std::string> entries) { entries_ = std::move(entries); }

 private:
  std::vector<std::string> entries_;
};

// The folders of an input list, each ending in "/", in line order. Empty
// lines name no folder and are left out (a lone "/" would otherwise make the
// run process the root). A failure names the file.
platform::Status ReadInputList(const std::string& path, std::vector<std::string>& folders);

}  // namespace qv
