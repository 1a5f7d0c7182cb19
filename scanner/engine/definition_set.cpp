/*
 * Fills the five working tables and builds the lookups that the tests read records through.
 * Loading only changes the tables, which moves their generations on. Prepare then rebuilds each
 * lookup whose noted generation differs from that of its table, so it has to run after the last
 * change.
 */
#include "scanner/engine/definition_set.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "scanner/engine/batdef.h"
#include "scanner/engine/checks/batch.h"
#include "scanner/engine/dosdef.h"
#include "scanner/engine/scriptdef.h"
#include "scanner/engine/staticdef.h"
#include "scanner/engine/w32def.h"

namespace qv {

namespace detail {

const char* TextStore::Keep(std::string_view text) {
  const size_t need = text.size() + 1;
  // A text that does not fit leaves the rest of the current block unused and starts a new one; a
  // text too long for kBlock gets a block of exactly its own size.
  if (need > room_) {
    const size_t size = std::max(need, kBlock);
    blocks_.push_back(std::make_unique<char[]>(size));
    next_ = blocks_.back().get();
    room_ = size;
  }
  char* kept = next_;
  std::memcpy(kept, text.data(), text.size());
  kept[text.size()] = '\0';
  next_ += need;
  room_ -= need;
  return kept;
}

// Frees every text, so no record still in use may point to one.
void TextStore::Clear() {
  blocks_.clear();
  next_ = nullptr;
  room_ = 0;
}

}  // namespace detail

void DefinitionSet::LoadBuiltIn() {
  LoadBuiltInTable(dos, dosdef::BuiltInDefinitions());
  LoadBuiltInTable(batch, batdef::BuiltInDefinitions());
  LoadBuiltInTable(script, scriptdef::BuiltInDefinitions());
  LoadBuiltInTable(statics, staticdef::BuiltInDefinitions());
  LoadBuiltInTable(win32, W32def::BuiltInDefinitions());
}

bool DefinitionSet::Prepare() {
  // Each part is marked unbuilt while it is built, so that one left half
  // built by a failure is never read.
  auto build = [](uint64_t& builtFor, uint64_t generation, auto body) {
    if (builtFor == generation) return true;
    builtFor = kNotBuilt;
    try {
      body();
    } catch (const std::bad_alloc&) {
      return false;
    }
    builtFor = generation;
    return true;
  };
  bool built = build(dosFor_, dos.Generation(), [&] {
    detail::BuildDosIndexes(dos, dosIndex_);
    dosIndex_.entry.UseFilterPath(filterPath_);
    dosIndex_.head.UseFilterPath(filterPath_);
    dosIndex_.tail.UseFilterPath(filterPath_);
  });
  // The build call stands to the left of &&, so a failure in one part does not keep the later
  // parts from being built.
  built = build(staticsFor_, statics.Generation(), [&] { lengths_.Build(statics); }) && built;
  built = build(scriptFor_, script.Generation(), [&] { detail::BuildTableSearch(script, {}, scriptSearch_); }) &&
          built;
  built = build(batchFor_, batch.Generation(),
                [&] { detail::BuildTableSearch(batch, detail::BatchHeuristicPatterns(), batchSearch_); }) &&
          built;
  return built;
}

void DefinitionSet::UseFilterPath(detail::PlacedPatternIndex::FilterPath path) {
  filterPath_ = path;
  dosIndex_.entry.UseFilterPath(path);
  dosIndex_.head.UseFilterPath(path);
  dosIndex_.tail.UseFilterPath(path);
}

}  // namespace qv
