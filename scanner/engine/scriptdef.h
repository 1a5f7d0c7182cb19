// The web script definition table (ScriptDefinition records).
#pragma once

#include <span>

#include "scanner/engine/definitions.h"

namespace qv::scriptdef {

// The working table the tests read; empty until LoadDefinitions runs.
DefinitionTable<ScriptDefinition>& Table();

// Fills the working table from the records compiled into the program.
void LoadDefinitions();

// The records compiled into the program (from scanner/engine/defs/scriptdef.tsv).
std::span<const ScriptDefinition> BuiltInDefinitions();

}  // namespace qv::scriptdef
