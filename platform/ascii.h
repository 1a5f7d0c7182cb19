// Case folding for names and keys. File names are bytes and every name the
// suite compares ignoring case (INI sections and keys, extensions, switches,
// companion files, URL schemes and hosts) folds the letters A-Z alone, so a
// name in another script never matches one it is not.
#pragma once

#include <string>
#include <string_view>

namespace qv::platform {

constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `text` with A-Z made a-z.
inline std::string LowerAsciiCopy(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

constexpr bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

constexpr bool StartsWithIgnoreAsciiCase(std::string_view text, std::string_view head) {
  return text.size() >= head.size() && EqualsIgnoreAsciiCase(text.substr(0, head.size()), head);
}

constexpr bool EndsWithIgnoreAsciiCase(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && EqualsIgnoreAsciiCase(text.substr(text.size() - tail.size()), tail);
}

}  // namespace qv::platform
