// The format signature table, entry by entry. Patterns are hexadecimal
// bytes; 08 matches any byte.
#include <array>
#include <cstddef>
#include <utility>

#include "scanner/engine/format_recognition.h"

namespace qv {

namespace {

// Gives 0 to 15 for a digit and -1 for any other character, so Entry can tell a bad character from
// the digit 0. Only upper-case letters count: 'F' is 5 + 10 = 15, while 'f' gives -1 and so stops
// the build. The terminating null also gives -1, which Entry relies on when a text ends after half
// a byte.
constexpr int HexDigit(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Parses "4D 5A 08" at compile time; a malformed text does not compile.
consteval ftHeader Entry(int32_t offset, const char* name, FormatCode code, const char* hex) {
  // The values are placed by position, so they must follow the field order of ftHeader. The length
  // starts at 0 and doubles as the write position below; pattern bytes past the final length stay
  // zero.
  ftHeader entry{offset, name, 0, {}, code};
  // The loop header has no step because the advance differs: one character for a space, two for a
  // byte. An empty text skips the loop and leaves an entry of length 0.
  for (const char* p = hex; *p != '\0';) {
    // Spaces are passed one at a time, so leading, trailing and doubled spaces are accepted and
    // add nothing to the pattern.
    if (*p == ' ') {
      ++p;
      continue;
    }
    // The loop condition has ruled out the terminator at p[0], so reading p[1] stays inside the
    // text; at worst it is the terminator itself.
    int hi = HexDigit(p[0]);
    int lo = HexDigit(p[1]);
    // The order of the tests matters. When p[1] is the terminator, lo is -1 and p[2], which would
    // lie past the end, is not read. The test of p[2] demands a separator after each pair, so
    // "4D5A" is refused although all its characters are digits. A throw cannot be part of a
    // constant expression, so reaching it in this consteval function is a compile error, not a
    // run-time exception.
    if (hi < 0 || lo < 0 || (p[2] != ' ' && p[2] != '\0')) throw "pattern byte is not two hex digits";
    // Tested before the store, so a pattern may fill the array exactly and only the byte after
    // that is refused. sizeof counts bytes, which equals the number of elements only while a
    // pattern element is one byte wide.
    if (entry.length == sizeof entry.pattern) throw "pattern too long";
    // "5A" becomes 5 * 16 + 10 = 90, and the largest pair, "FF", gives 255, so the cast loses
    // nothing. A wildcard is not marked in any special way: 08 is stored as the plain value 8 and
    // counts towards the length, which means a pattern cannot ask for a literal byte of 8.
    entry.pattern[entry.length++] = static_cast<uint8_t>(hi * 16 + lo);
    // The check above guarantees that this lands on a space or on the terminator, so the loop
    // cannot step over the end of the text.
    p += 2;
  }
  return entry;
}

// Fills a number that has no signature, so that the entries after it keep theirs. The length is 0,
// and a comparison of zero bytes finds no difference; code that walks the table must therefore not
// treat such an entry as an ordinary pattern. The code kFormatReserved marks it.
consteval ftHeader Reserved() { return ftHeader{65535, "RESERVED", 0, {}, kFormatReserved}; }

// Only the number of indices matters, not their values; it becomes the size of the array. Callers
// pass std::make_index_sequence<n>() and the pack is deduced from it.
template <size_t... I>
consteval std::array<ftHeader, sizeof...(I)> ReservedEntries(std::index_sequence<I...>) {
  // The comma drops each index and keeps the call, so the indices 0, 1, 2 expand to three calls of
  // Reserved(). Every element has to be written out this way, since elements left out of the list
  // would be zeroed instead of reserved.
  return {((void)I, Reserved())...};
}

// Puts three arrays end to end in argument order. The sizes are deduced, and their sum is part of
// the return type, so a wrong total shows up as a type mismatch where the result is stored.
template <size_t N, size_t M, size_t K>
consteval std::array<ftHeader, N + M + K> Join(const std::array<ftHeader, N>& a, const std::array<ftHeader, M>& b,
                                               const std::array<ftHeader, K>& c) {
  std::array<ftHeader, N + M + K> all{};
  for (size_t i = 0; i < N; ++i) all[i] = a[i];
  // With the sizes used below, N is 35 and M is 164: b[0] goes to index 35, which is entry 36, and
  // b[163] to index 198, entry 199.
  for (size_t i = 0; i < M; ++i) all[N + i] = b[i];
  // Continuing the example, c[0] goes to index 199, entry 200, and c[86] to index 285, entry 286.
  for (size_t i = 0; i < K; ++i) all[N + M + i] = c[i];
  return all;
}

// Entries 1 to 35: packers, self-extracting archives and archives.
constexpr std::array<ftHeader, 35> kPackers = {{
    /*   1 */ Entry(35, "APACK", 5, "73 3E BB 93 01 33 C9 FF D3 FF D3 FF D3 FF D3 8B D9 B1 01 85 DB 75 35 93 EB 37 E8 47 08 49 49 75"),
    /*   2 */ Entry(67, "APACK", 6, "73 3E BB 90 08 33 C9 FF D3 FF D3 FF D3 FF D3 8B D9 B1 01 85 DB 75 35 93 EB 37 E8 44 08 49 49 75"),
    /*   3 */ Entry(0, "ARJ", 7, "60 EA 08 08 1E 05 01 08 10 08 02 08 08 08 13 23"),
    /*   4 */ Entry(38, "LGLZ", 8, "FD F3 A4 FC 8B F7 46 BF 08 01 E8"),
    /*   5 */ Entry(28, "LGLZ", 9, "4C 47 4C 08 FC 1E 06 0E 8C C8 01 06 34 01 BA 08 08 03 C2 8B D8 05"),
    /*   6 */ Entry(54, "LGLZ", 9, "8E C0 33 F6 33 FF B9 08 08 F3 A5 4B 48 4A 79 EE 8E C3 8E D8 BE 46 08 AD 95 B2 10 EA"),
    /*   7 */ Entry(2, "LHA/LHARC/LHARK", 10, "2D 6C 68 08 2D"),
    /*   8 */ Entry(13, "LHA-SFX", 11, "18 F0 FF 08 01 08 08 08 01 F0 FF 1C 08 08 08 08 08 08 08 EB 7A 20 08 4C 48 41 27 73 20 53 46 58"),
    /*   9 */ Entry(32, "LHARK-SFX", 12, "FF FF 56 57 FA B8 80 08 8E D8 8E D0 BC C4 12 FB B4 FF FF 30 CD 21 3C 03 7D 08 BB 0E 08 E8 BF 02"),
    /*  10 */ Entry(16, "LZEXE", 13, "80 08 08 08 0E 08 08 08 1C 08 08 08 4C 5A"),
    /*  11 */ Entry(141, "MEGALITE", 14, "8E D0 2D 19 08 8E C0 50 B9 C4 08 33 FF 56 BE 42 01 FC F2 A5 CA FD 8C DB 53 83 C3"),
    /*  12 */ Entry(0, "PPMZ", 15, "50 50 4D 5A 08 01 08 04"),
    /*  13 */ Entry(484, "PRO-PACK", 16, "C6 5E 59 D1 EA FE C0 3C 11 75 BA 5E 83 C4 10 5A 5F C3 52 4E 43 01"),
    /*  14 */ Entry(0, "PRO-PACK", 16, "83 EC 10 8B EC BE FA 02 FC E8 41 08 05 08 01 8B C8 E8 39 08 8B D0 03 C6 05 06 08 8B F8 E8 2D"),
    /*  15 */ Entry(24, "PRO-PACK", 17, "8C 02 08 08 08 08 08 08 52 4E 43 01"),
    /*  16 */ Entry(0, "RAR", 18, "52 61 72 21"),
    /*  17 */ Entry(0, "RAR-SFX", 19, "4D 5A D5 08 13 08 08 08 02 08 40 1C FF FF 84 03 80 08 08 08 0E 08 35 02 1C 08 08 08 52 53 46 58"),
    /*  18 */ Entry(0, "XPACK", 20, "E9 5C 08 FF FD FF FB FF F9 FF F7 F7 F7 F7 F7 F7 F7 F7 08 08 0E 2E FF 36 12 08 1E 06 50 53 51 52"),
    /*  19 */ Entry(24, "XPACK", 21, "08 08 08 08 78 70 61 63"),
    /*  20 */ Entry(0, "PKZIP", 22, "50 4B 03 04"),
    /*  21 */ Entry(36, "UPX", 23, "55 50 58 21 0B 03"),
    /*  22 */ Entry(85, "UPX", 24, "55 50 58 21 0B 03"),
    /*  23 */ Entry(412, "UPX", 25, "80 08 08 E0 55 50 58"),
    /*  24 */ Entry(61, "COMPREXE", 26, "C0 05 08 08 8E C0 81 EF 08 80 E8 8A 08 74 08 B7 08 E8 9D 08 AA EB E2 E8 7D 08 B9 02 08 74 11 B7"),
    /*  25 */ Entry(93, "COMPREXE", 27, "C0 05 08 08 8E C0 81 EF 08 80 E8 8A 08 74 08 B7 08 E8 9D 08 AA EB E2 E8 7D 08 B9 02 08 74 11 B7"),
    /*  26 */ Entry(16, "DIET", 28, "80 08 08 08 08 08 08 08 1C 08 08 08 64 69 65 74 F9 9C EB"),
    // Entry 27 is the text "This file is packed with the UPX".
    /*  27 */ Entry(2225, "UPX", 24, "54 68 69 73 20 66 69 6C 65 20 69 73 20 70 61 63 6B 65 64 20 77 69 74 68 20 74 68 65 20 55 50 58"),
    /*  28 */ Entry(30, "PKLITE", 29, "50 4B 4C 49 54 45 20 43 6F 70 72 2E 20 08 08 08 08 08 08 08 20 50 4B 57 41 52 45 20 49 6E 63 2E"),
    /*  29 */ Entry(0, "$UPD ENCRYPTOR", 30, "E9 08 08 5B 24 55 50 44 FB 08 2E 08 5D"),
    /*  30 */ Entry(0, "CAB ARCHIVER", 31, "4D 53 43 46"),
    /*  31 */ Entry(68, "EXEPACK", 32, "53 4B 59 01 08 54 03 4E 53 08 08 08 03 06"),
    /*  32 */ Entry(0, "ARJ", 7, "60 EA 08 08 1E 08 01 08 10 08 02"),
    /*  33 */ Entry(0, "CONVERT", 33, "E9 08 08 43 6F 6E 76 65 72 74 65 64 08 08 08 08 4D 5A"),
    /*  34 */ Entry(0, "COM2EXE", 34, "4D 5A 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 3E 08 08 08 01 08 FB 08 6A 72"),
    /*  35 */ Entry(0, "TAR", 35, "1F 8B 08 08 08 08 08 08 08 03"),
}};

// Entries 200 to 286: data formats.
constexpr std::array<ftHeader, 87> kDataFormats = {{
    /* 200 */ Entry(0, "Microsoft Office document", 36, "D0 CF 11 E0 A1 B1 1A E1 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 03 08 FE 08 08 08 06"),
    /* 201 */ Entry(0, "XM MODULE FILE", 37, "45 78 74 65 6E 64 65 64 20 6D 6F 64 75 6C 65 3A"),
    /* 202 */ Entry(0, "WAV FILE", 38, "52 49 46 46 08 08 08 08 57 41 56 45 66 6D 74"),
    /* 203 */ Entry(0, "AVI FILE", 39, "52 49 46 46 08 08 08 08 41 56 49"),
    /* 204 */ Entry(0, "ACG FILE", 40, "C3 AB CD AB 08 08 08 08 08 08 08 08 08 08 08 08 1A 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 04"),
    /* 205 */ Entry(0, "ACP FILE", 41, "4C 50 02 08 02 08 01"),
    /* 206 */ Entry(0, "CURSOR FILE", 42, "52 49 46 46 08 08 08 08 41 43 4F 4E"),
    /* 207 */ Entry(0, "NULLSOFT AVS FILE", 43, "4E 75 6C 6C 73 6F 66 74 20 41 56 53 20 50 72 65 73 65 74"),
    /* 208 */ Entry(0, "BUTTON BAR FILE", 44, "5B 42 75 74 74 6F 6E 62 61 72 5D"),
    /* 209 */ Entry(0, "BITMAP FILE", 45, "42 4D"),
    /* 210 */ Entry(0, "BTL FILE", 46, "42 54 4C 46 30 31"),
    /* 211 */ Entry(0, "CAT FILE", 47, "30 08 08 08 08 08 2A 86 48 86 F7"),
    /* 212 */ Entry(0, "JAVA CLASS FILE", 48, "CA FE BA BE"),
    /* 213 */ Entry(0, "CLB FILE", 49, "43 4F 4D 2B 01 08 08 08 01 08 12 08 24 08 08 08 08 01 01 08 63"),
    /* 214 */ Entry(0, "CNF FILE", 50, "03 08 08 08 53 59 53 54 45 4D 08 01 08 03"),
    /* 215 */ Entry(2, "CURSOR FILE", 51, "02 08 01 08 08 08 08 08 08 08 08 08 08 08 08 08 16 08 08 08 28"),
    /* 216 */ Entry(0, "compiled package file", 52, "50 4B 47 37"),
    /* 217 */ Entry(0, "compiled unit file, version 5", 53, "8B 14 1F F2 08 08 08 08 08 6E 55 2D 08 08 08 08 08 96 08 3C 70"),
    /* 218 */ Entry(0, "compiled unit file, version 6", 54, "DD 08 08 0E 08 08 08 08 CB 6E 55 2D 08 08 08 08 08 96 08 3C 70"),
    /* 219 */ Entry(0, "compiled unit file, version 7", 55, "DF 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 02 96 08 3C 70"),
    /* 220 */ Entry(0, "PAGEDUMP FILE", 56, "50 41 47 45 44 55 4D 50 0F"),
    /* 221 */ Entry(0, "VDB VIRUS DATABASE FILE", 57, "44 72 2E 57 65 62 20 28 52 29 20 76 65 72 73 69 6F 6E"),
    /* 222 */ Entry(0, "HELP FILE", 58, "3F 5F 03"),
    /* 223 */ Entry(0, "GIF FILE", 59, "47 49 46 38 39 61"),
    /* 224 */ Entry(0, "HTAF FILE", 60, "48 54 41 46 02"),
    /* 225 */ Entry(0, "CHM HELP FILE", 61, "49 54 53 46 03 08 08 08 60 08 08 08 01"),
    /* 226 */ Entry(0, "IDASGN FILE", 62, "49 44 41 53 47 4E"),
    /* 227 */ Entry(0, "IDATIL FILE", 63, "49 44 41 54 49 4C"),
    /* 228 */ Entry(0, "IDAIDS FILE", 64, "49 44 41 49 44 53"),
    /* 229 */ Entry(0, "IQY FILE", 65, "57 45 42"),
    /* 230 */ Entry(0, "JPG FILE", 66, "FF D8 FF E0 08 10 4A 46 49 46"),
    /* 231 */ Entry(80, "IDA MODULE FILE", 67, "54 68 69 73 20 69 73 20 61"),
    /* 232 */ Entry(0, "MS OFFICE LEX FILE", 68, "20 F3 9F 77 01 08 08 01 40"),
    /* 233 */ Entry(0, "LIB FILE", 69, "21 3C 61 72 63 68 3E"),
    /* 234 */ Entry(0, "LINK FILE", 70, "4C 08 08 08 01 14 02"),
    /* 235 */ Entry(0, "TIFF GRAPHICS FILE", 71, "4D 4D 08 2A"),
    /* 236 */ Entry(0, "MARC FILE", 72, "4D 41 52 43 03"),
    /* 237 */ Entry(0, "MB FILE", 73, "08 01 08 01 08 82 73 02 08 29 08 08 10 08 10 08 10 40"),
    /* 238 */ Entry(0, "MDB FILE", 74, "08 01 08 08 53 74 61 6E 64 61 72 64 20 4A 65 74 20 44 42"),
    /* 239 */ Entry(0, "MDX FILE", 75, "02 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 02 08 08 04 01 30"),
    /* 240 */ Entry(0, "MID FILE", 76, "4D 54 68 64 08 08 08 08 08 08 08 08 08 08 4D 54 72 6B"),
    /* 241 */ Entry(0, "NERO COVER EDITOR FILE", 77, "43 4F 56 45 52 20 45 44 49 54 4F 52"),
    /* 242 */ Entry(0, "SCANNER MODULE FILE", 78, "4E 4F 44 33 32 2D 4D 4F 44 55 4C 45"),
    /* 243 */ Entry(0, "ADOBE OTF FILE", 79, "4F 54 54 4F 08 0C 08 80 08 03 08 40 42 41 53 45"),
    /* 244 */ Entry(0, "object file", 80, "4C 01 03 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 04 01 2E 74 65 78 74"),
    /* 245 */ Entry(0, "MS PDB FILE", 81, "4D 69 63 72 6F 73 6F 66 74 20 43 2F 43 2B 2B"),
    /* 246 */ Entry(0, "ADOBE PDF FILE", 82, "25 50 44 46 2D"),
    /* 247 */ Entry(0, "ADOBE PDX FILE", 83, "25 50 44 58 2D"),
    /* 248 */ Entry(0, "PF FILE", 84, "11 08 08 08 53 43 43 41 0F"),
    /* 249 */ Entry(0, "ADOBE FONT FILE", 85, "80 08 08 08 08 08 25 21 50 53 2D 41 64 6F 62 65 46 6F 6E 74"),
    /* 250 */ Entry(0, "ADOBE PFM FILE", 86, "08 01 08 02 08 08 43 6F 70 79 72 69 67 68 74 20 28 63 29"),
    /* 251 */ Entry(369, "MS PIF FILE", 87, "4D 49 43 52 4F 53 4F 46 54 20 50 49 46 45 58"),
    /* 252 */ Entry(0, "PIP FILE", 88, "19 08 04 08 19 08 19 08 08 08 08 08 68"),
    /* 253 */ Entry(0, "PNF FILE", 89, "01 01 02 08 08 01 08 03 08 08 08 08 08 08 08 08 08 01"),
    /* 254 */ Entry(0, "PNG FILE", 90, "89 50 4E 47 0D 0A 1A"),
    /* 255 */ Entry(0, "compiled unit file (PPU)", 91, "50 50 55 30 32 31 06 40 01"),
    /* 256 */ Entry(0, "PRE FILE", 92, "28 6C 61 73 74 29"),
    /* 257 */ Entry(0, "PSD GRAPHICS FILE", 93, "38 42 50 53 08 01"),
    /* 258 */ Entry(0, "RICH TEXT FILE", 94, "7B 5C 72 74 66"),
    /* 259 */ Entry(0, "SDBF FILE", 95, "02 08 08 08 71 9F 08 08 73 64 62 66"),
    /* 260 */ Entry(0, "SEQU FILE", 96, "3C 3C 2F 43 6F 6D 6D 61 6E 64 73"),
    /* 261 */ Entry(0, "TLB FILE", 97, "4D 53 46 54 02 08 01"),
    /* 262 */ Entry(0, "TOC FILE", 98, "3A 42 61 73 65"),
    /* 263 */ Entry(0, "WMF FILE", 99, "D7 CD C6 9A 08 08 08 08 08 08 08 08 08 08 08 02 08 08 08 08 08 08 01"),
    /* 264 */ Entry(0, "XPT LIBRARY FILE", 100, "58 50 43 4F 4D 0A 54 79 70 65 4C 69 62"),
    /* 265 */ Entry(0, "GDB FILE", 101, "01 08 39 30 08 08 08 08 08 08 08 08 08 08 08 08 08 10"),
    /* 266 */ Entry(0, "MZ executable file", 102, "4D 5A"),
    /* 267 */ Entry(0, "JPG FILE", 103, "FF D8 FF E1 08 08 45 78 69 66"),
    /* 268 */ Entry(0, "TEXT602 FILE", 104, "40 43 54 20 08 0D 0A 40 4C 4D 20"),
    /* 269 */ Entry(0, "AFM FILE", 105, "53 74 61 72 74 46 6F 6E 74 4D 65 74 72 69 63 73"),
    /* 270 */ Entry(4, "ICM COLOR SCHEME FILE", 106, "61 70 70 6C"),
    /* 271 */ Entry(4, "ICM COLOR SCHEME FILE", 106, "4B 43 4D 53"),
    /* 272 */ Entry(4, "ICM COLOR SCHEME FILE", 106, "4C 69 6E 6F"),
    /* 273 */ Entry(0, "MCAD FILE", 107, "2E 4D 43 41 44"),
    /* 274 */ Entry(1030, "MS ACCESS FILE", 108, "52 69 63 68 09"),
    /* 275 */ Entry(2, "MPG VIDEO FILE", 109, "01 BA 21 08 01 08 08 80 1B 08 08 08 01 BB 08 08 80 08 08 08 E1 08 E0 E0"),
    /* 276 */ Entry(6, "PFM FILE", 110, "43 6F 70 79 72 69 67 68 74 20 55 52 57 20 53 6F 66 74 77 61 72 65"),
    /* 277 */ Entry(2, "WB1 FILE", 111, "02 08 01 10 4C 08 02 08 08 08 4D 08 02 08 08 08 C9 08 02 08 01 02 06"),
    /* 278 */ Entry(6, "WINTEXT602 FILE", 112, "57 54 36 30 32 01 01 5F 57 49 4E 54 45 58 54 5F 44 4F 43 55 4D 45 4E 54"),
    /* 279 */ Entry(0, "WMV FILE", 113, "30 26 B2 75 8E 66 CF 11 A6 D9 08 AA 08 62 CE 6C 6F 06"),
    /* 280 */ Entry(0, "CAT FILE", 47, "30 08 08 08 08 08 08 2A 86 48 86 F7"),
    /* 281 */ Entry(0, "EMF FILE", 114, "01 08 08 08 58 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 08 45 4D 46"),
    /* 282 */ Entry(0, "MZ executable file", 102, "5A 4D"),
    /* 283 */ Entry(0, "SWF FILE", 115, "43 57 53 06 08 08 08 08 78"),
    /* 284 */ Entry(0, "MP3 FILE", 116, "49 44 33"),
    /* 285 */ Entry(0, "MP3 FILE", 116, "FF"),
    /* 286 */ Entry(0, "ELF program", 117, "7F 45 4C 46"),
}};

// Position alone decides an entry's number; the numbers in the comments above are not checked. The
// parts must add up to kFormatSignatureCount, here 35 + 164 + 87 = 286, or this does not compile.
// To add a packer without moving the data formats, raise the size of kPackers and lower 164 by the
// same amount. Raising a size without adding the entry still compiles and leaves a zeroed entry at
// the end of that part.
constexpr std::array<ftHeader, kFormatSignatureCount> kTable =
    Join(kPackers, ReservedEntries(std::make_index_sequence<164>()), kDataFormats);

}  // namespace

// Entry numbers start at 1 and indices at 0, so entry 1 is kTable[0] and entry 286 is kTable[285].
// The caller must keep `entry` between 1 and kFormatSignatureCount: there is no check, and 0 would
// turn into a huge index through the cast. The table is a compile-time constant, so the reference
// stays valid for the whole run and can be used even while other globals are being initialised.
const ftHeader& FormatSignatureTable(int entry) { return kTable[static_cast<size_t>(entry - 1)]; }

}  // namespace qv
