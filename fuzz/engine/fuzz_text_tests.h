// Script and batch records from the front of the input; the result is checked
// against a plain position-by-position search of the same bytes.
#pragma once

#include "fuzz/engine/fuzz_util.h"

namespace qv::fuzz {

inline std::vector<uint8_t> LoadTextRecords(Input& input, Storage& storage, DefinitionTable<TextDefinition>& table,
                                            uint8_t kind) {
  table.Clear();
  const int count = input.Byte() % 5;
  for (int i = 0; i < count; ++i) {
    const size_t length = 1 + input.Byte() % 24;  // short patterns find matches often
    std::string& pattern = storage.texts.emplace_back();
    for (uint8_t byte : input.Take(length)) pattern += static_cast<char>(byte == 0 ? 'a' : byte);
    if (pattern.empty()) pattern = "a";
    TextDefinition record{};
    record.Name = "Fuzz";
    record.PatternLength = static_cast<uint8_t>(pattern.size());
    record.Kind = kind;
    record.Pattern = pattern.c_str();
    table.Append(record);
  }
  return input.Rest();
}

inline uint8_t Fold(uint8_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

inline bool FoundPlainly(const uint8_t* pattern, size_t length, const std::vector<uint8_t>& text) {
  for (size_t start = 0; start + length <= text.size(); ++start) {
    size_t k = 0;
    while (k < length && (pattern[k] == WildcardByte || Fold(pattern[k]) == Fold(text[start + k]))) ++k;
    if (k == length) return true;
  }
  return false;
}

// The lowest matching record number (1-based), 0 when none matches.
inline TestResult PlainSearch(const DefinitionTable<TextDefinition>& table, const std::vector<uint8_t>& text) {
  for (int32_t n = 1; n <= table.Count(); ++n)
    if (FoundPlainly(reinterpret_cast<const uint8_t*>(table[n].Pattern), table[n].PatternLength, text)) return n;
  return 0;
}

}  // namespace qv::fuzz
