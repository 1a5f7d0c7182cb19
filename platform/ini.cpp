#include "platform/ini.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"

namespace qv::platform {
namespace {

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// A line split into its parts; `kind` tells what the line is.
struct ParsedLine {
  enum Kind { kOther, kSection, kKey } kind = kOther;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // raw value of a key line
};

// `line` excludes its terminator (and a CR before the LF).
ParsedLine Parse(std::string_view line) {
  ParsedLine p;
  std::string_view t = Trim(line);
  if (t.empty() || t.front() == ';') return p;
  if (t.front() == '[') {
    t.remove_prefix(1);
    size_t close = t.find(']');
    p.kind = ParsedLine::kSection;
    p.name = Trim(close == std::string_view::npos ? t : t.substr(0, close));
    return p;
  }
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return p;
  p.kind = ParsedLine::kKey;
  p.name = Trim(line.substr(0, eq));
  p.value = line.substr(eq + 1);
  return p;
}

// A line of the file with its terminator kept, so that rewriting reproduces
// every untouched byte.
struct RawLine {
  std::string body;        // without terminator
  std::string terminator;  // "\r\n", "\n" or "" for a last line without one
};

std::vector<RawLine> SplitRaw(const std::string& data) {
  std::vector<RawLine> lines;
  size_t start = 0;
  while (start < data.size()) {
    size_t lf = data.find('\n', start);
    if (lf == std::string::npos) {
      lines.push_back({data.substr(start), ""});
      break;
    }
    size_t end = lf;
    std::string term = "\n";
    if (end > start && data[end - 1] == '\r') {
      --end;
      term = "\r\n";
    }
    lines.push_back({data.substr(start, end - start), term});
    start = lf + 1;
  }
  return lines;
}

std::string_view CutAtNul(std::string_view s) {
  size_t nul = s.find('\0');
  return nul == std::string_view::npos ? s : s.substr(0, nul);
}

}  // namespace

ProfileWriteError::ProfileWriteError(const std::string& file)
    : std::runtime_error("Unable to write to " + file) {}

ProfileReader::ProfileReader(const std::string& path) {
  std::string data;
  if (!ReadWholeFile(path, data)) return;
  loaded_ = true;
  for (auto& raw : SplitRaw(data)) lines_.push_back(std::move(raw.body));
}

std::string ProfileReader::Get(std::string_view section, std::string_view key,
                               std::string_view fallback) const {
  bool inSection = false;
  bool sectionSeen = false;
  for (const std::string& line : lines_) {
    ParsedLine p = Parse(line);
    if (p.kind == ParsedLine::kSection) {
      // Only the first section of a name counts, as with the Windows service.
      if (inSection) break;
      inSection = !sectionSeen && EqualsIgnoreAsciiCase(p.name, section);
      sectionSeen = sectionSeen || inSection;
    } else if (inSection && p.kind == ParsedLine::kKey &&
               EqualsIgnoreAsciiCase(p.name, key)) {
      return std::string(CutAtNul(p.value));
    }
  }
  return std::string(fallback);
}

std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view fallback) {
  return ProfileReader(path).Get(section, key, fallback);
}

void WriteProfileString(const std::string& path, std::string_view section,
                        std::string_view key, std::string_view value) {
  // A line break inside a value would turn the rest into lines of their own.
  value = CutAtNul(value);
  value = value.substr(0, std::min(value.find('\r'), value.find('\n')));

  std::string data;
  bool exists = FileExists(path) || DirectoryExists(path);
  if (exists && !ReadWholeFile(path, data)) throw ProfileWriteError(path);
  std::vector<RawLine> lines = SplitRaw(data);

  std::string eol = "\r\n";
  for (const RawLine& l : lines) {
    if (!l.terminator.empty()) {
      eol = l.terminator;
      break;
    }
  }
  std::string newLine = std::string(Trim(key)) + "=" + std::string(value);

  // Locate the first matching section and, inside it, the key or the last
  // non-blank line after which a new key goes.
  ptrdiff_t sectionAt = -1, keyAt = -1, lastEntry = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    ParsedLine p = Parse(lines[i].body);
    if (p.kind == ParsedLine::kSection) {
      if (sectionAt >= 0) break;
      if (EqualsIgnoreAsciiCase(p.name, section)) {
        sectionAt = static_cast<ptrdiff_t>(i);
        lastEntry = sectionAt;
      }
      continue;
    }
    if (sectionAt < 0) continue;
    if (!Trim(lines[i].body).empty()) lastEntry = static_cast<ptrdiff_t>(i);
    if (p.kind == ParsedLine::kKey && EqualsIgnoreAsciiCase(p.name, key)) {
      keyAt = static_cast<ptrdiff_t>(i);
      break;
    }
  }

  if (keyAt >= 0) {
    lines[keyAt].body = newLine;
  } else if (sectionAt >= 0) {
    if (lines[lastEntry].terminator.empty()) lines[lastEntry].terminator = eol;
    lines.insert(lines.begin() + lastEntry + 1, RawLine{newLine, eol});
  } else {
    if (!lines.empty() && lines.back().terminator.empty()) lines.back().terminator = eol;
    lines.push_back({"[" + std::string(Trim(section)) + "]", eol});
    lines.push_back({newLine, eol});
  }

  std::string out;
  out.reserve(data.size() + newLine.size() + 16);
  for (const RawLine& l : lines) out += l.body + l.terminator;
  if (!ReplaceFileContents(path, out)) throw ProfileWriteError(path);
}

}  // namespace qv::platform
