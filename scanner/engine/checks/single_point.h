// Compares every dosdef record at its HeadOffset within the first 6,000 bytes
// and then at its TailOffset within the last 10,000 bytes of the file.
// Returns -1 when the file cannot be read in full, 0 when nothing matched,
// else the number of the matching dosdef record (any head match wins over
// every tail match).
#pragma once

#include <string>

#include "scanner/engine/definitions.h"

namespace qv {

class DefinitionSet;
class ScanFile;

TestResult SinglePointTest(ScanFile& file, const DefinitionSet& definitions);
// Opens the file at `path` for the test (-1 when it cannot be opened).
TestResult SinglePointTest(const std::string& path, const DefinitionSet& definitions);

}  // namespace qv
