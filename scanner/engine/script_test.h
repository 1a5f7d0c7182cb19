// Searches the first 8,000,000 bytes of a web page or script for the excerpts
// of the scriptdef table, ignoring the case of A-Z. Returns -1 when the file
// cannot be read in full, 0 when nothing is found, else the lowest number of a
// record found anywhere.
#pragma once

#include <string>

#include "scanner/engine/definitions.h"

namespace qv {

TestResult SCRIPTTest(const std::string& path);

}  // namespace qv
