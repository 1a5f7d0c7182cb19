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

}  // namespace qv
