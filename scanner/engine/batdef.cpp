/*
 * Keeps one process-wide table of batch records, which LoadDefinitions fills from the built-in
 * ones.
 */
#include "scanner/engine/batdef.h"

namespace qv::batdef {

namespace {
DefinitionTable<BatchDefinition> g_table;
}  // namespace

DefinitionTable<BatchDefinition>& Table() { return g_table; }

void LoadDefinitions() { LoadBuiltIn(g_table, BuiltInDefinitions()); }

}  // namespace qv::batdef
