// Searches the first 8,000,000 bytes of a web page or script for the excerpts
// of the scriptdef table, ignoring the case of A-Z. Returns -1 when the file
// cannot be read in full, 0 when nothing is found, else the lowest number of a
// record found anywhere.
#pragma once

#include <string>

#include "scanner/engine/definitions.h"

namespace qv {

class DefinitionSet;
class ScanFile;

TestResult SCRIPTTest(ScanFile& file, const DefinitionSet& definitions);
// Opens the file at `path` for the test (-1 when it cannot be opened).
TestResult SCRIPTTest(const std::string& path, const DefinitionSet& definitions);

}  // namespace qv
