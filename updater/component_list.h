// The component list "list.txt": one component per line in fixed columns
// (size in columns 1-10, a separator in column 11, the name from column 12),
// and the rules a listed name must pass before it may name a local file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::updater {

// Longest accepted name, and longest accepted part between slashes.
inline constexpr size_t kMaxNameLength = 1024;
inline constexpr size_t kMaxNamePartLength = 255;

struct ListLine {
  std::string sizeField;  // columns 1 to 10 (the whole line when shorter)
  std::string name;       // column 12 to the end of the line
};

// Splits one line (without its terminator) into its columns.
ListLine SplitListLine(std::string_view line);

// The lines of a list text. Lines end with CR LF, LF or CR; a last line
// without a terminator counts; lines that are empty or only blanks are left
// out, since they name nothing.
std::vector<ListLine> ParseComponentList(std::string_view text);

// The size field as a number: optional leading blanks, then decimal digits
// (leading zeros allowed). Nothing for any other text.
std::optional<int64_t> ParseSizeField(std::string_view field);

// Why a listed name may not be used as a local file name, or an empty text
// when it may. Accepted are relative names made of parts separated by "/",
// none of them empty, "." or "..", with no backslash, colon or control
// character, so that the name stays inside the updater's folder on every
// platform.
std::string CheckComponentName(std::string_view name);

// The name as the server knows it: ASCII letters in upper case.
std::string ServerName(std::string_view name);

// Base URL + the server name, with bytes that would change the meaning of a
// URL (blanks, "?", "#", "%", non-ASCII) percent-encoded.
std::string ComponentUrl(std::string_view baseUrl, std::string_view name);

}  // namespace qv::updater
