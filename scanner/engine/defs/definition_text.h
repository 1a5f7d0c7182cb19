// The text form of the five definition tables: one record a line, fields
// separated by TAB, '#' starting a comment line. The build's generator and
// the start-up loader of local definition files both read records through
// this one parser, so a record means the same compiled in or loaded.
// Standard library only: the generator links it without the engine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::defs {

enum class TableKind { kDos, kBatch, kScript, kStatic, kWin32 };

// The tables in their loading order.
inline constexpr TableKind kTableKinds[] = {TableKind::kDos, TableKind::kBatch, TableKind::kScript,
                                            TableKind::kStatic, TableKind::kWin32};

// The table's unit name: "dosdef", "batdef", "scriptdef", "staticdef", "W32def".
const char* TableName(TableKind kind);
// The table named by a definition file's name: "<table>.tsv" or
// "<anything>.<table>.tsv", the table's name compared ignoring ASCII case.
// False when the name says no table.
bool TableOfFileName(std::string_view fileName, TableKind& kind);

// One parsed record; texts and patterns as decoded bytes.
struct DosRecord {
  std::string name;
  int32_t headOffset = 0;
  int32_t tailOffset = 0;
  int32_t virusLength = 0;
  uint8_t cureKind = 0;
  uint8_t secondKind = 0;
  std::string cureScript;
  std::string pattern;  // 1 to 255 bytes
  std::string source;
};

struct StaticRecord {
  std::string name;
  uint64_t byteSum = 0;
  int32_t fileLength = 0;
  uint8_t kind = 0;
  std::string source;
};

struct Win32Record {
  std::string name;
  int32_t virusLength = 0;
  uint8_t kind = 0;
  uint8_t secondKind = 0;
  std::string cureScript;
  std::string patternText;  // 1 to 255 two-character units
  std::string source;
};

struct TextRecord {
  std::string name;
  uint8_t kind = 0;
  std::string pattern;  // 1 to 255 bytes
  std::string source;
};

// What one line of a table file holds.
enum class LineKind { kNothing, kRecord, kMalformed };

// Parses one line (without its line end; a trailing CR is ignored). Blank and
// comment lines give kNothing; a record fills `record`; a malformed line
// gives kMalformed and the reason in `reason` (and leaves `record` partly
// filled). One record object may serve line after line: its strings keep
// their storage.
LineKind ParseLine(std::string_view line, DosRecord& record, std::string& reason);
LineKind ParseLine(std::string_view line, StaticRecord& record, std::string& reason);
LineKind ParseLine(std::string_view line, Win32Record& record, std::string& reason);
LineKind ParseLine(std::string_view line, TextRecord& record, std::string& reason);

// Largest file the checksum test compares; a whole-file record beyond it
// can never match.
inline constexpr int64_t kLargestChecksummedFile = 8000000;

// A text written so that the parser reads it back unchanged: backslash,
// TAB, CR, LF and other control bytes escaped.
std::string EscapeText(std::string_view text);
// The line of a whole-file record, ready to append to a ".staticdef.tsv" file.
std::string FormatLine(const StaticRecord& record);

}  // namespace qv::defs
