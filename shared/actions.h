// Actions on a judged file, and the number padding of the statistics lines.
// The actions report failure only through their result.
#pragma once

#include <string>

namespace qv {

// Deletes the file; false when it could not be deleted (read-only, missing,
// a folder, ...). Attributes are not changed first.
bool DeleteObjectFile(const std::string& path);

// Renames the file in its folder to `path` with its last character replaced
// by "_" (TOOL.EXE -> TOOL.EX_). Never replaces an existing file: false then,
// and both files stay as they were. False for an empty path.
bool RenameObjectFile(const std::string& path);

// There is no repair routine: always false, nothing changed.
bool RepairFile();

// Puts blanks in front of `text` until it is at least 8 characters long;
// longer texts are returned unchanged.
std::string PadLeft8(const std::string& text);

}  // namespace qv
