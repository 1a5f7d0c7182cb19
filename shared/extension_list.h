// Extension lists ("User masks"): parsed from "*.exe;*.com;" style text and
// matched against a file's extension ignoring ASCII case. Used by the scanner
// and the checker, each with its own list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

using ExtensionList = std::vector<std::string>;

// The extension of a name: from the last "." after any "/", "\" or ":" to the
// end, dot included; empty when there is no such dot.
std::string ExtensionOf(std::string_view name);

// Replaces `list` with the extensions of the ";"-terminated segments of
// `text`; text after the last ";" is dropped.
void ParseExtensionList(std::string_view text, ExtensionList& list);

// True when the extension of `fileName` equals an entry, ignoring ASCII case.
// No wildcards; an empty list matches nothing.
bool MatchesExtensionList(std::string_view fileName, const ExtensionList& list);

// The 29 default entries, ".asp" to ".pif".
const ExtensionList& DefaultExtensionList();

// The first bytes of every ELF file (programs, shared libraries, objects).
inline constexpr std::string_view kElfMagic{"\x7f" "ELF", 4};

// The "Executable files" rule: a regular file is a program whatever its name
// when it has an execute permission bit (`executeBit`) or its first bytes
// (`head`, as many as were read) are an ELF header.
bool IsExecutableFile(bool executeBit, std::string_view head);

}  // namespace qv
