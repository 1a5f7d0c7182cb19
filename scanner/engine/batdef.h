// The batch file definition table (BatchDefinition records).
#pragma once

#include <span>

#include "scanner/engine/definitions.h"

namespace qv::batdef {

// The records compiled into the program (from scanner/engine/defs/batdef.tsv).
std::span<const BatchDefinition> BuiltInDefinitions();

}  // namespace qv::batdef
