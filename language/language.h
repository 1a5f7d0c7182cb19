// Replaceable user-visible texts. A key table gives each key its built-in
// English text and the English text used when a language file lacks the key;
// `LanguageTexts` holds the current text of every key. The scanner and the
// checker each have their own table.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv {

struct LanguageKey {
  const char* key;
  const char* builtIn;
  // Text when a language file lacks the key; nullptr means the same as builtIn.
  const char* fileDefault = nullptr;
};

// The marker for built-in English in the language combo and the settings.
inline constexpr std::string_view kBuiltInEnglish = "English (built in)";

class LanguageTexts {
 public:
  // `table` lists the keys in the order a language file is read.
  explicit LanguageTexts(std::span<const LanguageKey> table);

  // Every key back to its built-in English text.
  void ApplyBuiltInEnglish();
  // Built-in English first, then every key read from section [Windows] of the
  // file in table order, with its file-default text when the key is missing.
  // A missing or unreadable file gives the file-default texts.
  void ApplyLanguageFile(const std::string& path);

  // The current text of a key. Every key a program asks for is in its
  // table (its tests prove it); a key that is not gives an empty text, as a
  // language file's empty value does, and never ends the program.
  const std::string& Text(std::string_view key) const;
  const std::string& operator[](std::string_view key) const { return Text(key); }

  std::span<const LanguageKey> Table() const { return table_; }
  // The key's place in the table, or kNoKey.
  static constexpr size_t kNoKey = SIZE_MAX;
  size_t IndexOf(std::string_view key) const;
  const std::string& TextAt(size_t index) const { return texts_[index]; }

 private:
  std::span<const LanguageKey> table_;
  std::vector<std::string> texts_;
  std::unordered_map<std::string_view, size_t> index_;
  std::string noText_;  // the text of a key not in the table (always empty)
};

}  // namespace qv
