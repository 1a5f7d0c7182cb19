// The web script definition table (ScriptDefinition records).
#pragma once

#include <span>

#include "scanner/engine/definitions.h"

namespace qv::scriptdef {

// The records compiled into the program (from scanner/engine/defs/scriptdef.tsv).
std::span<const ScriptDefinition> BuiltInDefinitions();

}  // namespace qv::scriptdef
