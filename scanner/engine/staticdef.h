// The whole-file checksum definition table (StaticDefinition records).
#pragma once

#include <span>

#include "scanner/engine/definitions.h"

namespace qv::staticdef {

// The working table the tests read; empty until LoadDefinitions runs.
DefinitionTable<StaticDefinition>& Table();

// Fills the working table from the records compiled into the program.
void LoadDefinitions();

// The records compiled into the program (from scanner/engine/defs/staticdef.tsv).
std::span<const StaticDefinition> BuiltInDefinitions();

}  // namespace qv::staticdef
