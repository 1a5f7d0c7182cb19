// The definitions a run checks files against: the five working tables, the
// indexes over them and the search automata of the text tests. The program
// loads one set at start and hands it to every test; once prepared it is
// only read, so no lookup allocates.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "scanner/engine/definitions.h"
#include "scanner/engine/local_definitions.h"
#include "scanner/engine/pattern_index.h"
#include "scanner/engine/text_search.h"

namespace qv {

namespace detail {

// Texts kept one after the other, each with a closing zero, in blocks that
// never move: records refer to them for as long as they are kept.
class TextStore {
 public:
  const char* Keep(std::string_view text);
  void Clear();

 private:
  static constexpr size_t kBlock = 256 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  size_t room_ = 0;
};

}  // namespace detail

class DefinitionSet {
 public:
  DefinitionSet() = default;
  DefinitionSet(const DefinitionSet&) = delete;
  DefinitionSet& operator=(const DefinitionSet&) = delete;

  // The working tables. The loaders change them, and so do tests that need
  // records of their own; Prepare must follow before the tests read them.
  DefinitionTable<DosDefinition> dos;
  DefinitionTable<BatchDefinition> batch;
  DefinitionTable<ScriptDefinition> script;
  DefinitionTable<StaticDefinition> statics;
  DefinitionTable<Win32Definition> win32;

  // What the last LoadDefinitionTables into this set found.
  DefinitionLoad loaded;

  // Empties every table, then fills each with the records compiled into the
  // program, in start-up order: dosdef, batdef, scriptdef, staticdef,
  // W32def. Texts and patterns by reference.
  void LoadBuiltIn();

  // A copy of `text` with a closing zero, kept until ForgetTexts: the texts
  // of records read from files.
  const char* Keep(std::string_view text) { return texts_.Keep(text); }
  void ForgetTexts() { texts_.Clear(); }

  // Builds what the tests look records up through for every table changed
  // since it was last built. False when no memory was left; the tests then
  // answer -2 until a later Prepare succeeds.
  bool Prepare();

  // What was prepared for the tables as they stand; nullptr when the table
  // changed since (or building it ran out of memory).
  const detail::DosIndexes* DosIndex() const { return dosFor_ == dos.Generation() ? &dosIndex_ : nullptr; }
  const detail::LengthIndex* Lengths() const { return staticsFor_ == statics.Generation() ? &lengths_ : nullptr; }
  const detail::MultiPatternSearch* ScriptSearch() const {
    return scriptFor_ == script.Generation() ? &scriptSearch_ : nullptr;
  }
  const detail::MultiPatternSearch* BatchSearch() const {
    return batchFor_ == batch.Generation() ? &batchSearch_ : nullptr;
  }

  // The instructions the DOS indexes compare with (the best the processor
  // has, up to `path`); tests choose each in turn.
  void UseFilterPath(detail::PlacedPatternIndex::FilterPath path);

 private:
  static constexpr uint64_t kNotBuilt = ~uint64_t{0};
  detail::DosIndexes dosIndex_;
  detail::LengthIndex lengths_;
  detail::MultiPatternSearch scriptSearch_;
  detail::MultiPatternSearch batchSearch_;
  uint64_t dosFor_ = kNotBuilt;
  uint64_t staticsFor_ = kNotBuilt;
  uint64_t scriptFor_ = kNotBuilt;
  uint64_t batchFor_ = kNotBuilt;
  detail::PlacedPatternIndex::FilterPath filterPath_ = detail::PlacedPatternIndex::BestFilterPath();
  detail::TextStore texts_;
};

}  // namespace qv
