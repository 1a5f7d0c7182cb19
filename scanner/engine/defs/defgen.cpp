// Build-time generator: turns the definition tables kept as text in this
// folder into C++ arrays compiled into the scanner.
//
//   qv_defgen OUTPUT.cpp dosdef.tsv staticdef.tsv w32def.tsv scriptdef.tsv batdef.tsv
//
// Every line that is not empty and does not start with '#' is one record;
// fields are separated by TAB. Any malformed record stops the build with the
// file name and line number.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr long kCapacity = 100000;

struct Line {
  std::string file;
  int number = 0;
  std::vector<std::string> fields;
};

[[noreturn]] void Fail(const Line& line, const std::string& message) {
  throw std::runtime_error(line.file + ":" + std::to_string(line.number) + ": " + message);
}

std::vector<Line> ReadRecords(const std::string& path, size_t field_count) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot be read");
  std::vector<Line> lines;
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty() || text[0] == '#') continue;
    Line line{path, number, {}};
    size_t start = 0;
    for (;;) {
      size_t tab = text.find('\t', start);
      line.fields.push_back(text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (line.fields.size() != field_count)
      Fail(line, "expected " + std::to_string(field_count) + " TAB-separated fields, found " +
                     std::to_string(line.fields.size()));
    if (line.fields.back().empty()) Fail(line, "the source of the record is missing");
    lines.push_back(std::move(line));
  }
  if (static_cast<long>(lines.size()) > kCapacity) throw std::runtime_error(path + ": more records than the table holds");
  return lines;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decodes \\ \r \n \t \xHH; any other backslash sequence is an error.
std::string Unescape(const Line& line, const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= text.size()) Fail(line, "text ends in a lone backslash");
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'x': {
        int hi = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
        int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) Fail(line, "\\x must be followed by two hexadecimal digits");
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default: Fail(line, std::string("unknown escape \\") + text[i]);
    }
  }
  if (out.find('\0') != std::string::npos) Fail(line, "texts cannot hold a zero byte");
  return out;
}

std::string Text(const Line& line, size_t field, bool allow_empty = false) {
  std::string value = Unescape(line, line.fields[field]);
  if (value.empty() && !allow_empty) Fail(line, "field " + std::to_string(field + 1) + " is empty");
  return value;
}

long Number(const Line& line, size_t field, long low, long high) {
  const std::string& text = line.fields[field];
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high)
    Fail(line, "field " + std::to_string(field + 1) + " must be a whole number from " +
                   std::to_string(low) + " to " + std::to_string(high) + ", found \"" + text + "\"");
  return static_cast<long>(value);
}

// A byte pattern: hexadecimal bytes separated by blanks, or a quoted text.
std::string BytePattern(const Line& line, size_t field) {
  const std::string& text = line.fields[field];
  std::string bytes;
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    bytes = Unescape(line, text.substr(1, text.size() - 2));
  } else {
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
      if (token.size() != 2 || HexValue(token[0]) < 0 || HexValue(token[1]) < 0)
        Fail(line, "pattern byte \"" + token + "\" is not two hexadecimal digits");
      bytes += static_cast<char>(HexValue(token[0]) * 16 + HexValue(token[1]));
    }
  }
  if (bytes.empty() || bytes.size() > 255) Fail(line, "a pattern holds 1 to 255 bytes");
  return bytes;
}

// A C++ string literal; octal escapes cannot run into the next character.
std::string Literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buffer[8];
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
    std::snprintf(buffer, sizeof buffer, "%s0x%02X", i % 16 == 0 ? "\n    " : " ",
                  static_cast<unsigned char>(bytes[i]));
    out += buffer;
    if (i + 1 < bytes.size()) out += ",";
  }
  return out + "};\n";
}

