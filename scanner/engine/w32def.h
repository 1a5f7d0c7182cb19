// The Win32 program definition table (Win32Definition records).
#pragma once

#include <span>

#include "scanner/engine/definitions.h"

namespace qv::W32def {

// The records compiled into the program (from scanner/engine/defs/w32def.tsv).
std::span<const Win32Definition> BuiltInDefinitions();

}  // namespace qv::W32def
