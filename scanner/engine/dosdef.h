// The DOS program definition table (DosDefinition records).
#pragma once

#include <span>

#include "scanner/engine/definitions.h"

namespace qv::dosdef {

// The working table the tests read; empty until LoadDefinitions runs.
DefinitionTable<DosDefinition>& Table();

// Fills the working table from the records compiled into the program.
void LoadDefinitions();

// The records compiled into the program (from scanner/engine/defs/dosdef.tsv).
std::span<const DosDefinition> BuiltInDefinitions();

}  // namespace qv::dosdef
