#include "scanner/engine/defs/definition_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/ascii.h"

namespace qv::defs {
namespace {

// Thrown inside the parser for a malformed line; never leaves it.
struct Malformed {
  std::string reason;
};

[[noreturn]] void Fail(std::string reason) { throw Malformed{std::move(reason)}; }

// The value of each hexadecimal digit, -1 for any other byte.
constexpr std::array<int8_t, 256> kHexValues = [] {
  std::array<int8_t, 256> values{};
  for (int c = 0; c < 256; ++c)
    values[static_cast<size_t>(c)] = static_cast<int8_t>(c >= '0' && c <= '9'   ? c - '0'
                                                         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                         : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                                                : -1);
  return values;
}();

int HexValue(char c) { return kHexValues[static_cast<unsigned char>(c)]; }

// A field's text quoted in a reason: its first bytes only, so that a line of
// any length gives a reason of a few words.
std::string Quoted(std::string_view text) {
  constexpr size_t kShown = 32;
  if (text.size() <= kShown) return "\"" + std::string(text) + "\"";
  size_t cut = kShown;
  // Between characters, never inside one.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return "\"" + std::string(text.substr(0, cut)) + "...\" (" + std::to_string(text.size()) + " bytes)";
}

// The TAB-separated fields of a record line; the count must be `expected`
// (at most kMostFields) and the last one (the source) must not be empty.
constexpr size_t kMostFields = 9;
struct FieldList {
  std::array<std::string_view, kMostFields> items;
  const std::string_view& operator[](size_t i) const { return items[i]; }
  const std::string_view& back() const { return items[count - 1]; }
  size_t count = 0;
};

FieldList Fields(std::string_view line, size_t expected) {
  FieldList fields;
  size_t found = 0;
  size_t start = 0;
  auto field = [&](size_t end) {
    if (found < kMostFields) fields.items[found] = line.substr(start, end - start);
    ++found;
    start = end + 1;
  };
  // One pass over the line for its TABs: fields are short, a search call
  // for each costs more than the bytes.
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i tab = _mm_set1_epi8('\t');
  for (; i + 16 <= line.size(); i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + i));
    for (auto tabs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, tab))); tabs != 0;
         tabs &= tabs - 1)
      field(i + static_cast<size_t>(__builtin_ctz(tabs)));
  }
#endif
  for (; i < line.size(); ++i)
    if (line[i] == '\t') field(i);
  field(line.size());
  if (found != expected)
    Fail("expected " + std::to_string(expected) + " TAB-separated fields, found " + std::to_string(found));
  fields.count = found;
  if (fields.back().empty()) Fail("the source of the record is missing");
  return fields;
}

// Decodes \\ \r \n \t \xHH into `out`; any other backslash sequence is an
// error. `out` is reused, so that a loader parsing line after line into one
// record does not allocate for every field.
void Unescape(std::string_view text, std::string& out) {
  if (text.find('\\') == std::string_view::npos && text.find('\0') == std::string_view::npos) {
    out.assign(text);
    return;
  }
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= text.size()) Fail("text ends in a lone backslash");
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'x': {
        int hi = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
        int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) Fail("\\x must be followed by two hexadecimal digits");
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default: Fail(std::string("unknown escape \\") + text[i]);
    }
  }
  if (out.find('\0') != std::string::npos) Fail("texts cannot hold a zero byte");
}

void Text(const FieldList& fields, size_t field, std::string& value) {
  Unescape(fields[field], value);
  if (value.empty()) Fail("field " + std::to_string(field + 1) + " is empty");
}

// A verdict name is shown in a report row and written into the log line of
// every finding. No real name comes near the longest file name, 255 bytes;
// a longer one is an error in the data, not a name to carry into every line.
constexpr size_t kLongestName = 255;

void Name(const FieldList& fields, std::string& value) {
  // Refused before it is decoded: an escape is at most four bytes for one.
  const bool tooLong = fields[0].size() > 4 * kLongestName;
  if (!tooLong) Text(fields, 0, value);
  if (tooLong || value.size() > kLongestName)
    Fail("the name (field 1) is longer than " + std::to_string(kLongestName) + " bytes");
}

int64_t Number(const FieldList& fields, size_t field, int64_t low, int64_t high) {
  const std::string_view text = fields[field];
  int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || stop != end || error != std::errc() || value < low || value > high)
    Fail("field " + std::to_string(field + 1) + " must be a whole number from " + std::to_string(low) + " to " +
         std::to_string(high) + ", found " + Quoted(text));
  return value;
}

constexpr int64_t kInt32Min = -2147483647LL - 1;
constexpr int64_t kInt32Max = 2147483647LL;

// A byte pattern into `bytes`: hexadecimal bytes separated by blanks, or a
// quoted text.
void BytePattern(std::string_view text, std::string& bytes) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    Unescape(text.substr(1, text.size() - 2), bytes);
  } else {
    bytes.clear();
    size_t i = 0;
    while (i < text.size()) {
      if (text[i] == ' ') {
        ++i;
        continue;
      }
      const int high = i + 1 < text.size() ? HexValue(text[i]) : -1;
      const int low = high >= 0 ? HexValue(text[i + 1]) : -1;
      if (low < 0 || (i + 2 < text.size() && text[i + 2] != ' ')) {
        const size_t end = std::min(text.find(' ', i), text.size());
        Fail("pattern byte " + Quoted(text.substr(i, end - i)) + " is not two hexadecimal digits");
      }
      bytes += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
  if (bytes.empty() || bytes.size() > 255) Fail("a pattern holds 1 to 255 bytes");
}

// Blank lines and comments hold no record; a trailing CR is dropped.
bool HoldsRecord(std::string_view& line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return !line.empty() && line[0] != '#';
}

// Parses straight into `record`, whose strings keep their storage from line
// to line.
template <class Record, class Body>
LineKind Parse(std::string_view line, Record& record, std::string& reason, Body body) {
  if (!HoldsRecord(line)) return LineKind::kNothing;
  try {
    body(record, line);
    return LineKind::kRecord;
  } catch (const Malformed& malformed) {
    reason = malformed.reason;
    return LineKind::kMalformed;
  }
}

}  // namespace

