// Build-time generator: turns the definition tables kept as text in this
// folder into C++ arrays compiled into the scanner.
//
//   qv_defgen OUTPUT.cpp dosdef.tsv staticdef.tsv w32def.tsv scriptdef.tsv batdef.tsv
//
// The lines are read by the same parser as local definition files at start-up
// (definition_text.h); any malformed record stops the build with the file
// name, the line number and the reason.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "scanner/engine/defs/definition_text.h"

namespace {

using qv::defs::LineKind;

// Has to agree with kDefinitionCapacity; the static_assert that Table writes checks the count
// against that constant when the generated file is compiled.
constexpr long kCapacity = 100000;

// Every record of a table file, in file order; a malformed line stops the
// build with the file name, the line number and the reason.
template <class Record>
std::vector<Record> ReadRecords(const std::string& path) {
  // Binary mode leaves a CR at the end of each line of a CRLF file; ParseLine drops it.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot be read");
  std::vector<Record> records;
  std::string text;
  // Counts blank and comment lines too, so that the number in a message is the one an editor
  // shows.
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    // A new record for each line, because the previous one may have been moved into the vector.
    Record record;
    std::string reason;
    // The type of `record` selects the ParseLine overload, and with it the table format.
    switch (qv::defs::ParseLine(text, record, reason)) {
      case LineKind::kNothing: break;
      case LineKind::kRecord: records.push_back(std::move(record)); break;
      case LineKind::kMalformed: throw std::runtime_error(path + ":" + std::to_string(number) + ": " + reason);
    }
  }
  if (static_cast<long>(records.size()) > kCapacity) throw std::runtime_error(path + ": more records than the table holds");
  return records;
}

// A C++ string literal; octal escapes cannot run into the next character.
std::string Literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    // A question mark is escaped as well, so that two in a row cannot begin a trigraph. Bytes from
    // 0x7F up are escaped too, which keeps the generated source plain ASCII.
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buffer[8];
      // Three digits are the most an octal escape takes, so the skip unit "?4" becomes \0774 and
      // still reads as '?' followed by '4'. The unsigned loop variable keeps byte 0xE9 at \351
      // instead of a sign-extended value.
      std::snprintf(buffer, sizeof buffer, "\\%03o", c);
      out += buffer;
    }
  }
  return out + "\"";
}

std::string ByteArray(const std::string& name, const std::string& bytes) {
  std::string out = "const uint8_t " + name + "[] = {";
  for (size_t i = 0; i < bytes.size(); ++i) {
    char buffer[16];
    // Sixteen bytes go on a line. The cast to unsigned char keeps 0xE9 from being printed as
    // 0xFFFFFFE9.
    std::snprintf(buffer, sizeof buffer, "%s0x%02X", i % 16 == 0 ? "\n    " : " ",
                  static_cast<unsigned char>(bytes[i]));
    out += buffer;
    if (i + 1 < bytes.size()) out += ",";
  }
  return out + "};\n";
}

// Writes one namespace holding the arrays, the records that refer to them and the accessor. The
// arrays come first because a record can only name what is already declared. The inner unnamed
// namespace keeps kBuiltIn, a name shared by the tables, private to each of them.
void Table(std::ostream& out, const std::string& ns, const std::string& type,
           const std::vector<std::string>& arrays, const std::vector<std::string>& records) {
  out << "namespace qv::" << ns << " {\n\nnamespace {\n";
  for (const auto& array : arrays) out << array;
  // C++ has no arrays of length zero, so an empty table gets no kBuiltIn and its accessor returns
  // an empty span.
  if (!records.empty()) {
    out << "const " << type << " kBuiltIn[] = {\n";
    for (const auto& record : records) out << "    " << record << ",\n";
    out << "};\n";
    out << "static_assert(std::size(kBuiltIn) <= kDefinitionCapacity);\n";
  }
  out << "}  // namespace\n\nstd::span<const " << type << "> BuiltInDefinitions() { return "
      << (records.empty() ? "{}" : "kBuiltIn") << "; }\n\n}  // namespace qv::" << ns << "\n\n";
}

