// Signature test for DOS "MZ" programs: the dosdef records are compared with
// the 255 bytes at the entry point given by the header.
// Returns -1 when the file or its header cannot be read, 0 when nothing
// matched (or the file is too short), else the number of the first matching
// dosdef record. Never throws.
#pragma once

#include <string>

#include "scanner/engine/definitions.h"

namespace qv {

class DefinitionSet;
class ScanFile;

TestResult EXE16StdTest(ScanFile& file, const DefinitionSet& definitions);
// Opens the file at `path` for the test (-1 when it cannot be opened).
TestResult EXE16StdTest(const std::string& path, const DefinitionSet& definitions);

}  // namespace qv
