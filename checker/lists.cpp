#include "checker/lists.h"

#include <cerrno>

#include "platform/ascii.h"
#include "platform/files.h"

namespace qv {

bool WriteTextLines(const std::string& path, const std::vector<std::string>& lines,
                    std::string* error) {
  if (path.empty()) return false;
  std::string text;
  for (const std::string& line : lines) text.append(line).append("\r\n");
  return platform::ReplaceRegularFile(path, text, error);
}

bool FitsOutputList(std::string_view path) {
  return path.find_first_of("\r\n") == std::string_view::npos;
}

bool ExceptionList::Load(const std::string& path, int* error) {
  errno = 0;
  if (platform::ReadTextLines(path, entries_)) return true;
  if (error != nullptr) *error = errno != 0 ? errno : EIO;
  entries_.clear();
  return false;
}

bool ExceptionList::IsExcepted(std::string_view path) const {
  for (const std::string& entry : entries_)
    if (platform::EqualsIgnoreAsciiCase(entry, path)) return true;
  return false;
}

bool ReadInputList(const std::string& path, std::vector<std::string>& folders) {
  folders.clear();
  std::vector<std::string> lines;
  if (!platform::ReadTextLines(path, lines)) return false;
  for (std::string& line : lines) {
    if (line.empty()) continue;
    if (line.back() != '/') line.push_back('/');
    folders.push_back(std::move(line));
  }
  return true;
}

}  // namespace qv
