// File-format and packer recognition: the first 4,096 bytes of a file are
// compared with a fixed table of signatures, refined by the extension and by
// the new-style header of DOS executables. The resulting code routes the file
// through the detection tests.
#pragma once

#include <cstdint>
#include <string>

#include "platform/result.h"

namespace qv {

using FormatCode = uint8_t;

// Codes with a fixed meaning outside the signature table.
inline constexpr FormatCode kFormatUnknown = 0;      // no signature matched
inline constexpr FormatCode kFormatMissing = 1;      // no such file (given by no open: skipped)
inline constexpr FormatCode kFormatUnopenable = 2;   // exists, cannot be read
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
// file that is not open, or whose first bytes cannot be read, gives code 2.
// Never throws.
FormatCode RecognizeFormat(ScanFile& file);
// Opens the file at `path` and recognises it. A failed open is the failure
// of ScanFile::Open, never a code.
platform::Result<FormatCode> RecognizeFormat(const std::string& path);

// How a scan treats a file of a given code.
enum class FormatRoute : uint8_t {
  kSkip,         // no file to test (missing, a folder, a reserved entry, codes 128 and up)
  kUnreadable,   // the file could not be opened or read
  kOutOfMemory,  // no reading window: the run cannot go on
  kArchive,      // an archive: reported by its label, its contents never examined
  kCountOnly,    // a data format that no test applies to: counted as checked
  kPipeline,     // through the detection tests that apply to it
};

// The detection tests, in the order a scan runs them.
enum class DetectionTest : uint8_t { kExe16, kExe32, kCrc, kSinglePoint, kCom16, kBatch, kScript };

struct FormatRouting {
  FormatRoute route;
  // The archive or packer name a row shows for the code ("PKZIP", "UPX"), or
  // nullptr.
  const char* label;
  // One bit per DetectionTest that applies; none unless the route is kPipeline.
  uint8_t tests;

  constexpr bool Runs(DetectionTest test) const {
    return (tests >> static_cast<unsigned>(test) & 1u) != 0;
  }
};

// The routing of every code 0 to 255.
const FormatRouting& RoutingOf(FormatCode code);

}  // namespace qv