const char* TableName(TableKind kind) {
  switch (kind) {
    case TableKind::kDos: return "dosdef";
    case TableKind::kBatch: return "batdef";
    case TableKind::kScript: return "scriptdef";
    case TableKind::kStatic: return "staticdef";
    case TableKind::kWin32: return "W32def";
  }
  return "";
}

bool TableOfFileName(std::string_view fileName, TableKind& kind) {
  for (TableKind candidate : kTableKinds) {
    const std::string table = std::string(TableName(candidate)) + ".tsv";
    if (!platform::EndsWithIgnoreAsciiCase(fileName, table)) continue;
    const size_t rest = fileName.size() - table.size();
    if (rest == 0 || (rest >= 2 && fileName[rest - 1] == '.')) {
      kind = candidate;
      return true;
    }
  }
  return false;
}

LineKind ParseLine(std::string_view line, DosRecord& record, std::string& reason) {
  return Parse(line, record, reason, [](DosRecord& r, std::string_view text) {
    auto fields = Fields(text, 9);
    Name(fields, r.name);
    r.headOffset = static_cast<int32_t>(Number(fields, 1, 0, kInt32Max));
    r.tailOffset = static_cast<int32_t>(Number(fields, 2, kInt32Min, 0));
    r.virusLength = static_cast<int32_t>(Number(fields, 3, kInt32Min, kInt32Max));
    r.cureKind = static_cast<uint8_t>(Number(fields, 4, 0, 255));
    r.secondKind = static_cast<uint8_t>(Number(fields, 5, 0, 255));
    Text(fields, 6, r.cureScript);
    BytePattern(fields[7], r.pattern);
    Unescape(fields[8], r.source);
  });
}

LineKind ParseLine(std::string_view line, StaticRecord& record, std::string& reason) {
  return Parse(line, record, reason, [](StaticRecord& r, std::string_view text) {
    auto fields = Fields(text, 5);
    Name(fields, r.name);
    const std::string_view sum = fields[1];
    uint64_t value = 0;
    auto [stop, error] = std::from_chars(sum.data(), sum.data() + sum.size(), value);
    if (sum.empty() || stop != sum.data() + sum.size() || error != std::errc())
      Fail("field 2 (the byte sum) must be a whole number, found " + Quoted(sum));
    r.byteSum = value;
    r.fileLength = static_cast<int32_t>(Number(fields, 2, 1, kInt32Max));
    // A record no file can match is an error in the data, not a record.
    if (r.fileLength > kLargestChecksummedFile)
      Fail("field 3 (the file length) is over 8000000; the checksum test never matches such a file");
    if (r.byteSum > 255ULL * static_cast<uint64_t>(r.fileLength))
      Fail("field 2 (the byte sum) is larger than 255 times the file length; no file has it");
    r.kind = static_cast<uint8_t>(Number(fields, 3, 0, 255));
    Unescape(fields[4], r.source);
  });
}

LineKind ParseLine(std::string_view line, Win32Record& record, std::string& reason) {
  return Parse(line, record, reason, [](Win32Record& r, std::string_view text) {
    auto fields = Fields(text, 7);
    Name(fields, r.name);
    r.virusLength = static_cast<int32_t>(Number(fields, 1, kInt32Min, kInt32Max));
    r.kind = static_cast<uint8_t>(Number(fields, 2, 0, 255));
    r.secondKind = static_cast<uint8_t>(Number(fields, 3, 0, 255));
    Text(fields, 4, r.cureScript);
    std::string_view units = fields[5];
    if (units.empty() || units.size() % 2 != 0 || units.size() > 2 * 255)
      Fail("pattern text must be 1 to 255 two-character units");
    for (size_t i = 0; i < units.size(); i += 2) {
      bool hex = HexValue(units[i]) >= 0 && HexValue(units[i + 1]) >= 0;
      bool any = units[i] == '*' && units[i + 1] == '*';
      bool skip = units[i] == '?' && HexValue(units[i + 1]) >= 0;
      if (!hex && !any && !skip) Fail("unit \"" + std::string(units.substr(i, 2)) + "\" is not hex, ** or ?d");
    }
    r.patternText.assign(units);
    Unescape(fields[6], r.source);
  });
}

LineKind ParseLine(std::string_view line, TextRecord& record, std::string& reason) {
  return Parse(line, record, reason, [](TextRecord& r, std::string_view text) {
    auto fields = Fields(text, 4);
    Name(fields, r.name);
    r.kind = static_cast<uint8_t>(Number(fields, 1, 0, 255));
    std::string_view quoted = fields[2];
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
      Fail("the pattern must be a quoted text");
    Unescape(quoted.substr(1, quoted.size() - 2), r.pattern);
    if (r.pattern.empty() || r.pattern.size() > 255) Fail("a pattern holds 1 to 255 characters");
    Unescape(fields[3], r.source);
  });
}

std::string EscapeText(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (out.empty() && c == '#') {  // would make the line a comment
      out += "\\x23";
      continue;
    }
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

std::string FormatLine(const StaticRecord& record) {
  return EscapeText(record.name) + "\t" + std::to_string(record.byteSum) + "\t" +
         std::to_string(record.fileLength) + "\t" + std::to_string(record.kind) + "\t" + EscapeText(record.source);
}

}  // namespace qv::defs