void Dos(std::ostream& out, const std::string& path) {
  std::vector<std::string> arrays, records;
  int index = 0;
  for (const qv::defs::DosRecord& r : ReadRecords<qv::defs::DosRecord>(path)) {
    // The record refers to its bytes by this name: the first pattern becomes kPattern1, and the
    // initializer ends in kPattern1.
    std::string array = "kPattern" + std::to_string(++index);
    arrays.push_back(ByteArray(array, r.pattern));
    // The values initialize an aggregate by position, so their order must follow the fields of
    // DosDefinition; the same holds for the other tables. The parser limits a pattern to 255
    // bytes, which fits PatternLength.
    records.push_back(std::string("{") + std::to_string(r.pattern.size()) + ", " + Literal(r.name) + ", " +
                      std::to_string(r.headOffset) + ", " + std::to_string(r.tailOffset) + ", " +
                      std::to_string(r.virusLength) + ", " + std::to_string(r.cureKind) + ", " +
                      std::to_string(r.secondKind) + ", " + Literal(r.cureScript) + ", " + array + "}");
  }
  Table(out, "dosdef", "DosDefinition", arrays, records);
}

void Static(std::ostream& out, const std::string& path) {
  std::vector<std::string> records;
  for (const qv::defs::StaticRecord& r : ReadRecords<qv::defs::StaticRecord>(path)) {
    // The 64-bit sum is written as its low and then its high 32 bits, which
    // StaticDefinition::ByteSum joins again.
    records.push_back(std::string("{") + Literal(r.name) + ", " + std::to_string(r.byteSum & 0xFFFFFFFFULL) +
                      "u, " + std::to_string(r.byteSum >> 32) + "u, " + std::to_string(r.fileLength) + ", " +
                      std::to_string(r.kind) + "}");
  }
  Table(out, "staticdef", "StaticDefinition", {}, records);
}

void Win32(std::ostream& out, const std::string& path) {
  std::vector<std::string> records;
  for (const qv::defs::Win32Record& r : ReadRecords<qv::defs::Win32Record>(path)) {
    // PatternLength counts two-character units: "E8**?4" has six characters and gives 3. The
    // parser accepts only even lengths, so the division loses nothing.
    records.push_back(std::string("{") + std::to_string(r.patternText.size() / 2) + ", " + Literal(r.name) +
                      ", " + std::to_string(r.virusLength) + ", " + std::to_string(r.kind) + ", " +
                      std::to_string(r.secondKind) + ", " + Literal(r.cureScript) + ", " +
                      Literal(r.patternText) + "}");
  }
  Table(out, "W32def", "Win32Definition", {}, records);
}

// Serves both text tables, whose records share one layout. The length is that of the decoded
// pattern, not of the escaped literal: a line break counts as 1 although it is written as \012.
void TextTable(std::ostream& out, const std::string& path, const std::string& ns, const std::string& type) {
  std::vector<std::string> records;
  for (const qv::defs::TextRecord& r : ReadRecords<qv::defs::TextRecord>(path)) {
    records.push_back(std::string("{") + Literal(r.name) + ", " + std::to_string(r.pattern.size()) + ", " +
                      std::to_string(r.kind) + ", " + Literal(r.pattern) + "}");
  }
  Table(out, ns, type, {}, records);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::cerr << "usage: qv_defgen OUTPUT.cpp dosdef.tsv staticdef.tsv w32def.tsv scriptdef.tsv batdef.tsv\n";
    return 2;
  }
  try {
    // The whole output is put together in memory first, so a malformed record in any table ends
    // the run before the old output is touched.
    std::ostringstream out;
    out << "// Generated at build time from scanner/engine/defs/*.tsv; edit those files.\n"
           "#include <cstdint>\n#include <iterator>\n#include <span>\n\n"
           "#include \"scanner/engine/batdef.h\"\n#include \"scanner/engine/dosdef.h\"\n"
           "#include \"scanner/engine/scriptdef.h\"\n#include \"scanner/engine/staticdef.h\"\n"
           "#include \"scanner/engine/w32def.h\"\n\n";
    Dos(out, argv[2]);
    Static(out, argv[3]);
    Win32(out, argv[4]);
    TextTable(out, argv[5], "scriptdef", "ScriptDefinition");
    TextTable(out, argv[6], "batdef", "BatchDefinition");
    std::string text = out.str();
    // Leave an unchanged output alone so that nothing is rebuilt needlessly.
    std::ifstream old(argv[1], std::ios::binary);
    // An output that does not exist yet reads as empty text, which differs from the new text and
    // so gets written.
    std::string previous((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    if (previous != text) {
      std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
      file << text;
      // Flushing here brings out a write error, such as a full disk, while it can still be
      // reported; the destructor would drop it silently.
      if (!file.flush()) throw std::runtime_error(std::string(argv[1]) + ": cannot be written");
    }
  } catch (const std::exception& error) {
    std::cerr << "qv_defgen: " << error.what() << "\n";
    // A failure ends with 1 and a wrong argument count with 2; either nonzero status tells the
    // build that the step failed.
    return 1;
  }
  return 0;
}
