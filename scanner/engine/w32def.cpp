/*
 * Holds the Win32Definition table behind Table(), which LoadDefinitions() fills from the
 * compiled-in records.
 */
#include "scanner/engine/w32def.h"

namespace qv::W32def {

namespace {
DefinitionTable<Win32Definition> g_table;
}  // namespace

DefinitionTable<Win32Definition>& Table() { return g_table; }

void LoadDefinitions() { LoadBuiltIn(g_table, BuiltInDefinitions()); }

}  // namespace qv::W32def
