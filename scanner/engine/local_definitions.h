// Local definition files: records an administrator adds without rebuilding,
// in the text form of the built-in tables (defs/definition_text.h), read at
// start-up from the definition folders and appended after the built-in
// records of their table, so built-in record numbers and the first-match
// order never change.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

struct DefinitionLoad {
  // Per table, in loading order (dosdef, batdef, scriptdef, staticdef, W32def).
  std::array<int32_t, 5> builtIn{};
  std::array<int32_t, 5> local{};
  // Everything not loaded, each named: "FILE:LINE: reason" for a line (the
  // first ten malformed lines of a file, then "FILE: N more malformed lines
  // skipped ..."), "FILE: reason" for a file or folder that cannot be read.
  // Raw text: names and quoted fields are as the file has them.
  std::vector<std::string> problems;
};

class DefinitionSet;

// Fills the five tables of `set` and prepares it: each table's built-in
// records, then, folder by folder and file by file in name order, the
// records of the files named "<table>.tsv" or "<anything>.<table>.tsv" in
// `folders` (a missing folder is no problem). A malformed line is skipped, a file that cannot be read
// wholly adds nothing, and records a full table cannot take are refused;
// each is named in the result (and kept in `set.loaded`). Texts of local
// records live in the set until its next load.
DefinitionLoad LoadDefinitionTables(DefinitionSet& set, const std::vector<std::string>& folders);

// The record counts as one line, for "--version" and the About box:
// "Definition records (built-in + local): dosdef 3 + 0, batdef 0 + 0, ...".
std::string DefinitionCountsLine(const DefinitionLoad& load);

}  // namespace qv
