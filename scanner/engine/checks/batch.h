// Searches the first 8,000,000 bytes of a batch file for the excerpts of the
// batdef table and, failing those, for two texts typical of batch viruses
// (HeuristicHit). Case of A-Z is ignored. Returns -1 when the file cannot be
// read in full, 0 when nothing is found, else the lowest number of a record
// found anywhere.
#pragma once

#include <span>
#include <string>

#include "scanner/engine/definitions.h"

namespace qv {

class DefinitionSet;
class ScanFile;

TestResult BATCHTest(ScanFile& file, const DefinitionSet& definitions);
// Opens the file at `path` for the test (-1 when it cannot be opened).
TestResult BATCHTest(const std::string& path, const DefinitionSet& definitions);

namespace detail {
struct TextPattern;
// The texts searched after every batdef record.
std::span<const TextPattern> BatchHeuristicPatterns();
}  // namespace detail

}  // namespace qv
