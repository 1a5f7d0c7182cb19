// Minimal Win32 programs that the shipped definitions recognise: one carrying
// a Win32 record at its entry point, one with a whole-file fingerprint, and a
// UPX-packed variant. Used by the scan and memory-test tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace qv::test {

// The entry-point bytes of the shipped Win32 record "Win95.CIH-Killer.1373"
// (pattern 55817C24F8****F7BF723AE8********5DB8), the wildcards filled in.
inline constexpr uint8_t kCihKillerEntry[] = {0x55, 0x81, 0x7C, 0x24, 0xF8, 0x11, 0x22, 0xF7, 0xBF,
                                              0x72, 0x3A, 0xE8, 0x33, 0x44, 0x55, 0x66, 0x5D, 0xB8};
inline constexpr const char* kCihKillerName = "Win95.CIH-Killer.1373";

// The shipped whole-file record "Trojan Horse.Win32/StartPage.48128".
inline constexpr const char* kStartPageName = "Trojan Horse.Win32/StartPage.48128";
inline constexpr uint64_t kStartPageByteSum = 1176851;
inline constexpr size_t kStartPageLength = 11776;

inline constexpr size_t kEntryPoint = 0x100;

// A minimal Win32 program of `size` bytes: "MZ", the new-style header at 64
// holding "PE\0\0", the entry point at kEntryPoint (taken as a file offset).
// With `infected` the CIH-Killer bytes stand at the entry point; with `upx`
// the section mark of a UPX-packed program stands at offset 412.
inline std::string CraftedWin32(size_t size, bool infected, bool upx = false) {
  std::string file(size, '\0');
  file[0] = 'M';
  file[1] = 'Z';
  file[60] = 64;
  file.replace(64, 4, std::string("PE\0\0", 4));
  file[64 + 40] = static_cast<char>(kEntryPoint & 0xFF);
  file[64 + 41] = static_cast<char>(kEntryPoint >> 8);
  if (infected)
    for (size_t i = 0; i < sizeof kCihKillerEntry; ++i) file[kEntryPoint + i] = static_cast<char>(kCihKillerEntry[i]);
  if (upx) file.replace(412, 7, std::string("\x80\x00\x00\xE0UPX", 7));
  return file;
}

// `file` grown to `length` bytes and filled from offset 1024 on so that its
// bytes add up to `sum` (the whole-file fingerprint of a checksum record).
inline std::string WithFingerprint(std::string file, size_t length, uint64_t sum) {
  file.resize(length, '\0');
  uint64_t have = 0;
  for (unsigned char c : file) have += c;
  if (have > sum) throw std::runtime_error("fingerprint below the file's own sum");
  uint64_t missing = sum - have;
  for (size_t i = 1024; i < length && missing > 0; ++i) {
    unsigned room = 255u - static_cast<unsigned char>(file[i]);
    unsigned add = missing < room ? static_cast<unsigned>(missing) : room;
    file[i] = static_cast<char>(static_cast<unsigned char>(file[i]) + add);
    missing -= add;
  }
  if (missing != 0) throw std::runtime_error("fingerprint out of reach");
  return file;
}

inline std::string StartPageFile(bool alsoWin32Infected) {
  return WithFingerprint(CraftedWin32(1024, alsoWin32Infected), kStartPageLength, kStartPageByteSum);
}

}  // namespace qv::test
