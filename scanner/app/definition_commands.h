// The scanner's definition start-up: the tables loaded with the local
// definition files of the program's places, and the two commands that
// answer about definitions without scanning: "--version" (with the record
// counts) and "--make-definition FILE NAME SOURCE".
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/places.h"
#include "platform/result.h"
#include "scanner/engine/definition_set.h"
#include "scanner/engine/local_definitions.h"

namespace qv {

// Loads the five tables of `set`: built-in records, then the local
// definition files of the definition folders of `places`.
DefinitionLoad LoadStartupDefinitions(DefinitionSet& set, const platform::Places& places);

// Writes each problem of `load` as one line to `err`.
void PrintDefinitionProblems(const DefinitionLoad& load, std::FILE* err);

// The whole-file record of the file at `path` as a line ready to append to a
// ".staticdef.tsv" file, or the failure (its reason the whole message) when
// the checksum test could never match the file (empty, larger than it
// compares) or it cannot be read.
platform::Result<std::string> MakeWholeFileDefinition(const std::string& path, const std::string& name,
                                                     const std::string& source);

// Answers "--version" (name and version, then the record counts; what was
// not loaded on standard error) and "--make-definition FILE NAME SOURCE"
// (the record on standard output). True when `arguments` asked for one of
// them; `status` is then the exit status: 0, or 2 when something was not
// loaded or no record could be made.
bool AnswerDefinitionRequest(const std::vector<std::string>& arguments, bool consoleMode,
                             const std::string& programFolder, int& status);

}  // namespace qv
