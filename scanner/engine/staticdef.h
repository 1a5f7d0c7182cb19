// The whole-file checksum definition table (StaticDefinition records).
#pragma once

#include <span>

#include "scanner/engine/definitions.h"

namespace qv::staticdef {

// The records compiled into the program (from scanner/engine/defs/staticdef.tsv).
std::span<const StaticDefinition> BuiltInDefinitions();

}  // namespace qv::staticdef
