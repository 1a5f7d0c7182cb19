// Small helpers shared by the detection tests (internal to the engine).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "scanner/engine/definitions.h"
#include "scanner/engine/scan_file.h"

namespace qv::detail {

inline uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// True when every pattern byte is the wildcard or equals the byte at the same
// place of `data`; the caller has checked that `length` bytes are there.
inline bool MatchesAt(const uint8_t* pattern, size_t length, const uint8_t* data) {
  for (size_t k = 0; k < length; ++k) {
    uint8_t p = pattern[k];
    if (p != data[k] && p != WildcardByte) return false;
  }
  return true;
}

inline uint8_t FoldCase(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; }

// The extension of the file name in `path`: from its last full stop on, the
// full stop included; empty when the name has none.
inline std::string_view Extension(std::string_view path) {
  size_t slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

// True when `extension`, with A-Z lower-cased, is `lower` (no allocation).
inline bool ExtensionIs(std::string_view extension, std::string_view lower) {
  if (extension.size() != lower.size()) return false;
  for (size_t i = 0; i < lower.size(); ++i)
    if (FoldCase(static_cast<uint8_t>(extension[i])) != static_cast<uint8_t>(lower[i])) return false;
  return true;
}

// The path-taking form of a test: opens the file and runs `test` on it; a
// file that cannot be opened gives -1.
template <class Test>
TestResult OnPath(const std::string& path, Test test) {
  ScanFile file;
  if (!file.Open(path)) return kTestUnreadable;
  return test(file);
}

}  // namespace qv::detail
