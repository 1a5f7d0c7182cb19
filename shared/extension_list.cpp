/*
 * Picks files by extension or by content. List parsing and matching both cut names with
 * ExtensionOf, so "*.exe;" is stored as ".exe" and matches "A.EXE".
 */
#include "shared/extension_list.h"

#include "platform/ascii.h"

namespace qv {

std::string ExtensionOf(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  size_t separator = name.find_last_of("/\\:");
  // A dot before the last separator belongs to a folder: in "a.b/c" the dot is at 1 and the
  // separator at 3.
  if (separator != std::string_view::npos && separator > dot) return {};
  return std::string(name.substr(dot));
}

void ParseExtensionList(std::string_view text, ExtensionList& list) {
  list.clear();
  size_t start = 0;
  for (size_t semicolon = text.find(';'); semicolon != std::string_view::npos;
       semicolon = text.find(';', start)) {
    // A segment without a dot adds an empty entry, which equals the extension of a name that has
    // none.
    list.push_back(ExtensionOf(text.substr(start, semicolon - start)));
    start = semicolon + 1;
  }
}

bool MatchesExtensionList(std::string_view fileName, const ExtensionList& list) {
  std::string extension = ExtensionOf(fileName);
  for (const std::string& entry : list)
    if (platform::EqualsIgnoreAsciiCase(extension, entry)) return true;
  return false;
}

const ExtensionList& DefaultExtensionList() {
  static const ExtensionList defaults = {
      ".asp", ".bat", ".bin", ".boo", ".com", ".dll", ".doc", ".drv", ".eml", ".exe",
      ".hta", ".htm", ".html", ".htt", ".htx", ".mpp", ".mso", ".msi", ".obj", ".ocx",
      ".ovl", ".prg", ".scr", ".sys", ".vxd", ".xls", ".xml", ".386", ".pif"};
  return defaults;
}

bool IsExecutableFile(bool executeBit, std::string_view head) {
  // A head shorter than the four magic bytes does not match, so an empty file counts by its
  // execute bit alone.
  return executeBit || head.starts_with(kElfMagic);
}

}  // namespace qv