void Table(std::ostream& out, const std::string& ns, const std::string& type,
           const std::vector<std::string>& arrays, const std::vector<std::string>& records) {
  out << "namespace qv::" << ns << " {\n\nnamespace {\n";
  for (const auto& array : arrays) out << array;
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
  for (const Line& line : ReadRecords(path, 9)) {
    ++index;
    std::string name = Text(line, 0);
    long head = Number(line, 1, 0, 2147483647L);
    long tail = Number(line, 2, -2147483647L - 1, 0);
    long length = Number(line, 3, -2147483647L - 1, 2147483647L);
    long cure = Number(line, 4, 0, 255);
    long second = Number(line, 5, 0, 255);
    std::string script = Text(line, 6);
    std::string pattern = BytePattern(line, 7);
    std::string array = "kPattern" + std::to_string(index);
    arrays.push_back(ByteArray(array, pattern));
    records.push_back(std::string("{") + std::to_string(pattern.size()) + ", " + Literal(name) + ", " +
                      std::to_string(head) + ", " + std::to_string(tail) + ", " + std::to_string(length) +
                      ", " + std::to_string(cure) + ", " + std::to_string(second) + ", " + Literal(script) +
                      ", " + array + "}");
  }
  Table(out, "dosdef", "DosDefinition", arrays, records);
}

void Static(std::ostream& out, const std::string& path) {
  std::vector<std::string> records;
  for (const Line& line : ReadRecords(path, 5)) {
    std::string name = Text(line, 0);
    const std::string& sum_text = line.fields[1];
    char* end = nullptr;
    errno = 0;
    unsigned long long sum = std::strtoull(sum_text.c_str(), &end, 10);
    if (sum_text.empty() || sum_text[0] == '-' || *end != '\0' || errno != 0)
      Fail(line, "the byte sum must be a whole number");
    long length = Number(line, 2, 0, 2147483647L);
    long kind = Number(line, 3, 0, 255);
    records.push_back(std::string("{") + Literal(name) + ", " + std::to_string(sum & 0xFFFFFFFFULL) + "u, " +
                      std::to_string(sum >> 32) + "u, " + std::to_string(length) + ", " +
                      std::to_string(kind) + "}");
  }
  Table(out, "staticdef", "StaticDefinition", {}, records);
}

void Win32(std::ostream& out, const std::string& path) {
  std::vector<std::string> records;
  for (const Line& line : ReadRecords(path, 7)) {
    std::string name = Text(line, 0);
    long length = Number(line, 1, -2147483647L - 1, 2147483647L);
    long kind = Number(line, 2, 0, 255);
    long second = Number(line, 3, 0, 255);
    std::string script = Text(line, 4);
    std::string text = line.fields[5];
    if (text.empty() || text.size() % 2 != 0 || text.size() > 2 * 255)
      Fail(line, "pattern text must be 1 to 255 two-character units");
    for (size_t i = 0; i < text.size(); i += 2) {
      bool hex = HexValue(text[i]) >= 0 && HexValue(text[i + 1]) >= 0;
      bool any = text[i] == '*' && text[i + 1] == '*';
      bool skip = text[i] == '?' && HexValue(text[i + 1]) >= 0;
      if (!hex && !any && !skip) Fail(line, "unit \"" + text.substr(i, 2) + "\" is not hex, ** or ?d");
    }
    records.push_back(std::string("{") + std::to_string(text.size() / 2) + ", " + Literal(name) + ", " +
                      std::to_string(length) + ", " + std::to_string(kind) + ", " + std::to_string(second) +
                      ", " + Literal(script) + ", " + Literal(text) + "}");
  }
  Table(out, "W32def", "Win32Definition", {}, records);
}

void TextTable(std::ostream& out, const std::string& path, const std::string& ns, const std::string& type) {
  std::vector<std::string> records;
  for (const Line& line : ReadRecords(path, 4)) {
    std::string name = Text(line, 0);
    long kind = Number(line, 1, 0, 255);
    const std::string& quoted = line.fields[2];
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
      Fail(line, "the pattern must be a quoted text");
    std::string pattern = Unescape(line, quoted.substr(1, quoted.size() - 2));
    if (pattern.empty() || pattern.size() > 255) Fail(line, "a pattern holds 1 to 255 characters");
    records.push_back(std::string("{") + Literal(name) + ", " + std::to_string(pattern.size()) + ", " +
                      std::to_string(kind) + ", " + Literal(pattern) + "}");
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
    std::string previous((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    if (previous != text) {
      std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
      file << text;
      if (!file.flush()) throw std::runtime_error(std::string(argv[1]) + ": cannot be written");
    }
  } catch (const std::exception& error) {
    std::cerr << "qv_defgen: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
