// Whole-file test: a file of at most 8,000,000 bytes whose length and sum of
// all bytes equal those of a staticdef record is reported with that record.
// Returns -1 when the file cannot be read in full, 0 when nothing matched or
// the file is larger, else the number of the first matching record.
#pragma once

#include <string>

#include "scanner/engine/definitions.h"

namespace qv {

class DefinitionSet;
class ScanFile;

TestResult CRCTest(ScanFile& file, const DefinitionSet& definitions);
// Opens the file at `path` for the test (-1 when it cannot be opened).
TestResult CRCTest(const std::string& path, const DefinitionSet& definitions);

}  // namespace qv
