// File-format and packer recognition: the first 4,096 bytes of a file are
// compared with a fixed table of signatures, refined by the extension and by
// the new-style header of DOS executables. The resulting code routes the file
// through the detection tests.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

using FormatCode = uint8_t;

// Codes with a fixed meaning outside the signature table.
inline constexpr FormatCode kFormatUnknown = 0;      // no signature matched
inline constexpr FormatCode kFormatMissing = 1;      // no such file
inline constexpr FormatCode kFormatUnopenable = 2;   // exists, cannot be opened
inline constexpr FormatCode kFormatOutOfMemory = 3;  // no reading window
inline constexpr FormatCode kFormatReserved = 4;     // a reserved entry matched
inline constexpr FormatCode kFormatDosProgram = 102;
inline constexpr FormatCode kFormatWin32Program = 123;
inline constexpr FormatCode kFormatWin16Program = 124;
inline constexpr FormatCode kFormatBatch = 125;
inline constexpr FormatCode kFormatScript = 126;
inline constexpr FormatCode kFormatFont = 127;

// Bytes of a file the recognition looks at.
inline constexpr int kRecognitionWindow = 4096;

// One format signature. The byte 0x08 in `pattern` matches any byte.
struct ftHeader {
  int32_t offset;    // file offset at which the pattern must stand
  const char* name;  // descriptive only
  uint8_t length;    // number of pattern bytes; 0 for reserved entries
  uint8_t pattern[48];
  FormatCode code;   // the code this entry maps to
};

// The signature table: entries 1 to kFormatSignatureCount, tried in order.
inline constexpr int kFormatSignatureCount = 286;
const ftHeader& FormatSignatureTable(int entry);

class ScanFile;

// Recognises an open file from its first 4,096 bytes and its path text; a
// file that is not open gives code 2. Never throws.
FormatCode RecognizeFormat(ScanFile& file);
// Opens the file at `path` and recognises it; codes 1 (missing) and 2 (cannot
// be opened) carry the failures of the open.
FormatCode RecognizeFormat(const std::string& path);

// The packer or archive name reported for a code (for example "UPX", "PKZIP"),
// or nullptr for codes that have none.
const char* PackerName(FormatCode code);

// True for the archive codes (ARJ, LHA, PPMZ, RAR, PKZIP, CAB, TAR), whose
// contents are never examined.
bool IsArchive(FormatCode code);

}  // namespace qv
