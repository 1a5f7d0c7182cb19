// The DOS program definition table (DosDefinition records).
#pragma once

#include <span>

#include "scanner/engine/definitions.h"

namespace qv::dosdef {

// The records compiled into the program (from scanner/engine/defs/dosdef.tsv).
std::span<const DosDefinition> BuiltInDefinitions();

}  // namespace qv::dosdef
