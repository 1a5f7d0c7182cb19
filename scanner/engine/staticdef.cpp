/*
 * Holds the StaticDefinition table behind Table(), which LoadDefinitions() fills from the records
 * compiled in.
 */
#include "scanner/engine/staticdef.h"

namespace qv::staticdef {

namespace {
DefinitionTable<StaticDefinition> g_table;
}  // namespace

DefinitionTable<StaticDefinition>& Table() { return g_table; }

void LoadDefinitions() { LoadBuiltIn(g_table, BuiltInDefinitions()); }

}  // namespace qv::staticdef
