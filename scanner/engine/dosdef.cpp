/*
 * Holds the one DOS definition table, filled by LoadDefinitions and handed out by reference.
 */
#include "scanner/engine/dosdef.h"

namespace qv::dosdef {

namespace {
DefinitionTable<DosDefinition> g_table;
}  // namespace

DefinitionTable<DosDefinition>& Table() { return g_table; }

void LoadDefinitions() { LoadBuiltIn(g_table, BuiltInDefinitions()); }

}  // namespace qv::dosdef
