#include "shared/extension_list.h"

namespace qv {
namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

}  // namespace

std::string ExtensionOf(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  size_t separator = name.find_last_of("/\\:");
  if (separator != std::string_view::npos && separator > dot) return {};
  return std::string(name.substr(dot));
}

void ParseExtensionList(std::string_view text, ExtensionList& list) {
  list.clear();
  size_t start = 0;
  for (size_t semicolon = text.find(';'); semicolon != std::string_view::npos;
       semicolon = text.find(';', start)) {
    list.push_back(ExtensionOf(text.substr(start, semicolon - start)));
    start = semicolon + 1;
  }
}

bool MatchesExtensionList(std::string_view fileName, const ExtensionList& list) {
  std::string extension = ExtensionOf(fileName);
  for (const std::string& entry : list)
    if (EqualsIgnoreAsciiCase(extension, entry)) return true;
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
  return executeBit || head.starts_with(kElfMagic);
}

}  // namespace qv
