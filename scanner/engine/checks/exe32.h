// Signature test for Win32 programs: the W32def records are matched at the
// entry point named by the PE header (its relative address taken as a file
// offset). Returns -1 when the file or its headers cannot be read, 0 when
// nothing matched or the file is too short, else the number of the first
// matching W32def record. Never throws.
#pragma once

#include <string>

#include "scanner/engine/definitions.h"

namespace qv {

// Bytes of the PE header block read at the new-style header offset.
inline constexpr int kPeHeaderBlock = 124;

class DefinitionSet;
class ScanFile;

TestResult EXE32StdTest(ScanFile& file, const DefinitionSet& definitions);
// Opens the file at `path` for the test (-1 when it cannot be opened).
TestResult EXE32StdTest(const std::string& path, const DefinitionSet& definitions);

}  // namespace qv
