/*
 * Reads and writes the checker's line-based lists through the platform file helpers and hands
 * failures back as a Status. Both readers empty their destination before they check the result, so
 * a failed read leaves no old entries behind.
 */
#include "checker/lists.h"

#include <cerrno>

#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/replacement_file.h"

namespace qv {

platform::Status WriteTextLines(const std::string& path, const std::vector<std::string>& lines) {
  if (path.empty()) return platform::Fail(ENOENT);
  std::string text;
  for (const std::string& line : lines) text.append(line).append("\r\n");
  // An empty `lines` gives an empty text, and the file is then replaced by an empty one.
  return platform::ReplaceRegularFile(path, text);
}

bool FitsOutputList(std::string_view path) {
  return path.find_first_of("\r\n") == std::string_view::npos;
}

platform::Status ExceptionList::Load(const std::string& path) {
  platform::Result<std::vector<std::string>> lines = platform::ReadTextLines(path);
  entries_.clear();
  if (!lines) return lines.failure();
  entries_ = std::move(*lines);
  return {};
}

bool ExceptionList::IsExcepted(std::string_view path) const {
  for (const std::string& entry : entries_)
    if (platform::EqualsIgnoreAsciiCase(entry, path)) return true;
  return false;
}

platform::Status ReadInputList(const std::string& path, std::vector<std::string>& folders) {
  folders.clear();
  platform::Result<std::vector<std::string>> lines = platform::ReadTextLines(path);
  if (!lines) return lines.failure();
  for (std::string& line : *lines) {
    if (line.empty()) continue;
    // "/data" becomes "/data/", while "/data/" stays as it is.
    if (line.back() != '/') line.push_back('/');
    folders.push_back(std::move(line));
  }
  return {};
}

}  // namespace qv
