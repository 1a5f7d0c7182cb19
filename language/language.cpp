/*
 * Holds one current text per table entry, at the entry's own position, so a position from the key
 * index addresses both. The Apply calls overwrite texts in place, and references handed out
 * earlier then show the new text.
 */
#include "language/language.h"

#include "platform/ini.h"

namespace qv {

LanguageTexts::LanguageTexts(std::span<const LanguageKey> table) : table_(table) {
  texts_.reserve(table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    texts_.emplace_back(table[i].builtIn);
    // A repeated key keeps its first position, because emplace never overwrites.
    index_.emplace(table[i].key, i);
  }
}

void LanguageTexts::ApplyBuiltInEnglish() {
  for (size_t i = 0; i < table_.size(); ++i) texts_[i] = table_[i].builtIn;
}

void LanguageTexts::ApplyLanguageFile(const std::string& path) {
  ApplyBuiltInEnglish();
  // Every key in one pass over the file, however large it is.
  std::vector<std::string_view> keys;
  keys.reserve(table_.size());
  for (const LanguageKey& k : table_) keys.push_back(k.key);
  std::vector<std::optional<std::string>> values =
      platform::ProfileReader(path).GetAll("Windows", keys);
  for (size_t i = 0; i < table_.size(); ++i) {
    const LanguageKey& k = table_[i];
    // A value read as empty stays empty; just an absent one falls back.
    texts_[i] = values[i] ? std::move(*values[i])
                          : std::string(k.fileDefault != nullptr ? k.fileDefault : k.builtIn);
  }
}

size_t LanguageTexts::IndexOf(std::string_view key) const {
  auto it = index_.find(key);
  return it == index_.end() ? kNoKey : it->second;
}

const std::string& LanguageTexts::Text(std::string_view key) const {
  const size_t index = IndexOf(key);
  // A member, not a temporary, so the returned reference stays valid.
  return index == kNoKey ? noText_ : texts_[index];
}

}  // namespace qv
