/*
 * Owns the one script table, which LoadDefinitions fills from the built-in records.
 */
#include "scanner/engine/scriptdef.h"

namespace qv::scriptdef {

namespace {
DefinitionTable<ScriptDefinition> g_table;
}  // namespace

DefinitionTable<ScriptDefinition>& Table() { return g_table; }

void LoadDefinitions() { LoadBuiltIn(g_table, BuiltInDefinitions()); }

}  // namespace qv::scriptdef
