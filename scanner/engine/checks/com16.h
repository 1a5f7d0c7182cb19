// Signature test for COM-style DOS programs: when the file begins with a call
// or jump (E8, E9, EA, EB), the dosdef records are compared at its target
// within the first 65,535 bytes. A ".com" file that begins with a jump (or is
// empty) and matches nothing gives HeuristicHit. Returns -1 when the file
// cannot be read, 0 when nothing is found or the file does not begin with a
// jump, else the number of the first matching dosdef record.
#pragma once

#include <string>

#include "scanner/engine/definitions.h"

namespace qv {

class DefinitionSet;
class ScanFile;

TestResult COM16StdTest(ScanFile& file, const DefinitionSet& definitions);
// Opens the file at `path` for the test (-1 when it cannot be opened).
TestResult COM16StdTest(const std::string& path, const DefinitionSet& definitions);

}  // namespace qv
